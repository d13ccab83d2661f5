/*
 * Moves persons, fingerprint templates and attendance records between the station's database and
 * the files terminals leave on a USB disk. The disk-level calls find the files through UsbDrive,
 * then hand each file to an importer. Each importer checks the file length against the count in
 * the header, reads the records one by one, and stores each in the database or through
 * x.templates, logging to x.surface and pacing progress as it goes. Attendance records go through
 * RecordWriter, which commits in batches of RecordsPerCommit. Backups are written through
 * QSaveFile, so the files already on the disk are replaced only once every file of a pair has been
 * written in full. Each call returns a UsbOutcome, and add() sums them across files.
 */
#include "usb_disk/usb_exchange.h"

#include "common/event_pump.h"
#include "records/record_store.h"
#include "session/operator_surface.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"
#include "usb_disk/usb_disk_files.h"
#include "usb_disk/usb_disk_messages.h"
#include "usb_disk/usb_drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace velora {

namespace {

// Window messages are processed this often while a file is read, so the
// window stays alive without paying for it on every record.
constexpr qint64 RecordsBetweenPumps = 64;
// Records stored per transaction: a commit per record would wait on the disk
// for each, one transaction for the whole file would hold the database long.
constexpr int RecordsPerCommit = 500;

// Fills the first two %d of the message in order. For example, "%d ... %d" with 120 and 118 gives
// "120 ... 118". A text with only one %d keeps b unused.
QString withCounts(const MessageKey &key, qint64 a, qint64 b)
{
    QString text = MessageText(key);
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(a));
    const qsizetype second = text.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        text.replace(second, 2, QString::number(b));
    return text;
}

QString timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Opens a listed file for reading; a file that does not open is passed over silently.
bool openForReading(QFile &file)
{
    return file.open(QIODevice::ReadOnly);
}

// The length check and the count of a file about to be imported; false
// (with the Msg207 line) for a file that cannot be of its kind, and for one
// whose header counts other records than its length holds: a damaged header
// would have the station wait for millions of records that are not there.
bool checkedCount(UsbExchange &x, UsbFileKind kind, QFile &file, qint64 *count)
{
    // The header is read before the loop, so the file position then rests on the first record and
    // readRecord() starts from there.
    const UsbFileLayout layout = LayoutOf(kind);
    if (!UsbFileLengthFits(kind, file.size())) {
        x.surface.infoLogPlain(MessageText(UsbMsg::BadFile));
        return false;
    }
    *count = UsbFileCount(kind, file.read(layout.header));
    // This counts whole records past the header. For example, a file of header + 140 bytes with
    // 14-byte records holds 10 records, so a header announcing 12 is rejected with CountUnfit.
    const qint64 held = (file.size() - layout.header) / layout.record;
    if (*count != held) {
        x.surface.infoLogPlain(withCounts(UsbMsg::CountUnfit, *count, held));
        return false;
    }
    return true;
}

// The records of persons the database does not know: counted, and the first
// few numbers kept for one line at the end instead of a line for each.
class UnknownPersons {
public:
    // Every record is counted, but a person number is kept only once, and only the first Shown
    // distinct numbers are kept. A sixth distinct number just sets m_more.
    void add(std::uint64_t personId)
    {
        ++m_records;
        if (m_numbers.contains(personId))
            return;
        if (m_numbers.size() < Shown)
            m_numbers << personId;
        else
            m_more = true;
    }
    void report(UsbExchange &x) const
    {
        if (m_records == 0)
            return;
        QStringList numbers;
        for (std::uint64_t n : m_numbers)
            numbers << QString::number(n);
        // UnknownPersons has a single %d, so the 0 passed for the second count is never used. For
        // example, 7 records of persons 1 to 6 report 7, followed by "1, 2, 3, 4, 5, ...".
        QString text = withCounts(UsbMsg::UnknownPersons, m_records, 0);
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            text.replace(at, 2, numbers.join(QStringLiteral(", ")) + (m_more ? QStringLiteral(", ...") : QString()));
        x.surface.infoLogPlain(text);
    }

private:
    static constexpr int Shown = 5;
    qint64 m_records = 0;
    QList<std::uint64_t> m_numbers;
    bool m_more = false;
};

// Reads the next record; false (with a line saying so) when the file ends
// before the count its header announced.
bool readRecord(UsbExchange &x, QFile &file, int size, qint64 index, qint64 count, QByteArray *record)
{
    *record = file.read(size);
    // A short read means the file ended early. index is the number of records already read, and
    // that is the count the message shows.
    if (record->size() == size)
        return true;
    x.surface.infoLogPlain(withCounts(UsbMsg::FileEndsEarly, index, count));
    return false;
}

void pace(UsbExchange &x, qint64 count, qint64 done)
{
    // Progress is updated and events are pumped on every 64th record and on the last one. The
    // values are clamped to INT_MAX because setProgress takes int.
    if (done % RecordsBetweenPumps == 0 || done == count) {
        x.surface.setProgress(static_cast<int>(qMin<qint64>(count, INT_MAX)), static_cast<int>(qMin<qint64>(done, INT_MAX)));
        pumpEvents();
    }
}

class RecordWriter {
public:
    // The person lookup is prepared once for the writer's whole life. The insert and duplicate
    // queries are prepared anew in each transaction, by begin().
    explicit RecordWriter(UsbExchange &x) : m_x(x), m_db(x.dm.database()), m_keyed(x.dm.hasRecordKey())
    {
        m_person = QSqlQuery(m_db);
        m_person.prepare(QStringLiteral("select Userid from Userinfo where Userid=:Userid"));
    }

    // begin() is called again after each batch commit. It resets the batch counter and prepares
    // the statements inside the new transaction.
    bool begin()
    {
        m_uncommitted = 0;
        if (!m_db.transaction())
            return fail(m_db.lastError());
        prepareStatements();
        return true;
    }

    enum class Result { Stored, NoPerson, Duplicate, Failed };

    Result store(const UsbAttendanceRecord &r, const QString &terminal)
    {
        const QString userid = QString::number(r.personId);
        const QDateTime time = r.time();
        // Values are bound by position in the order of the placeholders. finish() after reading
        // frees the prepared query so that it can run again for the next record.
        m_person.addBindValue(userid);
        if (!m_person.exec())
            return failed(m_person.lastError());
        const bool known = m_person.next();
        m_person.finish();
        if (!known)
            return Result::NoPerson;
        // An unkeyed table has no constraint to reject a repeat, so a row with the same Userid and
        // Checktime counts as a duplicate. With the key, the ON CONFLICT insert affects no rows
        // instead, which is caught below.
        if (!m_keyed) {
            m_find.addBindValue(userid);
            m_find.addBindValue(dateTimeParam(time));
            if (!m_find.exec() || !m_find.next())
                return failed(m_find.lastError());
            const bool before = m_find.value(0).toInt() > 0;
            m_find.finish();
            if (before)
                return Result::Duplicate;
        }
        m_insert.addBindValue(userid);
        m_insert.addBindValue(dateTimeParam(time));
        m_insert.addBindValue(CheckTypeForStatus(m_x.statuses, r.status));
        m_insert.addBindValue(terminal);
        m_insert.addBindValue(static_cast<int>(r.workCode));
        m_insert.addBindValue(r.attFlag);
        if (!m_insert.exec())
            return failed(m_insert.lastError());
        if (m_insert.numRowsAffected() <= 0)
            return Result::Duplicate;
        ++m_uncommitted;
        // After RecordsPerCommit stored records the batch is committed and a new transaction
        // opened. If either step fails, the record reports Failed and the caller stops.
        if (m_uncommitted >= RecordsPerCommit) {
            if (!commit() || !begin())
                return Result::Failed;
        }
        return Result::Stored;
    }

    bool commit()
    {
        // The active statements are finished before the commit so that none of them still holds
        // the transaction open.
        m_insert.finish();
        m_find.finish();
        if (!m_db.commit())
            return fail(m_db.lastError());
        m_uncommitted = 0;
        return true;
    }

    // Records stored since the last commit that a failure took back.
    int rollback()
    {
        // The queries are dropped before the rollback, and begin() prepares them again. The count
        // returned lets the caller take back the stored records that the rollback undid.
        const int lost = m_uncommitted;
        m_insert = QSqlQuery();
        m_find = QSqlQuery();
        m_db.rollback();
        m_uncommitted = 0;
        return lost;
    }

    QString error() const { return m_error; }

private:
    void prepareStatements()
    {
        // With the unique key the database passes over a record it holds;
        // without it (an older table) the station looks first.
        m_insert = QSqlQuery(m_db);
        m_insert.prepare(m_keyed ? QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                                  "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag) "
                                                  "ON CONFLICT DO NOTHING")
                                 : QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                                  "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag)"));
        m_find = QSqlQuery(m_db);
        if (!m_keyed)
            m_find.prepare(QStringLiteral("Select count(*) from Checkinout where Userid=:Userid and CheckTime=:CheckTime"));
    }
    bool fail(const QSqlError &e)
    {
        // The database's error is kept, explained through dm, so that error() can show it after a
        // Failed result or a false return.
        m_error = m_x.dm.explain(e);
        return false;
    }
    Result failed(const QSqlError &e)
    {
        fail(e);
        return Result::Failed;
    }

    UsbExchange &m_x;
    QSqlDatabase m_db;
    bool m_keyed;
    QSqlQuery m_person;
    QSqlQuery m_insert;
    QSqlQuery m_find;
    int m_uncommitted = 0;
    QString m_error;
};

// Stores one person: an existing row is edited, otherwise one is added. A
// name is taken only when the file has one.
bool storePerson(UsbExchange &x, const UsbPerson &p)
{
    const QString userid = QString::number(p.personId);
    // A card of 0 is stored as an empty string rather than as "0".
    const QVariant card = p.card > 0 ? QVariant(QString::number(p.card)) : QVariant(QString());
    QSqlQuery exists = x.dm.run(QStringLiteral("select Userid from Userinfo where Userid=:Userid"), {userid});
    if (!exists.isActive())
        return false;
    // When the person already exists, the row is edited. If the file had no name, the update
    // leaves the Name column out so the name already in the database stays.
    const bool update = exists.next();
    exists.finish();
    QSqlQuery q;
    if (update && p.name.isEmpty())
        q = x.dm.run(QStringLiteral("Update Userinfo set Pwd=:Pwd,Cardnum=:Cardnum,MgFlag=:MgFlag,UserFlag=:UserFlag,"
                                    "Groupid=:Groupid where Userid=:Userid"),
                     {p.password, card, p.privilege, p.verifyMode, p.doorGroup, userid});
    else if (update)
        q = x.dm.run(QStringLiteral("Update Userinfo set Name=:Name,Pwd=:Pwd,Cardnum=:Cardnum,MgFlag=:MgFlag,"
                                    "UserFlag=:UserFlag,Groupid=:Groupid where Userid=:Userid"),
                     {p.name, p.password, card, p.privilege, p.verifyMode, p.doorGroup, userid});
    else
        q = x.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Pwd,Cardnum,MgFlag,UserFlag,Groupid) "
                                    "values(:Userid,:Name,:Pwd,:Cardnum,:MgFlag,:UserFlag,:Groupid)"),
                     {userid, p.name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(p.name), p.password,
                      card, p.privilege, p.verifyMode, p.doorGroup});
    return q.isActive();
}

UsbOutcome importPersonFile(UsbExchange &x, const QString &path, UsbFileKind kind)
{
    // A file that will not open returns an outcome with files at 0, so the sum does not count it.
    UsbOutcome outcome;
    QFile file(path);
    if (!openForReading(file))
        return outcome;
    outcome.files = 1;
    x.surface.infoLogPlain(QDir::toNativeSeparators(path));
    x.surface.infoLog(MessageText(UsbMsg::ReadingPersons));
    qint64 count = 0;
    if (!checkedCount(x, kind, file, &count)) {
        outcome.badFiles = 1;
        return outcome;
    }
    outcome.total = count;
    const int size = LayoutOf(kind).record;
    // checkedCount caps count at the file's length and the header's 0xFFFFFF limit, so the cast to
    // int keeps its value.
    x.surface.setProgress(static_cast<int>(count), 0);
    QByteArray record;
    for (qint64 i = 0; i < count; ++i) {
        if (!readRecord(x, file, size, i, count, &record)) {
            outcome.badFiles = 1;
            break;
        }
        // stored counts only the rows the database accepted. A person that fails to store is
        // passed over without a line.
        if (storePerson(x, UsbPerson::decode(kind, record.constData())))
            ++outcome.stored;
        pace(x, count, i + 1);
    }
    x.surface.infoLog(withCounts(UsbMsg::PersonsRead, count, outcome.stored));
    return outcome;
}

UsbOutcome importTemplateFile(UsbExchange &x, const QString &path)
{
    UsbOutcome outcome;
    // Without the station's template files there is nowhere to put them.
    if (!x.templates.write)
        return outcome;
    QFile file(path);
    if (!openForReading(file))
        return outcome;
    outcome.files = 1;
    x.surface.infoLogPlain(QDir::toNativeSeparators(path));
    x.surface.infoLog(MessageText(UsbMsg::ReadingTemplates));
    qint64 count = 0;
    if (!checkedCount(x, UsbFileKind::Templates, file, &count)) {
        outcome.badFiles = 1;
        return outcome;
    }
    outcome.total = count;
    x.surface.setProgress(static_cast<int>(count), 0);
    QByteArray record;
    for (qint64 i = 0; i < count; ++i) {
        if (!readRecord(x, file, UsbTemplateRecord::Size, i, count, &record)) {
            outcome.badFiles = 1;
            break;
        }
        // Each record is written through x.templates, and a write that returns false is logged
        // with the person and slot.
        const UsbTemplateRecord t = UsbTemplateRecord::decode(record.constData());
        // A slot outside 1-10 would name a template file of no finger.
        if (t.slot < 1 || t.slot > 10)
            x.surface.infoLogPlain(MessageText(UsbMsg::BadTemplateSlot) + QString::number(t.personId) + QLatin1Char(' ')
                                   + QString::number(t.slot));
        else if (x.templates.write(t.personId, t.slot, t.fingerTemplate))
            ++outcome.stored;
        else
            x.surface.infoLogPlain(MessageText(UsbMsg::TemplateNotWritten) + QString::number(t.personId) + QLatin1Char(' ')
                                   + QString::number(t.slot));
        pace(x, count, i + 1);
    }
    x.surface.infoLog(withCounts(UsbMsg::TemplatesRead, count, outcome.stored));
    return outcome;
}

// Counts are summed, and failed stays set once any part has failed.
void add(UsbOutcome &sum, const UsbOutcome &part)
{
    sum.files += part.files;
    sum.badFiles += part.badFiles;
    sum.total += part.total;
    sum.stored += part.stored;
    sum.failed = sum.failed || part.failed;
}

// A person of the database as the backup writes it.
struct BackupPerson {
    std::uint64_t personId = 0;
    QString name;
    QString password;
    std::uint32_t card = 0;
    int privilege = 1;
    int userFlag = 0;
    int groupid = 0;
};

// One file of the backup, written under a temporary name beside its own and
// renamed over it when complete.
class BackupFile {
public:
    // QSaveFile writes to a temporary file. commit() puts it in place of the named file, and
    // cancelWriting() discards it and leaves the old file as it was.
    BackupFile(const QString &path, UsbFileKind kind) : m_file(path), m_kind(kind) {}

    bool open(qint64 count)
    {
        // The header is written first with the count known now. For templates that count is 0, and
        // finish() corrects it.
        return m_file.open(QIODevice::WriteOnly) && write(UsbFileHeader(m_kind, count));
    }
    bool write(const QByteArray &bytes) { return m_file.write(bytes) == bytes.size(); }
    // The count goes in front once it is known (the templates).
    bool finish(qint64 count)
    {
        // The header has the same length whatever the count, so rewriting it at offset 0
        // overwrites just the header and leaves the records after it unchanged.
        if (!m_file.seek(0) || !write(UsbFileHeader(m_kind, count)))
            return false;
        return m_file.commit();
    }
    void cancel() { m_file.cancelWriting(); }
    QString path() const { return m_file.fileName(); }
    QString error() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
    UsbFileKind m_kind;
};

UsbOutcome cannotWrite(UsbExchange &x, const QString &path, const QString &reason)
{
    // Fills the first %s with the native path and the second with the reason. The text goes to
    // notice(), and the outcome is marked failed.
    QString text = MessageText(UsbMsg::CannotWriteDisk);
    text.replace(text.indexOf(QStringLiteral("%s")), 2, QDir::toNativeSeparators(path));
    const qsizetype second = text.indexOf(QStringLiteral("%s"));
    if (second >= 0)
        text.replace(second, 2, reason);
    x.surface.notice(text);
    UsbOutcome outcome;
    outcome.failed = true;
    return outcome;
}

// The file of that name in folder, in whatever case the disk has it already.
QString diskFile(const UsbDrive &drive, const QString &folder, const QString &name)
{
    // Reusing the existing spelling means a disk that has "BAK.YG2" gets that file replaced,
    // rather than a second file beside it that differs only in case.
    const QString existing = drive.file(folder, name);
    return existing.isEmpty() ? QDir(folder).filePath(name) : existing;
}

// Writes one person file and its template file.
UsbOutcome writePair(UsbExchange &x, const std::vector<BackupPerson> &persons, BackupFile &personFile, UsbFileKind kind,
                     BackupFile *secondPersonFile, UsbFileKind secondKind, BackupFile &templateFile, int slotCount)
{
    const qint64 count = static_cast<qint64>(persons.size());
    for (BackupFile *f : {&personFile, secondPersonFile, &templateFile}) {
        // The template file opens with a count of 0 because its record count is known only at the
        // end. If any file fails to open, all three are cancelled so that no partial set replaces
        // the old files.
        if (f && !f->open(f == &templateFile ? 0 : count)) {
            const UsbOutcome outcome = cannotWrite(x, f->path(), f->error());
            personFile.cancel();
            if (secondPersonFile)
                secondPersonFile->cancel();
            templateFile.cancel();
            return outcome;
        }
    }
    x.surface.setProgress(static_cast<int>(count), 0);
    const bool tamro = kind == UsbFileKind::PersonsYg;
    qint64 templates = 0;
    qint64 done = 0;
    BackupFile *failedFile = nullptr;
    for (const BackupPerson &b : persons) {
        UsbPerson p;
        p.personId = b.personId;
        p.name = b.name;
        p.password = b.password;
        p.card = b.card;
        p.privilege = b.privilege;
        // Tamro files always get door group 1 and turn a verify mode of 0 into 6. Root files keep
        // the group, and clear a verify mode above 4 unless deviceFamily is 6: for example,
        // userFlag 5 is written as 0 for family 3 and as 5 for family 6.
        if (tamro) {
            p.doorGroup = 1;
            p.verifyMode = b.userFlag == 0 ? 6 : b.userFlag;
        } else {
            p.doorGroup = b.groupid;
            p.verifyMode = b.userFlag > 4 && x.deviceFamily != 6 ? 0 : b.userFlag;
        }
        if (!personFile.write(p.encode(kind)))
            failedFile = &personFile;
        else if (secondPersonFile && !secondPersonFile->write(p.encode(secondKind)))
            failedFile = secondPersonFile;
        // Slots run from 1 to slotCount. A slot is written only if its template is exactly
        // UsbFingerTemplateSize bytes, and empty or odd-sized templates are passed over.
        for (int slot = 1; !failedFile && slot <= slotCount && x.templates.read; ++slot) {
            const QByteArray t = x.templates.read(b.personId, slot);
            if (t.size() != UsbFingerTemplateSize)
                continue;
            UsbTemplateRecord r{b.personId, slot, t};
            if (!templateFile.write(r.encode()))
                failedFile = &templateFile;
            else
                ++templates;
        }
        if (failedFile)
            break;
        pace(x, count, ++done);
    }
    if (!failedFile) {
        // The template file is finished first, because its header gets the number of templates
        // actually written. The person files then get the person count.
        if (!templateFile.finish(templates))
            failedFile = &templateFile;
        else if (!personFile.finish(count))
            failedFile = &personFile;
        else if (secondPersonFile && !secondPersonFile->finish(count))
            failedFile = secondPersonFile;
    }
    // On any write or finish failure, the failing file's error is reported and every file of the
    // pair is cancelled.
    if (failedFile) {
        const UsbOutcome outcome = cannotWrite(x, failedFile->path(), failedFile->error());
        personFile.cancel();
        if (secondPersonFile)
            secondPersonFile->cancel();
        templateFile.cancel();
        return outcome;
    }
    UsbOutcome outcome;
    // One file each for persons and templates, plus the second person file when there is one.
    outcome.files = secondPersonFile ? 3 : 2;
    outcome.total = count;
    outcome.stored = count;
    return outcome;
}

} // namespace

UsbOutcome ImportRecordFile(UsbExchange &x, const QString &path)
{
    UsbOutcome outcome;
    QFile file(path);
    if (!openForReading(file))
        return outcome;
    outcome.files = 1;
    x.surface.infoLogPlain(QDir::toNativeSeparators(path));
    int terminal = 0;
    // Outside the Tamro family, the terminal number is the name of the folder holding the file.
    // For example, ".../12/bak.kq" gives terminal 12. Tamro files keep terminal 0.
    if (!x.tamroFamily()) {
        const QString folderName = QFileInfo(QFileInfo(path).absolutePath()).fileName();
        if (!UsbDrive::terminalNumberOf(folderName, &terminal)) {
            x.surface.infoLogPlain(MessageText(UsbMsg::NoTerminalNumber));
            outcome.badFiles = 1;
            return outcome;
        }
    }
    const QString terminalText = QString::number(terminal);
    x.surface.infoLog(MessageText(UsbMsg::ReadingRecords));
    qint64 count = 0;
    if (!checkedCount(x, UsbFileKind::Records, file, &count)) {
        outcome.badFiles = 1;
        return outcome;
    }
    outcome.total = count;
    x.surface.setProgress(static_cast<int>(count), 0);
    RecordWriter writer(x);
    if (!writer.begin()) {
        x.surface.infoLogPlain(MessageText(UsbMsg::DatabaseRefused) + writer.error());
        outcome.failed = true;
        return outcome;
    }
    QByteArray bytes;
    bool failed = false;
    UnknownPersons unknown;
    // The loop ends on the first database failure. Unknown persons and duplicates are only logged,
    // and the loop goes on.
    for (qint64 i = 0; i < count && !failed; ++i) {
        if (!readRecord(x, file, UsbAttendanceRecord::Size, i, count, &bytes)) {
            outcome.badFiles = 1;
            break;
        }
        const UsbAttendanceRecord r = UsbAttendanceRecord::decode(bytes.constData());
        switch (writer.store(r, terminalText)) {
        case RecordWriter::Result::Stored: ++outcome.stored; break;
        case RecordWriter::Result::NoPerson: unknown.add(r.personId); break;
        case RecordWriter::Result::Duplicate:
            // Each duplicate gets its own line, with the person number and the record time.
            x.surface.infoLogPlain(MessageText(UsbMsg::DuplicateRecord) + QLatin1Char(' ') + QString::number(r.personId)
                                   + QLatin1Char(' ') + timeText(r.time()));
            break;
        case RecordWriter::Result::Failed: failed = true; break;
        }
        pace(x, count, i + 1);
    }
    unknown.report(x);
    // The last, partial batch is committed here. Earlier batches were committed inside store().
    if (!failed && !writer.commit())
        failed = true;
    if (failed) {
        // Only the uncommitted batch is undone. For example, if record 1100 of 1200 fails, records
        // 1 to 1000 stay committed, and the 99 stored since are subtracted, which leaves stored at
        // 1000.
        outcome.stored -= writer.rollback();
        x.surface.infoLogPlain(MessageText(UsbMsg::DatabaseRefused) + writer.error());
        outcome.failed = true;
    }
    x.surface.infoLog(withCounts(UsbMsg::RecordsRead, count, outcome.stored));
    return outcome;
}

UsbOutcome ReadRecordsFromDisk(UsbExchange &x, const QString &driveRoot)
{
    const UsbDrive drive(driveRoot);
    QStringList numbered;
    for (const QString &folder : drive.numberFolders()) {
        const QString file = drive.file(folder, QStringLiteral("bak.kq"));
        if (!file.isEmpty())
            numbered << file;
    }
    UsbOutcome sum;
    bool cleared = false;
    // Tamro-C's KQ files are read first, then the bak.kq of each number folder. An empty pass is
    // skipped, so the messages are cleared only when there is something to read.
    for (const QStringList &pass : {drive.tamroFiles(QStringLiteral("KQ")), numbered}) {
        if (pass.isEmpty())
            continue;
        // Cleared once, so the lines of the first pass stay readable beside the second's.
        if (!cleared && x.clearMessages)
            x.clearMessages();
        cleared = true;
        for (const QString &path : pass)
            add(sum, ImportRecordFile(x, path));
    }
    return sum;
}

UsbOutcome ReadPersonsFromDisk(UsbExchange &x, const QString &driveRoot)
{
    const UsbDrive drive(driveRoot);
    UsbOutcome sum;
    if (x.clearMessages)
        x.clearMessages();
    // In the Tamro family, each YG file of Tamro-C is read, and then the template file whose name
    // swaps the last two characters for ZW, so "YG" pairs with "ZW".
    if (x.tamroFamily()) {
        for (const QString &path : drive.tamroFiles(QStringLiteral("YG"))) {
            add(sum, importPersonFile(x, path, UsbFileKind::PersonsYg));
            const QFileInfo yg(path);
            const QString zwName = yg.fileName().left(yg.fileName().size() - 2) + QStringLiteral("ZW");
            const QString zw = drive.file(yg.absolutePath(), zwName);
            if (!zw.isEmpty())
                add(sum, importTemplateFile(x, zw));
        }
    } else {
        // Outside Tamro, the root is searched first and then each number folder, in each case
        // bak.yg5 and then bak.yg2.
        QStringList folders{drive.root()};
        folders += drive.numberFolders();
        for (const QString &folder : folders) {
            const QString yg5 = drive.file(folder, QStringLiteral("bak.yg5"));
            if (!yg5.isEmpty())
                add(sum, importPersonFile(x, yg5, UsbFileKind::PersonsYg5));
            const QString yg2 = drive.file(folder, QStringLiteral("bak.yg2"));
            if (yg2.isEmpty())
                continue;
            const UsbOutcome persons = importPersonFile(x, yg2, UsbFileKind::PersonsYg2);
            add(sum, persons);
            // Templates belong to the persons beside them: without those, none are read.
            const QString zw = drive.file(folder, QStringLiteral("bak.zw"));
            // Only bak.yg2 pairs with bak.zw, and only when bak.yg2 opened. A folder holding
            // bak.yg5 alone brings no templates.
            if (persons.files > 0 && !zw.isEmpty())
                add(sum, importTemplateFile(x, zw));
        }
    }
    return sum;
}

UsbOutcome BackupPersonsToDisk(UsbExchange &x, const QString &driveRoot)
{
    std::vector<BackupPerson> persons;
    // The rows are read in Userid order, so the backup lists persons in that order.
    QSqlQuery q = x.dm.run(QStringLiteral("Select Userid,Name,Pwd,Cardnum,MgFlag,UserFlag,Groupid from Userinfo order by userid"));
    if (!q.isActive()) {
        x.surface.notice(x.dm.explain(q.lastError()));
        UsbOutcome outcome;
        outcome.failed = true;
        return outcome;
    }
    while (q.next()) {
        BackupPerson b;
        bool ok = false;
        // Rows whose Userid does not parse as an unsigned number, or exceeds 0xFFFFFFFFFF, are
        // left out of the backup.
        b.personId = q.value(0).toString().trimmed().toULongLong(&ok);
        // Terminals know persons by number only (five bytes).
        if (!ok || b.personId > 0xFFFFFFFFFFull)
            continue;
        b.name = q.value(1).toString();
        b.password = q.value(2).toString();
        b.card = q.value(3).toString().trimmed().toUInt();
        // Any privilege other than 3 is written as 1.
        b.privilege = q.value(4).toInt() == 3 ? 3 : 1;
        b.userFlag = q.value(5).toInt();
        b.groupid = q.value(6).toInt();
        persons.push_back(b);
    }
    q.finish();
    // With no persons to write, the call only gives a notice and touches nothing on the disk.
    if (persons.empty()) {
        x.surface.notice(MessageText(UsbMsg::NoPersons));
        return {};
    }

    const UsbDrive drive(driveRoot);
    // An existing TAMRO-C folder is used in whatever case it has. Otherwise one is created, and a
    // failure to create it ends the backup before any file is written.
    QString tamro = drive.folder(drive.root(), QStringLiteral("TAMRO-C"));
    if (tamro.isEmpty()) {
        tamro = QDir(drive.root()).filePath(QStringLiteral("TAMRO-C"));
        if (!QDir().mkdir(tamro))
            return cannotWrite(x, tamro, QStringLiteral("mkdir"));
    }
    if (x.clearMessages)
        x.clearMessages();
    x.surface.infoLog(MessageText(UsbMsg::BackupStarted));
    BackupFile yg(diskFile(drive, tamro, QStringLiteral("YG")), UsbFileKind::PersonsYg);
    BackupFile zw(diskFile(drive, tamro, QStringLiteral("ZW")), UsbFileKind::Templates);
    // The Tamro pair is written first with ten slots. If it fails, the root files are not
    // attempted.
    UsbOutcome sum = writePair(x, persons, yg, UsbFileKind::PersonsYg, nullptr, UsbFileKind::PersonsYg, zw, 10);
    if (sum.failed)
        return sum;

    BackupFile yg2(diskFile(drive, drive.root(), QStringLiteral("bak.yg2")), UsbFileKind::PersonsYg2);
    BackupFile yg5(diskFile(drive, drive.root(), QStringLiteral("bak.yg5")), UsbFileKind::PersonsYg5);
    BackupFile bakZw(diskFile(drive, drive.root(), QStringLiteral("bak.zw")), UsbFileKind::Templates);
    const UsbOutcome root =
        writePair(x, persons, yg2, UsbFileKind::PersonsYg2, &yg5, UsbFileKind::PersonsYg5, bakZw, x.deviceFamily == 6 ? 10 : 2);
    if (root.failed)
        return root;
    // Only the file count of the root pair is added. total and stored stay those of the Tamro
    // pair, which holds the same persons.
    sum.files += root.files;
    x.surface.infoLog(MessageText(UsbMsg::BackupDone));
    return sum;
}

} // namespace velora
