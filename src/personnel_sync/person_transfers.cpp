/*
 * Carries persons and fingerprint templates between the station database and its terminals. Each
 * command becomes a BatchPlan that BatchRun runs once per ticked terminal. Its prepare reads the
 * model and firmware, then a step object built on TransferStep does the work on the current
 * terminal. That step reports through the session's surface and log and adds to the counters of
 * the PersonTransferContext shared by all terminals. Backup reads person pages into MemUser and
 * stores them with their templates in groups, while Restore and Upload send encoded persons in
 * batches through PersonSender. CopyTerminalPersons chains a backup of one terminal with an upload
 * to others.
 */
#include "personnel_sync/person_transfers.h"

#include "common/event_pump.h"
#include "personnel/template_file.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_path.h"
#include "personnel_sync/person_commands.h"
#include "personnel_sync/person_transfer_store.h"
#include "personnel_sync/template_commands.h"
#include "records/record_commands.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/tdm.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"
#include "text/language_state.h"
#include "text/messages.h"

#include <QFileInfo>
#include <QSet>

namespace velora {

namespace {

// Fills each "%d" of the text in turn with the next number; numbers left over once no marker
// remains are dropped. For example, "a %d b %d" with {40, 38} gives "a 40 b 38".
QString withNumbers(QString text, std::initializer_list<qint64> numbers)
{
    for (const qint64 n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(n));
    }
    return text;
}

// Same scheme as withNumbers, but for "%s" markers in the message of key, filled with texts.
QString withTexts(const MessageKey &key, const QStringList &values)
{
    QString text = MessageText(key);
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0)
            text.replace(at, 2, value);
    }
    return text;
}

// The finger slots a model keeps: none, the first two, or all ten.
int slotsOf(const QString &model)
{
    // The no-fingerprint capability wins when a model also has the ten-finger one.
    if (ModelHasCapability(model, CapNoFingerprint))
        return 0;
    return ModelHasCapability(model, CapTenFingersAndPhotos) ? 10 : 2;
}

// One person-transfer step on the current terminal: progress, Stop and the
// failure rule of AutoDisconnect.
class TransferStep {
public:
    TransferStep(TerminalSession &session, PersonTransferContext &context)
        : m_session(session), m_context(context), m_surface(session.surface())
    {
    }

protected:
    // False when the operation was stopped; otherwise lets the window breathe.
    bool goOn()
    {
        // Checked both before and after pumping, since a Stop clicked while events are handled
        // clears operationRunning.
        if (!m_session.operationRunning)
            return false;
        pumpEvents();
        return m_session.operationRunning;
    }

    // A transfer failed: with AutoDisconnect the whole operation ends as Stop
    // would end it. True when the step is to go on.
    // After a line saying what the terminal refused or did not answer.
    bool afterFailure()
    {
        // Counted in every case. Only AutoDisconnect ends the operation, through the same flags
        // Stop sets, and after that every goOn returns false.
        ++m_context.failuresOnTerminal;
        if (!m_context.autoDisconnect)
            return true;
        m_session.operationRunning = false;
        m_session.stopRequested = true;
        m_surface.setStopEnabled(false);
        return false;
    }

    void progress(int maximum, int position)
    {
        // Kept so that advance can move one step at a time against the same maximum.
        m_maximum = maximum;
        m_position = position;
        m_surface.setProgress(maximum, position);
    }
    void advance() { m_surface.setProgress(m_maximum, ++m_position); }

    // The end of a step that walked its persons: status bar and message pane.
    bool finished(const MessageKey &done)
    {
        // Fills the bar to its maximum even where the walk left it short. Restore and Upload, for
        // example, set six steps beyond their persons that are never advanced.
        progress(m_maximum, m_maximum);
        m_surface.setStatusText(m_session.current.caption + MessageText(done));
        m_session.log(MessageText(done));
        return true;
    }

    // The number of a selected person, or nothing after a line saying why.
    std::optional<std::uint64_t> personNumber(const StationPerson &person)
    {
        bool ok = false;
        // Spaces around the number are ignored: " 0012 " gives 12. "12a", or any number of 2^40
        // and above, is refused with a line and counted.
        const std::uint64_t number = person.userid.trimmed().toULongLong(&ok);
        if (ok && number <= TerminalPersonRecord::MaxPersonNumber)
            return number;
        m_session.log(withTexts(Msg::PersonNumberUnfit, {person.userid}));
        ++m_context.personsRefused;
        return std::nullopt;
    }

    TerminalSession &m_session;
    PersonTransferContext &m_context;
    OperatorSurface &m_surface;
    int m_maximum = 0;
    int m_position = 0;
};

class Backup : TransferStep {
public:
    using TransferStep::TransferStep;

    bool run()
    {
        MemTable &memUser = m_context.dm.MemUser();
        // Emptied first, so rows of an earlier terminal in the same batch are not stored again.
        memUser.clear();
        // Marked before the first request, so a surplus answer during the count or any page is
        // caught.
        const std::uint32_t surplusMark = m_session.quietSurplusMark();
        const std::optional<RecordCounts> counts = ReadCounts(m_session);
        if (!counts)
            return false;
        const int total = static_cast<int>(counts->persons);
        // An empty terminal ends well with a line, without choosing a layout or touching the
        // database.
        if (total == 0) {
            m_session.log(MessageText(Msg::NoPersons));
            return true;
        }
        const auto &current = m_session.current;
        m_layout = ChoosePersonLayout(current.model, current.firmware);
        m_codePage = CurrentLanguage().codePage;
        // A failed read returns before anything is stored, so the database stays as it was.
        if (!readPages(total, memUser))
            return false;
        // A page taken for the answer to another request would pass every
        // check above; the answer it displaced shows as a surplus answer.
        if (!m_session.noSurplusSince(surplusMark)) {
            m_session.log(MessageText(Msg::ReadPersonsFailed));
            m_session.log(MessageText(Msg::PersonPagesOutOfStep));
            return false;
        }
        // The second number is what arrived: a terminal may hold fewer persons than it counts.
        m_session.log(withNumbers(MessageText(Msg::ReadPersonsCompleted), {total, memUser.rowCount()}));
        return storePersons(memUser);
    }

private:
    bool readPages(int total, MemTable &memUser)
    {
        const PersonLayoutInfo &info = LayoutInfo(m_layout);
        progress(total, 0);
        ResponseBuffer reply;
        QSet<std::uint64_t> seen;
        // Record84 reads 6 persons a page, so a count of 14 asks for 6 (First), then 6 and 2
        // (Next).
        for (int read = 0; read < total; read += info.personsPerPage) {
            if (!goOn())
                return false;
            const int asked = std::min(info.personsPerPage, total - read);
            const std::uint8_t mode = read == 0 ? PersonPageMode::First : PersonPageMode::Next;
            PersonPage page;
            if (ReadPersons(m_session, m_layout, mode, asked, reply) && reply.isSuccessfulReplyTo(info.readCommand))
                page = DecodePersonPage(m_layout, reply, asked);
            if (!page.whole) {
                // Nothing is stored: the database changes only after the last page.
                m_session.log(MessageText(Msg::ReadPersonsFailed));
                return false;
            }
            // Persons left out of a page before the last would leave the backup
            // short of them, unnoticed.
            if (page.records.size() < asked && read + asked < total) {
                m_session.log(MessageText(Msg::ReadPersonsFailed));
                m_session.log(MessageText(Msg::PersonPageShort));
                return false;
            }
            // A late copy of an earlier answer can pass for the next page; taken,
            // it would store some persons twice and leave others out unnoticed.
            for (const TerminalPersonRecord &record : page.records) {
                // The whole page is checked before any of it is appended, so a repeated page adds
                // nothing to MemUser.
                if (!seen.contains(record.personNumber))
                    continue;
                m_session.log(MessageText(Msg::ReadPersonsFailed));
                m_session.log(MessageText(Msg::PersonPageRepeated));
                return false;
            }
            for (const TerminalPersonRecord &record : page.records) {
                seen.insert(record.personNumber);
                memUser.append(MemUserRow(record, m_layout, m_session.current.model, m_codePage));
            }
            // Progress moves by the records that arrived rather than by asked, since the last page
            // may come short.
            m_position += static_cast<int>(page.records.size());
            m_surface.setProgress(total, m_position);
        }
        return true;
    }

    // Persons go into the database a group at a time, each group in one
    // transaction (each person whole or not at all), and the group's templates
    // into their files after it, flushed to the disk once: the disk, not the
    // terminal, would set the pace if every person waited for its own flush.
    // A stop between groups keeps every group before it stored. A group's
    // templates are one run (ReadTemplateRun), checked once the line is quiet
    // after it: large enough groups keep that wait a small part of the time.
    static constexpr int PersonsPerGroup = 192;

    bool storePersons(const MemTable &memUser)
    {
        const int rows = memUser.rowCount();
        // Progress starts again here, one step per row read.
        progress(rows, 0);
        const bool fingerprints = !ModelHasCapability(m_session.current.model, CapNoFingerprint);
        // True for Record30 and Record40, which share Record30's read command; it only decides
        // whether the template line is logged.
        const bool pair72 = LayoutInfo(m_layout).readCommand == LayoutInfo(PersonLayout::Record30).readCommand;
        if (fingerprints || !pair72)
            m_session.log(MessageText(Msg::BackingUpTemplates));
        const QStringList fields = {QStringLiteral("Ucode"),  QStringLiteral("Uname"),    QStringLiteral("Upwd"),
                                    QStringLiteral("UCardNo"), QStringLiteral("UAuth"),   QStringLiteral("Udept"),
                                    QStringLiteral("Ugroup"), QStringLiteral("Uattmode"), QStringLiteral("UFP1"),
                                    QStringLiteral("UFP2")};
        // For example, 500 rows give groups of 192, 192 and 116, and each group checks for Stop
        // before it starts.
        for (int first = 0; first < rows; first += PersonsPerGroup) {
            if (!goOn())
                return false;
            QList<QVariantMap> group;
            for (int row = first; row < std::min(rows, first + PersonsPerGroup); ++row) {
                QVariantMap person;
                for (const QString &field : fields)
                    person.insert(field, memUser.value(row, field));
                group << person;
            }
            const QStringList errors =
                PersonTransferStore::StoreBackedUpPersons(m_context.dm, group, m_session.current.numberText);
            QList<TemplateSlot> wanted;
            QStringList owners;  // the userid of each slot
            int stored = 0;
            for (int i = 0; i < group.size(); ++i) {
                const QString userid = group[i].value(QStringLiteral("Ucode")).toString();
                // A person whose rows were rolled back is counted, moves the progress at once, and
                // has no templates asked for.
                if (!errors.value(i).isEmpty()) {
                    m_session.log(withTexts(Msg::PersonNotStored, {userid, errors.value(i)}));
                    ++m_context.personsNotStored;
                    advance();
                    continue;
                }
                // backedUp collects the userid and privilege of every stored person across
                // terminals; CopyTerminalPersons grants permissions from it.
                m_context.backedUp.append({userid, group[i].value(QStringLiteral("UAuth")).toInt()});
                ++stored;
                if (fingerprints)
                    enrolledSlots(userid, group[i], wanted, owners);
            }
            QList<TemplateFileWrite> files;
            // Stored persons advance only when the group's templates were all read. The files that
            // did arrive are saved before a stop ends the backup.
            const bool goingOn = wanted.isEmpty() || downloadFingers(wanted, owners, files);
            for (int i = 0; goingOn && i < stored; ++i)
                advance();
            saveFiles(files);
            if (!goingOn)
                return false;
        }
        m_session.log(MessageText(Msg::BackupPersonsDone));
        return true;
    }

    // The slots a person's finger mask says are enrolled.
    static void enrolledSlots(const QString &userid, const QVariantMap &person, QList<TemplateSlot> &wanted,
                              QStringList &owners)
    {
        // UFP1 is the high byte and UFP2 the low one: UFP1 0x02 with UFP2 0x01 gives 0x0201, which
        // marks slots 1 and 10.
        const std::uint16_t mask = static_cast<std::uint16_t>(person.value(QStringLiteral("UFP1")).toInt() << 8 |
                                                              person.value(QStringLiteral("UFP2")).toInt());
        for (int slot = 1; slot <= 10; ++slot) {
            if (!SlotEnrolled(mask, slot))
                continue;
            // wanted and owners grow side by side, so owners[k] names the person of wanted[k].
            wanted.append({userid.toULongLong(), slot});
            owners.append(userid);
        }
    }

    // The templates of a group's enrolled slots, collected for saving.
    bool downloadFingers(const QList<TemplateSlot> &wanted, const QStringList &owners, QList<TemplateFileWrite> &files)
    {
        bool first = true;
        const std::optional<TemplateRun> run =
            ReadTemplateRun(m_session, wanted, [&] { return std::exchange(first, false) || goOn(); });
        if (!run)
            return false;
        if (run->outOfStep)
            m_session.log(MessageText(Msg::TemplatesOutOfStep));
        // reads[k] answers wanted[k]. A state that is neither Template nor Failed writes no file
        // and counts no failure.
        for (int k = 0; k < wanted.size(); ++k) {
            const TemplateRead &read = run->reads[k];
            const TemplateSlot &s = wanted[k];
            if (read.state == TemplateRead::State::Template)
                files.append({TemplatePath(m_context.appDir, static_cast<qint64>(s.personNumber), s.slot),
                              read.templateBytes});
            if (read.state != TemplateRead::State::Failed)
                continue;
            m_surface.infoLogPlain(owners[k] + withNumbers(MessageText(Msg::DownloadTemplateFailed), {s.slot}));
            // With AutoDisconnect, the first failed slot ends the group; the caller still saves
            // the files collected so far.
            if (!afterFailure())
                return false;
        }
        return true;
    }

    // Whatever arrived is kept, also when the backup stops right after.
    void saveFiles(const QList<TemplateFileWrite> &files)
    {
        // errors[i] is empty when files[i] was written.
        const QStringList errors = WriteTemplateFiles(files);
        for (int i = 0; i < files.size(); ++i) {
            if (errors.value(i).isEmpty())
                continue;
            // The terminal answered; the station could not keep it. Not a link failure.
            const QString name = QFileInfo(files[i].path).completeBaseName();  // person_slot-1
            const QString userid = name.section(QLatin1Char('_'), 0, 0);
            // The number after the underscore is the slot minus one: "123_0" is slot 1 of person
            // 123.
            const int slot = name.section(QLatin1Char('_'), 1, 1).toInt() + 1;
            m_session.log(withTexts(Msg::TemplateFileNotSaved, {userid, QString::number(slot), errors.value(i)}));
            ++m_context.templateFilesNotSaved;
        }
    }

    PersonLayout m_layout = PersonLayout::Record30;
    int m_codePage = 0;
};

// Restore and upload: persons in batches of the layout, then the fingerprints
// of those the terminal kept.
class PersonSender : protected TransferStep {
public:
    // The layout, finger slots and code page are fixed for the whole step from the model and
    // firmware that prepare read for the current terminal.
    PersonSender(TerminalSession &session, PersonTransferContext &context, const MessageKey &failureText)
        : TransferStep(session, context), m_failureText(MessageText(failureText)),
          m_layout(ChoosePersonLayout(session.current.model, session.current.firmware)),
          m_slots(slotsOf(session.current.model)), m_codePage(CurrentLanguage().codePage)
    {
    }

protected:
    // Adds a person to the batch (sent when full). False when the step ends.
    bool add(const StationPerson &person)
    {
        const EncodedPerson encoded = EncodePerson(person, m_layout, m_session.current.model, m_codePage);
        // Progress moves for every person, whether refused or not.
        advance();
        if (!encoded.record) {
            m_session.log(encoded.refusal);
            ++m_context.personsRefused;
            return true;
        }
        m_batch.append({encoded.record->personNumber, person.userid.trimmed(), encoded.record->encode(m_layout)});
        // Record84 sends every 6 persons: the sixth add sends the batch and returns whatever send
        // returns.
        return m_batch.size() < LayoutInfo(m_layout).personsPerBatch || send();
    }

    // The partly filled batch after the last person.
    bool flush() { return m_batch.isEmpty() || send(); }

    // Before the first request: what the terminal answers from here on is
    // checked for answers too many (a refusal displaced by a copy of an
    // acceptance would pass for a person or template taken).
    void markSurplus() { m_surplusMark = m_session.quietSurplusMark(); }
    // After the last request: false, with a line, when an answer came too many.
    bool inStep()
    {
        if (m_session.noSurplusSince(m_surplusMark))
            return true;
        m_surface.infoLogPlain(m_failureText);
        m_session.log(MessageText(Msg::AnswersOutOfStep));
        // The failure is counted, but the step reports false whether or not AutoDisconnect is on.
        afterFailure();
        return false;
    }

private:
    struct Pending {
        std::uint64_t number;
        QString userid;
        QByteArray record;
    };

    bool send()
    {
        // The batch is emptied before it is sent, so flush never sends a failed batch again.
        const QList<Pending> batch = std::exchange(m_batch, {});
        QList<QByteArray> records;
        for (const Pending &p : batch)
            records << p.record;
        const WritePersonsResult result = WritePersons(m_session, m_layout, records);
        // A batch the terminal did not take as a whole is one failure, with one line for all its
        // persons.
        if (!result.ok) {
            m_surface.infoLogPlain(m_failureText);
            return afterFailure();
        }
        for (int i = 0; i < batch.size(); ++i) {
            // A single person the terminal refused is counted but does not trigger AutoDisconnect.
            // The other persons of the batch still get their templates.
            if (!result.stored(i)) {
                m_surface.infoLogPlain(m_failureText + QLatin1Char('(') + batch[i].userid + QLatin1Char(')'));
                ++m_context.failuresOnTerminal;
            } else if (!uploadFingers(batch[i]))
                return false;
        }
        return true;
    }

    bool uploadFingers(const Pending &person)
    {
        // With m_slots at 0 nothing is uploaded. Otherwise every slot is tried, and a slot with no
        // file is not a failure.
        for (int slot = 1; slot <= m_slots; ++slot) {
            QString damage;
            switch (UploadTemplateFile(m_session, m_context.appDir, slot, person.number, &damage)) {
            case TemplateUpload::Sent:
            case TemplateUpload::NoFile:
                break;
            case TemplateUpload::Damaged:
                m_session.log(withTexts(Msg::TemplateFileDamaged, {person.userid, QString::number(slot), damage}));
                // A damaged file is logged and counted, but it is not a link failure and does not
                // stop the person's other slots.
                ++m_context.damagedTemplateFiles;
                break;
            case TemplateUpload::Failed:
                m_surface.infoLogPlain(person.userid + withNumbers(MessageText(Msg::UploadTemplateFailed), {slot}));
                if (!afterFailure())
                    return false;
                break;
            }
        }
        return true;
    }

    const QString m_failureText;
    const PersonLayout m_layout;
    const int m_slots;
    const int m_codePage;
    QList<Pending> m_batch;
    std::uint32_t m_surplusMark = 0;
};

class Restore : PersonSender {
public:
    Restore(TerminalSession &session, PersonTransferContext &context)
        : PersonSender(session, context, Msg::RestorePersonsFailed)
    {
    }

    bool run()
    {
        QString error;
        const QList<StationPerson> persons =
            PersonTransferStore::PersonsOfTerminal(m_context.dm, m_session.current.numberText, &error);
        // A database error ends the step before any request reaches the terminal.
        if (!error.isEmpty()) {
            m_session.log(error);
            return false;
        }
        if (persons.isEmpty()) {
            m_surface.infoLogPlain(m_session.current.caption + MessageText(Msg::NoPersonsForTerminal));
            return true;
        }
        // The maximum holds six steps beyond the persons, which finished fills.
        progress(static_cast<int>(persons.size()) + 6, 0);
        markSurplus();
        m_surface.setStatusText(MessageText(Msg::RestoringPersonData));
        for (const StationPerson &person : persons) {
            if (!goOn() || !add(person))
                return false;
        }
        // Evaluated in order: the surplus check runs only after the last batch has been sent, and
        // finished runs only when both held.
        return flush() && inStep() && finished(Msg::RestorePersonsDone);
    }
};

class Upload : PersonSender {
public:
    Upload(TerminalSession &session, PersonTransferContext &context)
        : PersonSender(session, context, Msg::UploadPersonsFailed)
    {
    }

    bool run()
    {
        progress(static_cast<int>(m_context.selected.size()) + 6, 0);
        markSurplus();
        for (const StationPerson &person : m_context.selected) {
            if (!goOn())
                return false;
            // A person without permission on this terminal is passed over silently but still moves
            // the progress.
            if (!PersonTransferStore::MayTransfer(m_context.dm, person.userid.trimmed(), m_session.current.numberText)) {
                advance();
                continue;
            }
            if (!add(person))
                return false;
        }
        return flush() && inStep() && finished(Msg::UploadPersonsDone);
    }
};

class Download : TransferStep {
public:
    using TransferStep::TransferStep;

    // Persons are read a run at a time (ReadTemplateRun): each run's templates
    // are trusted, and written to their files, only as a whole (large enough
    // that the quiet wait after each is a small part of the time).
    static constexpr int PersonsPerRun = 192;

    bool run()
    {
        progress(static_cast<int>(m_context.selected.size()), 0);
        const int fingerSlots = slotsOf(m_session.current.model);
        QList<TemplateSlot> wanted;
        QStringList owners;
        int persons = 0;
        for (const StationPerson &person : m_context.selected) {
            if (!goOn())
                return false;
            const QString userid = person.userid.trimmed();
            if (PersonTransferStore::MayTransfer(m_context.dm, userid, m_session.current.numberText)) {
                // A permitted person with an unusable number is logged and refused, and adds no
                // slots.
                if (const std::optional<std::uint64_t> number = personNumber(person)) {
                    for (int slot = 1; slot <= fingerSlots; ++slot) {
                        wanted.append({*number, slot});
                        owners.append(userid);
                    }
                }
            }
            // persons counts every selected person, permitted or not, so a run covers at most 192
            // of them. For example, 400 selected persons give runs after 192 and 384 and a last
            // run of 16.
            if (++persons < PersonsPerRun)
                continue;
            if (!downloadRun(wanted, owners, persons))
                return false;
            persons = 0;
        }
        // The last, possibly partial, run; when nothing is wanted it only moves the progress.
        if (!downloadRun(wanted, owners, persons))
            return false;
        return finished(Msg::DownloadTemplatesDone);
    }

private:
    // Reads the slots gathered and writes the templates that came to their
    // files; the persons' progress moves on after it.
    bool downloadRun(QList<TemplateSlot> &wanted, QStringList &owners, int persons)
    {
        // Taken out of the caller's lists, so the next run starts empty.
        const QList<TemplateSlot> asked = std::exchange(wanted, {});
        const QStringList whose = std::exchange(owners, {});
        if (!asked.isEmpty()) {
            // goOn is checked for each slot the run reads, so Stop takes effect within a run.
            const std::optional<TemplateRun> run = ReadTemplateRun(m_session, asked, [this] { return goOn(); });
            if (!run)
                return false;
            if (run->outOfStep)
                m_session.log(MessageText(Msg::TemplatesOutOfStep));
            for (int k = 0; k < asked.size(); ++k) {
                const TemplateRead &read = run->reads[k];
                const TemplateSlot &s = asked[k];
                const QString slotText = QString::number(s.slot);
                if (read.state == TemplateRead::State::Failed) {
                    m_surface.infoLogPlain(whose[k] + withNumbers(MessageText(Msg::DownloadTemplateFailed), {s.slot}));
                    if (!afterFailure())
                        return false;
                    continue;
                }
                QString fileError;
                // A file that cannot be written is logged and counted, but it is not a link
                // failure.
                if (read.state == TemplateRead::State::Template &&
                    !WriteTemplateFile(TemplatePath(m_context.appDir, static_cast<qint64>(s.personNumber), s.slot),
                                       read.templateBytes, &fileError)) {
                    m_session.log(withTexts(Msg::TemplateFileNotSaved, {whose[k], slotText, fileError}));
                    ++m_context.templateFilesNotSaved;
                }
            }
        }
        // Progress moves by persons, and only after all of their slots.
        for (int i = 0; i < persons; ++i)
            advance();
        return true;
    }
};

class Delete : TransferStep {
public:
    using TransferStep::TransferStep;

    bool run()
    {
        progress(static_cast<int>(m_context.selected.size()), 0);
        const QString terminal = m_session.current.numberText;
        for (const StationPerson &person : m_context.selected) {
            if (!goOn())
                return false;
            const QString userid = person.userid.trimmed();
            if (PersonTransferStore::MayTransfer(m_context.dm, userid, terminal)) {
                if (const std::optional<std::uint64_t> number = personNumber(person)) {
                    // The permission is removed only after the terminal confirmed the delete. A
                    // database failure at that point is logged but not counted.
                    if (DeletePerson(m_session, *number)) {
                        QString error;
                        if (!PersonTransferStore::RemovePermission(m_context.dm, userid, terminal, &error))
                            m_session.log(withTexts(Msg::PermissionNotRemoved, {userid, error}));
                    } else {
                        m_surface.infoLogPlain(userid + MessageText(Msg::DeletePersonFailed));
                        if (!afterFailure())
                            return false;
                    }
                }
            }
            // Every selected person advances, including those passed over or refused.
            advance();
        }
        return finished(Msg::DeletePersonsDone);
    }
};

bool modelAndFirmware(TerminalSession &session)
{
    // ChoosePersonLayout needs both values; the firmware is asked for only when the model was
    // read.
    return GetTerminalModel(session) && EnsureFirmwareVersion(session);
}

} // namespace

bool BackupPersons(TerminalSession &session, PersonTransferContext &context)
{
    return Backup(session, context).run();
}

bool RestorePersons(TerminalSession &session, PersonTransferContext &context)
{
    return Restore(session, context).run();
}

bool UploadPersons(TerminalSession &session, PersonTransferContext &context)
{
    return Upload(session, context).run();
}

bool DownloadTemplates(TerminalSession &session, PersonTransferContext &context)
{
    return Download(session, context).run();
}

bool DeletePersonsFromTerminal(TerminalSession &session, PersonTransferContext &context)
{
    return Delete(session, context).run();
}

bool NeedsSelectedPersons(PersonCommand command)
{
    return command == PersonCommand::DownloadTemplates || command == PersonCommand::Upload ||
           command == PersonCommand::Delete;
}

BatchPlan PersonCommandBatch(PersonCommand command, PersonTransferContext &context)
{
    BatchPlan plan;
    plan.perTerminalTextFirst = true;
    plan.progressPerTerminal = false;
    // Every step keeps context by reference, so context must outlive the BatchRun of the plan.
    auto step = [&context](bool (*run)(TerminalSession &, PersonTransferContext &)) {
        return [&context, run](TerminalSession &session) { return run(session, context); };
    };
    switch (command) {
    case PersonCommand::Backup:
        plan.startText = MessageText(Msg::BackingUpPersons);
        plan.perTerminalText = MessageText(Msg::BackingUpPersonsOn);
        plan.endText = MessageText(Msg::BackupPersonsFinished);
        plan.prepare = modelAndFirmware;
        plan.step = step(BackupPersons);
        break;
    case PersonCommand::Restore:
        // Restore sets no start text.
        plan.perTerminalText = MessageText(Msg::RestoringPersonsOn);
        plan.endText = MessageText(Msg::RestorePersonsFinished);
        plan.prepare = modelAndFirmware;
        plan.step = step(RestorePersons);
        break;
    case PersonCommand::Upload:
        plan.startText = MessageText(Msg::UploadingPersons);
        plan.perTerminalText = MessageText(Msg::UploadingPersonsOn);
        plan.endText = MessageText(Msg::UploadPersonsFinished);
        plan.prepare = modelAndFirmware;
        plan.step = step(UploadPersons);
        break;
    case PersonCommand::DownloadTemplates:
        plan.startText = MessageText(Msg::DownloadingTemplates);
        plan.perTerminalText = MessageText(Msg::DownloadingTemplatesOn);
        plan.endText = MessageText(Msg::DownloadTemplatesFinished);
        // A model without fingerprints is passed over: marked, without a line.
        plan.prepare = [](TerminalSession &session) {
            // Only the model is read, because Download chooses no layout and so needs no firmware.
            return GetTerminalModel(session) && !ModelHasCapability(session.current.model, CapNoFingerprint);
        };
        plan.step = step(DownloadTemplates);
        break;
    case PersonCommand::Delete:
        plan.startText = MessageText(Msg::DeletingPersons);
        plan.perTerminalText = MessageText(Msg::DeletingPersonsOn);
        plan.endText = MessageText(Msg::DeletePersonsFinished);
        // Delete sets no prepare, so neither the model nor the firmware is read.
        plan.step = step(DeletePersonsFromTerminal);
        break;
    }
    return plan;
}

bool RunPersonCommand(TerminalSession &session, PersonCommand command, PersonTransferContext &context)
{
    // A busy session refuses the command without a notice.
    if (session.busy())
        return false;
    if (NeedsSelectedPersons(command)) {
        if (session.list().tickedRows().isEmpty()) {
            session.surface().notice(MessageText(Msg::NoTerminalTicked));
            return false;
        }
        if (context.selected.isEmpty()) {
            session.surface().notice(MessageText(Msg::NoPersonSelected));
            return false;
        }
    }
    const bool ran = BatchRun(session, PersonCommandBatch(command, context));
    // The backup rows are dropped once every terminal is done, whether or not the batch ran.
    if (command == PersonCommand::Backup)
        context.dm.MemUser().clear();
    return ran;
}

bool StartEnrollmentOnFirstTerminal(TerminalSession &session)
{
    // With no terminals, nothing is started.
    if (session.list().rowCount() == 0)
        return false;
    return StartEnrollmentOnTerminal(session, 0);
}

bool StartEnrollmentOnTerminal(TerminalSession &session, int row)
{
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        const bool ok = StartEnrollment(s);
        // The terminal's row is marked reachable or not according to the enrollment's result.
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

bool CopyTerminalPersons(TerminalSession &session, PersonTransferContext &context, int sourceRow,
                         const QList<int> &targetRows)
{
    TerminalList &list = session.list();
    // Ticks exactly the given rows and unticks all others, so BatchRun works on those rows alone.
    auto tickOnly = [&list](const QList<int> &rows) {
        for (int row = 0; row < list.rowCount(); ++row)
            list.setTicked(row, rows.contains(row));
    };
    int failedSteps = 0;
    // One copy is one decision: whoever asks the operator does so once, before it.
    auto counted = [&failedSteps](BatchPlan plan) {
        plan.askConfirmation = false;
        // Each failed terminal step adds one to failedSteps, which both stages of the copy share.
        plan.step = [inner = plan.step, &failedSteps](TerminalSession &s) {
            const bool ok = inner(s);
            failedSteps += ok ? 0 : 1;
            return ok;
        };
        return plan;
    };

    // Cleared so that backedUp lists only the persons of this source.
    context.backedUp.clear();
    tickOnly({sourceRow});
    // Both stored-backup failures and grant failures raise personsNotStored. Comparing against
    // this value tells whether the copy lost any person.
    const int notStoredBefore = context.personsNotStored;
    const bool backupRan = BatchRun(session, counted(PersonCommandBatch(PersonCommand::Backup, context)));
    // The rows are no longer needed once backedUp holds the persons.
    context.dm.MemUser().clear();
    // Only what the source certainly holds is copied: a backup cut short copies nothing.
    if (!backupRan || failedSteps > 0 || list.row(sourceRow).connected != QLatin1String("1"))
        return false;

    QStringList userids;
    for (const auto &person : std::as_const(context.backedUp)) {
        userids << person.userid;
        for (const int row : targetRows) {
            QString error;
            // Every backed-up person gets a permission on every target with the privilege read
            // from the source; an existing permission row is left as it is.
            if (!PersonTransferStore::GrantPermission(context.dm, person.userid, list.row(row).clientNumber,
                                                      person.privilege, &error)) {
                session.surface().infoLog(
                    withTexts(Msg::PermissionNotGranted, {person.userid, list.row(row).clientNumber, error}));
                ++context.personsNotStored;
            }
        }
    }
    // When nothing was backed up, the copy succeeds only if no person failed to be stored.
    if (userids.isEmpty())
        return context.personsNotStored == notStoredBefore;
    QString error;
    // Persons are read back from Userinfo, so the upload sends what the database now holds for
    // them.
    context.selected = PersonTransferStore::PersonsByNumber(context.dm, userids, nullptr, &error);
    if (!error.isEmpty()) {
        session.surface().infoLog(error);
        return false;
    }
    tickOnly(targetRows);
    const bool uploadRan = BatchRun(session, counted(PersonCommandBatch(PersonCommand::Upload, context)));
    // A target that did not end connected counts as a failed step.
    for (const int row : targetRows)
        failedSteps += list.row(row).connected == QLatin1String("1") ? 0 : 1;
    return uploadRan && failedSteps == 0 && context.personsNotStored == notStoredBefore;
}

} // namespace velora
