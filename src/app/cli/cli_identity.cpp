/*
 * Commands that read or change one chosen terminal: its counts and firmware, its terminal ID, its
 * network settings, its attendance photos, its operation logs and its short messages. Options that
 * can be checked without a terminal are checked first, so such usage errors never wait for a
 * dial-in. Then chooseTerminal gives the row of --terminal, and a session command runs on
 * c.station.session, most of them with a callback that does the work while the link is open.
 * Results go to c.out tab-separated, or as JSON where --json is offered.
 */
#include "app/cli/cli_context.h"

#include "store/db/mem_record_sets.h"
#include "store/db/db_values.h"
#include "terminal_config/attendance_photos.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/unit_info.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace velora::cli {

namespace {

// Option texts of a date or date-time; a date alone is its first or last second.
QDateTime dateTimeOption(const QString &text, bool endOfDay)
{
    // A full "yyyy-MM-dd HH:mm:ss" is tried first. Only when that fails is the text read as a
    // date, which becomes 00:00:00 or, with endOfDay, 23:59:59, so a --to date covers its whole
    // day. Text that is neither stays an invalid QDateTime for the caller to refuse.
    QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            t = QDateTime(d, endOfDay ? QTime(23, 59, 59) : QTime(0, 0));
    }
    return t;
}

QString photoFolder(const Context &c)
{
    // Fetched photos are kept in AttPic under the application directory, and both the listing and
    // the fetch derive each file's path from it.
    return c.station.appDir.filePath(QStringLiteral("AttPic"));
}

void printPhotos(const Context &c, const MemTable &photos)
{
    // A photo counts as fetched when its row maps to a path and that file exists locally; the
    // terminal is not asked. In JSON, an unfetched photo has file null.
    if (c.isSet("json")) {
        QJsonArray list;
        for (int row = 0; row < photos.rowCount(); ++row) {
            const QString file = PhotoFilePathOfRow(photoFolder(c), photos, row);
            const bool fetched = !file.isEmpty() && QFileInfo::exists(file);
            list.append(QJsonObject{{QStringLiteral("index"), jsonNumber(photos.value(row, QStringLiteral("Lsh")).toString())},
                                    {QStringLiteral("person"), jsonNumber(photos.value(row, QStringLiteral("Ucode")).toString())},
                                    {QStringLiteral("name"), photos.value(row, QStringLiteral("Uname")).toString()},
                                    {QStringLiteral("time"), jsonTime(photos.value(row, QStringLiteral("Utime")).toString())},
                                    {QStringLiteral("fetched"), fetched},
                                    {QStringLiteral("file"), fetched ? QJsonValue(file) : QJsonValue(QJsonValue::Null)}});
        }
        writeJson(c, list);
        return;
    }
    // The text form has the same columns, tab-separated, with "fetched" or "-" last.
    for (int row = 0; row < photos.rowCount(); ++row) {
        const QString file = PhotoFilePathOfRow(photoFolder(c), photos, row);
        c.out << photos.value(row, QStringLiteral("Lsh")).toString() << '\t'
              << photos.value(row, QStringLiteral("Ucode")).toString() << '\t'
              << photos.value(row, QStringLiteral("Uname")).toString() << '\t'
              << photos.value(row, QStringLiteral("Utime")).toString() << '\t'
              << (!file.isEmpty() && QFileInfo::exists(file) ? QStringLiteral("fetched") : QStringLiteral("-"))
              << Qt::endl;
    }
}

// The listed rows --person (and --time) choose; every row without them.
QList<int> chosenPhotos(const Context &c, const MemTable &photos)
{
    // Both filters compare stored text exactly with the trimmed option, so --time must be written
    // the way the row's Utime is stored. With neither option, every row is kept.
    QList<int> rows;
    for (int row = 0; row < photos.rowCount(); ++row) {
        if (c.isSet("person") && photos.value(row, QStringLiteral("Ucode")).toString() != c.value("person").trimmed())
            continue;
        if (c.isSet("time") && photos.value(row, QStringLiteral("Utime")).toString() != c.value("time").trimmed())
            continue;
        rows << row;
    }
    return rows;
}

} // namespace

int terminalInfo(const Context &c)
{
    // Nothing is read unless chooseTerminal gives ExitOk; otherwise its exit code is passed on as
    // it is.
    int row = -1;
    if (const int chosen = c.chooseTerminal("terminal info", &row); chosen != ExitOk)
        return chosen;
    UnitInfo info;
    bool complete = false;
    // Fields read before a failure are still printed; complete decides only the exit code.
    UnitInfoCommand(c.station.session, row, [&](TerminalSession &s) { complete = ReadUnitInfo(s, &info); });
    const QList<std::pair<const char *, QString>> fields = {
        {"persons", info.persons},       {"fingerprints", info.fingerprints}, {"passwords", info.passwords},
        {"cards", info.cards},           {"new records", info.newRecords},    {"all records", info.allRecords},
        {"firmware", info.firmware},     {"serial number", info.serial}};
    if (c.isSet("json")) {
        QJsonObject object{{QStringLiteral("terminal"), jsonNumber(c.value("terminal"))}};
        for (const auto &[name, value] : fields) {
            // JSON keys are the labels with spaces turned into underscores, so "new records"
            // becomes new_records. firmware and serial_number stay strings, the counts go through
            // jsonNumber, and an empty value is null.
            const QString key = QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'));
            const bool text = key == QLatin1String("firmware") || key == QLatin1String("serial_number");
            object.insert(key, value.isEmpty() ? QJsonValue(QJsonValue::Null) : text ? QJsonValue(value) : jsonNumber(value));
        }
        object.insert(QStringLiteral("complete"), complete);
        writeJson(c, object);
        return complete ? ExitOk : ExitFailed;
    }
    // The text form skips empty values.
    for (const auto &[name, value] : fields)
        if (!value.isEmpty())
            c.out << name << ": " << value << Qt::endl;
    return complete ? ExitOk : ExitFailed;
}

int terminalSetNumber(const Context &c)
{
    // The value's form (1 to 8 digits) is checked before any terminal is chosen.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    if (!digits.match(c.value("value")).hasMatch())
        return c.usage(QStringLiteral("terminal set-number: --value takes 1 to 8 digits (1-99999999)"));
    int row = -1;
    if (const int chosen = c.chooseTerminal("terminal set-number", &row); chosen != ExitOk)
        return chosen;
    const MachineNumberReading reading = ReadMachineNumberCommand(c.station.session, row);
    // The current ID is read first; that reading also gives the model the write needs, and nothing
    // is written when the dialog does not open.
    if (!reading.dialogOpens)
        return ExitFailed;
    if (reading.numberRead)
        c.out << "terminal ID was: " << reading.number << Qt::endl;
    // A value the model cannot hold only draws a warning on err; the write is still tried, and its
    // result gives the exit code.
    if (!MachineNumberFits(reading.model, MachineNumberFromText(c.value("value"))))
        c.err << "a " << reading.model << " keeps terminal IDs 1 to 255 only" << Qt::endl;
    return WriteMachineNumberCommand(c.station.session, row, reading.model, c.value("value")) ? ExitOk : ExitFailed;
}

int terminalSetNetwork(const Context &c)
{
    NetworkEdit edit;
    // Only the options given fill a field; a field left empty keeps the terminal's own setting.
    auto take = [&](const char *option, std::optional<QString> &field) {
        if (c.isSet(option))
            field = c.value(option);
    };
    take("ip", edit.ip);
    take("gateway", edit.gateway);
    take("mask", edit.mask);
    take("mac", edit.mac);
    take("server-ip", edit.serverIp);
    if (c.isSet("work-mode")) {
        const QString mode = c.value("work-mode").trimmed().toLower();
        if (mode != QLatin1String("server") && mode != QLatin1String("client"))
            return c.usage(QStringLiteral("terminal set-network: --work-mode is server or client"));
        // The mode is trimmed and compared case-insensitively; client becomes 1 and server 0.
        edit.workMode = mode == QLatin1String("client") ? 1 : 0;
    }
    // Every field is checked before the terminal is asked anything.
    NetworkField invalid = NetworkField::Ip;
    // Applying the edit to default settings validates every given field without any terminal, and
    // invalid names the failing field for the message.
    if (!ApplyNetworkEdit(NetworkSettings{}, edit, &invalid))
        return c.usage(MessageText(InvalidFieldMessage(invalid)) +
                       QStringLiteral(" (four numbers 0-255 with dots; a MAC as six hex pairs such as 00-1A-2B-3C-4D-5E)"));
    int row = -1;
    if (const int chosen = c.chooseTerminal("terminal set-network", &row); chosen != ExitOk)
        return chosen;
    const auto read = ReadNetworkCommand(c.station.session, row);
    if (!read)
        return ExitFailed;
    // The current settings are printed before any change, so this line shows the values that get
    // replaced.
    c.out << "ip " << FormatIpv4(read->ip) << " mask " << FormatIpv4(read->mask) << " gateway "
          << FormatIpv4(read->gateway) << " mac " << FormatMac(read->mac) << " server " << FormatIpv4(read->serverIp)
          << " mode " << (read->workMode == 1 ? "client" : "server") << Qt::endl;
    if (!edit.any())
        return ExitOk;  // only shown
    // NothingTicked counts as success like Written; Invalid maps to the usage code, and NotOpened
    // and Failed map to a failure.
    switch (WriteNetworkCommand(c.station.session, row, *read, edit, &c.station.tdm)) {
    case NetworkWrite::Written:
    case NetworkWrite::NothingTicked:
        return ExitOk;
    case NetworkWrite::Invalid:
        return ExitUsage;
    case NetworkWrite::NotOpened:
    case NetworkWrite::Failed:
        return ExitFailed;
    }
    // Reached only for a result outside the listed cases.
    return ExitFailed;
}

int photosList(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("photos list", &row); chosen != ExitOk)
        return chosen;
    auto photos = createMemAttPic();
    bool listed = false;
    // The table is printed even when listing failed, with whatever rows it holds; listed decides
    // the exit code.
    PhotoCommand(c.station.session, row, [&](TerminalSession &s) { listed = ListPhotos(s, &c.station.tdm, *photos); });
    printPhotos(c, *photos);
    return listed ? ExitOk : ExitFailed;
}

int photosFetch(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("photos fetch", &row); chosen != ExitOk)
        return chosen;
    auto photos = createMemAttPic();
    bool ok = false;
    PhotoCommand(c.station.session, row, [&](TerminalSession &s) {
        // The list must be read on the same link before rows can be chosen. An unmatched filter is
        // reported with a pointer to photos list and leaves ok false.
        if (!ListPhotos(s, &c.station.tdm, *photos))
            return;
        const QList<int> rows = chosenPhotos(c, *photos);
        if (rows.isEmpty()) {
            c.err << "no photo matches; see: velora-cli photos list --terminal " << c.value("terminal") << Qt::endl;
            return;
        }
        ok = FetchPhotos(s, *photos, rows, photoFolder(c));
        // The path of every chosen row is printed after the fetch, whatever its result.
        for (int r : rows)
            c.out << PhotoFilePathOfRow(photoFolder(c), *photos, r) << Qt::endl;
    });
    return ok ? ExitOk : ExitFailed;
}

int photosDelete(const Context &c)
{
    // Either --all or --person is needed, and also --yes, both checked before a terminal is
    // chosen; --time on its own does not pass.
    if (!c.isSet("all") && !c.isSet("person"))
        return c.usage(QStringLiteral("photos delete: --all, or --person P [--time \"yyyy-MM-dd HH:mm:ss\"]"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("photos delete removes photos from the terminal: add --yes"));
    int row = -1;
    if (const int chosen = c.chooseTerminal("photos delete", &row); chosen != ExitOk)
        return chosen;
    auto photos = createMemAttPic();
    bool ok = false;
    PhotoCommand(c.station.session, row, [&](TerminalSession &s) {
        // --all takes precedence over --person and deletes without listing first.
        if (c.isSet("all")) {
            ok = DeleteEveryPhoto(s, *photos);
            return;
        }
        if (!ListPhotos(s, &c.station.tdm, *photos))
            return;
        const QList<int> rows = chosenPhotos(c, *photos);
        if (rows.isEmpty()) {
            c.err << "no photo matches; see: velora-cli photos list --terminal " << c.value("terminal") << Qt::endl;
            return;
        }
        ok = DeleteSelectedPhotos(s, *photos, rows);
    });
    return ok ? ExitOk : ExitFailed;
}

int logsDownload(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("logs download", &row); chosen != ExitOk)
        return chosen;
    // The download is handed the station's database.
    return DownloadLogsCommand(c.station.session, row, c.station.tdm) ? ExitOk : ExitFailed;
}

int logsList(const Context &c)
{
    const QDate today = c.clock.now().date();
    // Without --from and --to the range is the whole current day by the context's clock, 00:00:00
    // to 23:59:59.
    const QDateTime after = c.isSet("from") ? dateTimeOption(c.value("from"), false) : QDateTime(today, QTime(0, 0));
    const QDateTime before = c.isSet("to") ? dateTimeOption(c.value("to"), true) : QDateTime(today, QTime(23, 59, 59));
    if (!after.isValid() || !before.isValid())
        return c.usage(QStringLiteral("logs list: --from and --to take \"yyyy-MM-dd\" or \"yyyy-MM-dd HH:mm:ss\""));
    int row = -1;
    if (const int chosen = c.chooseTerminal("logs list", &row); chosen != ExitOk)
        return chosen;
    // The query is keyed by the row's clientId as a number; a clientId that is not a number gives
    // 0, as QString::toULongLong does.
    const std::uint64_t terminalId = c.station.list.row(row).clientId.toULongLong();
    QSqlQuery q = QueryOperationLogs(c.station.tdm, terminalId, after, before);
    // A query that could not run is explained from its error on err.
    if (!q.isActive()) {
        c.err << c.station.tdm.explain(q.lastError()) << Qt::endl;
        return ExitFailed;
    }
    if (c.isSet("json")) {
        QJsonArray logs;
        while (q.next()) {
            const QString userid = q.value(QStringLiteral("Userid")).toString();
            // JSON times are ISO 8601; the operator number and name go through the same
            // OperatorNumberText and OperatorNameText as the text form.
            logs.append(QJsonObject{
                {QStringLiteral("time"), dateTimeFromDb(q.value(QStringLiteral("CheckTime"))).toString(Qt::ISODate)},
                {QStringLiteral("operator"), jsonNumber(OperatorNumberText(userid))},
                {QStringLiteral("operator_name"), OperatorNameText(userid, q.value(QStringLiteral("Name")).toString())},
                {QStringLiteral("log"), q.value(QStringLiteral("ULog")).toString()}});
        }
        writeJson(c, logs);
        return ExitOk;
    }
    while (q.next()) {
        const QString userid = q.value(QStringLiteral("Userid")).toString();
        c.out << dateTimeFromDb(q.value(QStringLiteral("CheckTime"))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              << '\t' << OperatorNumberText(userid) << '\t'
              << OperatorNameText(userid, q.value(QStringLiteral("Name")).toString()) << '\t'
              << q.value(QStringLiteral("ULog")).toString() << Qt::endl;
    }
    return ExitOk;
}

int messagesList(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("messages list", &row); chosen != ExitOk)
        return chosen;
    auto messages = createMemMessage();
    bool ok = false;
    // Rows read before a failure are still printed; ok decides only the exit code.
    MessageCommand(c.station.session, row, [&](TerminalSession &s) { ok = ReadMessages(s, &c.station.tdm, *messages); });
    for (int r = 0; r < messages->rowCount(); ++r) {
        auto v = [&](const char *field) { return messages->value(r, QString::fromLatin1(field)).toString(); };
        c.out << v("Message_id") << '\t' << v("Message_Flag") << '\t' << v("Ucode") << '\t' << v("Uname") << '\t'
              << v("Message_SDate") << '\t' << v("Message_EDate") << '\t' << v("Message_Text") << Qt::endl;
    }
    return ok ? ExitOk : ExitFailed;
}

int messagesAdd(const Context &c)
{
    // Without --person the message is public, person 0. Up to six digits are allowed, checked
    // before any terminal.
    const QString person = c.isSet("person") ? c.value("person").trimmed() : QStringLiteral("0");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(person).hasMatch())
        return c.usage(QStringLiteral("messages add: --person takes up to 6 digits (0 or none: a public message)"));
    const QDate today = c.clock.now().date();
    // Each date that is not given defaults to today by the context's clock.
    const QDate from = c.isSet("from") ? QDate::fromString(c.value("from"), QStringLiteral("yyyy-MM-dd")) : today;
    const QDate to = c.isSet("to") ? QDate::fromString(c.value("to"), QStringLiteral("yyyy-MM-dd")) : today;
    if (!from.isValid() || !to.isValid())
        return c.usage(QStringLiteral("messages add: --from and --to take yyyy-MM-dd (default: today)"));
    int row = -1;
    if (const int chosen = c.chooseTerminal("messages add", &row); chosen != ExitOk)
        return chosen;
    // Starts as a failure, so it stays one when the callback never runs.
    int result = ExitFailed;
    MessageCommand(c.station.session, row, [&](TerminalSession &s) {
        // The text is checked inside the session because the check takes the connected terminal's
        // model, and CheckMessage is given the database for the person. Each refusal gives the
        // usage code.
        switch (CheckMessage(s.current.model, &c.station.tdm, person, c.value("text"))) {
        case MessageCheck::Incomplete:
            c.err << MessageText(Msg::MessageIncomplete) << " (--text)" << Qt::endl;
            result = ExitUsage;
            return;
        case MessageCheck::TooLong:
            c.err << MessageText(Msg::MessageTooLong) << " (at most 48 bytes on this terminal)" << Qt::endl;
            result = ExitUsage;
            return;
        case MessageCheck::UnknownPerson:
            c.err << MessageText(Msg::PersonNotFound) << Qt::endl;
            result = ExitUsage;
            return;
        case MessageCheck::Ok:
            break;
        }
        result = AddMessage(s, person.toULongLong(), from, to, c.value("text")) ? ExitOk : ExitFailed;
    });
    return result;
}

int messagesDelete(const Context &c)
{
    QList<int> numbers;
    for (const QString &n : c.value("message").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = n.trimmed().toInt(&ok);
        // Numbers must be 0..ShortMessage::Slots - 1. Empty parts are skipped, so "1,,3" gives 1
        // and 3.
        if (!ok || number < 0 || number >= ShortMessage::Slots)
            return c.usage(QStringLiteral("messages delete: --message takes message numbers 0-49, comma-separated"));
        numbers << number;
    }
    // Exactly one of --message and --all is allowed. Both given makes false == false, neither
    // makes true == true, and either way the line is refused.
    if (numbers.isEmpty() == !c.isSet("all"))
        return c.usage(QStringLiteral("messages delete: --message N,... or --all"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("messages delete removes messages from the terminal: add --yes"));
    int row = -1;
    if (const int chosen = c.chooseTerminal("messages delete", &row); chosen != ExitOk)
        return chosen;
    auto messages = createMemMessage();
    bool ok = false;
    MessageCommand(c.station.session, row, [&](TerminalSession &s) {
        if (c.isSet("all")) {
            ok = DeleteAllMessages(s, *messages);
            return;
        }
        // Each number becomes a row holding only its Message_id, and every row is passed on; a
        // repeated number gives two rows.
        for (int n : numbers)
            messages->append({{QStringLiteral("Message_id"), n}});
        QList<int> rows;
        for (int r = 0; r < messages->rowCount(); ++r)
            rows << r;
        ok = DeleteMessages(s, *messages, rows);
    });
    return ok ? ExitOk : ExitFailed;
}

} // namespace velora::cli
