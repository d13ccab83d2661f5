/*
 * Runs the settings, database, password and schedule subcommands of velora-cli against the station
 * held in the Context. Each command checks its arguments first and returns through c.usage on a
 * refusal, ExitFailed when a store or the database fails, and ExitOk otherwise. Base parameters
 * are read and written as one whole BaseParameters value. The connection is changed through
 * ChangeDbConnection, the password through AdminPassword, and the download times through
 * DownloadTimes kept in the station's database. Commands that need the database call
 * c.openDatabase themselves, some only after parsing, so a typo costs no connection.
 */
#include "app/cli/cli_settings.h"

#include "app/cli/cli_context.h"
#include "app/core/download_schedule.h"
#include "store/admin_password.h"
#include "store/base_parameters.h"
#include "store/db/connection_check.h"
#include "store/pg_password_file.h"
#include "text/messages.h"

#include <QFile>
#include <QJsonObject>
#include <QTime>

#include <cstdio>

namespace velora::cli {

namespace {

// Prints every base parameter as KEY=VALUE, one per line, in the order of keyNames; this is the
// same form that settings set accepts.
void printParameters(const Context &c, const BaseParameters &p)
{
    for (const QString &key : BaseParameters::keyNames())
        c.out << key << '=' << p.valueOf(key) << Qt::endl;
}

// The password for a database command, one line on standard input; nothing without --password-stdin.
QString passwordFromStdin(const Context &c)
{
    return c.isSet("password-stdin") ? c.readLine() : QString();
}

// For PostgreSQL an empty host is shown as localhost and a port of 0 or less as 5432, e.g.
// database att, no host, port 0, user att gives "PostgreSQL database att on localhost:5432 as
// att". Any other driver is described as a SQLite file.
QString describe(const DbConnection &db)
{
    if (db.driver == QLatin1String("QPSQL")) {
        const QString user = EffectiveDbUser(db);
        return QStringLiteral("PostgreSQL database %1 on %2:%3 %4")
            .arg(db.database, db.host.isEmpty() ? QStringLiteral("localhost") : db.host,
                 QString::number(db.port > 0 ? db.port : 5432),
                 user.isEmpty() ? QStringLiteral("without a user name (give one with --user)")
                                : QStringLiteral("as %1").arg(user));
    }
    return QStringLiteral("SQLite file %1").arg(db.database);
}

} // namespace

int settingsShow(const Context &c)
{
    // With --json the output is one object: the settings file path under "file", and each base
    // parameter under its own key, passed through jsonNumber.
    if (c.isSet("json")) {
        const BaseParameters p = BaseParameters::of(c.station.settings);
        QJsonObject object{{QStringLiteral("file"), c.station.appDir.settingsFile()}};
        for (const QString &key : BaseParameters::keyNames())
            object.insert(key, jsonNumber(p.valueOf(key)));
        writeJson(c, object);
        return ExitOk;
    }
    c.out << "# " << c.station.appDir.settingsFile() << Qt::endl;
    printParameters(c, BaseParameters::of(c.station.settings));
    return ExitOk;
}

int settingsSet(const Context &c)
{
    // mid(2) drops the two command words, settings and set, and leaves only the KEY=VALUE pairs.
    const QStringList pairs = c.options.positionalArguments().mid(2);
    if (pairs.isEmpty())
        return c.usage(QStringLiteral("say what to set, e.g. velora-cli settings set NET_RespTimeout=8 NETPort=5010; "
                                      "the base parameters are %1")
                           .arg(BaseParameters::keyNames().join(QStringLiteral(", "))));
    // Starts from the current parameters, so keys that are not named keep their values. Every pair
    // is checked before anything is written, so one bad pair leaves the settings untouched.
    BaseParameters wanted = BaseParameters::of(c.station.settings);
    // The time-outs take the nearest allowed value, as the dialog's fields do;
    // said, so that 99 seconds typed does not pass for 99 seconds kept.
    QStringList adjusted;
    for (const QString &pair : pairs) {
        const int eq = int(pair.indexOf(QLatin1Char('=')));
        // eq <= 0 refuses both a missing '=' (index -1) and an empty key such as "=5" (index 0).
        // Everything after the first '=' is the value.
        if (eq <= 0)
            return c.usage(QStringLiteral("%1: write KEY=VALUE, e.g. AutoDelRec=1").arg(pair));
        QString error;
        const QString key = pair.left(eq).trimmed();
        const QString value = pair.mid(eq + 1).trimmed();
        // The refusal text comes from BaseParameters itself; a value it accepts may be kept other
        // than typed, which is checked below.
        if (!wanted.set(key, value, &error))
            return c.usage(error);
        const bool timeout = key.compare(QLatin1String("COM_RespTimeout"), Qt::CaseInsensitive) == 0 ||
                             key.compare(QLatin1String("NET_RespTimeout"), Qt::CaseInsensitive) == 0;
        // A changed value is found by comparing the typed number with the one kept. E.g.
        // NET_RespTimeout=99 kept as 20 reports "NET_RespTimeout 99 → 20 (1 to 20 seconds)". An
        // empty value is never reported.
        if (timeout && !value.isEmpty() && value.toLongLong() != wanted.valueOf(key).toLongLong())
            adjusted << QStringLiteral("%1 %2 \u2192 %3 (%4)")
                            .arg(key, value, wanted.valueOf(key),
                                 key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? QStringLiteral("1 to 10 seconds")
                                                                                           : QStringLiteral("1 to 20 seconds"));
    }
    QString error;
    // The whole set is applied at once; on failure neither the adjusted list nor the listing is
    // printed.
    if (!c.station.applyBaseParameters(wanted, nullptr, &error)) {
        c.err << "the base parameters could not be written: " << error << Qt::endl;
        return ExitFailed;
    }
    c.tellNotices();
    if (!adjusted.isEmpty())
        c.err << "out of range, kept as the nearest allowed value:" << Qt::endl << adjusted.join(QLatin1Char('\n')) << Qt::endl;
    // The listing is read back from the station's settings after applying, so it shows the values
    // kept, not the values typed.
    printParameters(c, BaseParameters::of(c.station.settings));
    c.err << "A running velora-station takes them at its next start." << Qt::endl;
    return ExitOk;
}

int databaseShow(const Context &c)
{
    // Both the raw DBConnection string and the driver, database and, for PostgreSQL, host, port
    // and user parsed from it against the station folder are printed.
    const DbConnection db = c.station.settings.dbConnection(c.station.appDir);
    c.out << "DBConnection=" << c.station.settings.DBConnection << Qt::endl;
    c.out << "driver=" << db.driver << Qt::endl << "database=" << db.database << Qt::endl;
    if (db.driver == QLatin1String("QPSQL")) {
        c.out << "host=" << db.host << Qt::endl << "port=" << (db.port > 0 ? QString::number(db.port) : QString()) << Qt::endl
              << "user=" << EffectiveDbUser(db) << Qt::endl;
        // Only PostgreSQL gets a password line. It tells whether the password file has an entry
        // for this host, port, database and effective user, and where that file is, never the
        // password itself.
        const PgPassFile file;
        c.out << "password="
              << (file.hasPasswordFor(db.host, db.port, db.database, EffectiveDbUser(db))
                      ? QStringLiteral("in %1").arg(file.path())
                      : QStringLiteral("none in %1 (PGPASSWORD, or the server's trust of this user)").arg(file.path()))
              << Qt::endl;
    }
    return ExitOk;
}

int databaseTest(const Context &c)
{
    const DbConnection db = c.station.settings.dbConnection(c.station.appDir);
    QString error;
    // Without --password-stdin the password handed to the check is an empty string.
    if (!CheckDbConnection(db, passwordFromStdin(c), &error)) {
        c.err << "the database does not answer: " << error
              << "; velora-cli database set chooses another one (velora-cli --help)" << Qt::endl;
        return ExitFailed;
    }
    c.out << "the database works: " << describe(db) << Qt::endl;
    return ExitOk;
}

int databaseSet(const Context &c)
{
    // The name is lowercased, so SQLite, QPSQL or Postgres in any letter case are accepted. An
    // absent --driver gives an empty name and is refused.
    const QString driverName = c.value("driver").toLower();
    DbConnection wanted;
    if (driverName == QLatin1String("sqlite") || driverName == QLatin1String("qsqlite")) {
        wanted.driver = QStringLiteral("QSQLITE");
    } else if (driverName == QLatin1String("postgresql") || driverName == QLatin1String("postgres") ||
               driverName == QLatin1String("qpsql")) {
        wanted.driver = QStringLiteral("QPSQL");
    } else {
        return c.usage(QStringLiteral("--driver: sqlite or postgresql, e.g. velora-cli database set --driver sqlite "
                                      "--database velora.sqlite3"));
    }
    // A --database of only spaces counts as missing.
    if (!c.isSet("database") || c.value("database").trimmed().isEmpty())
        return c.usage(wanted.driver == QLatin1String("QSQLITE")
                           ? QStringLiteral("--database: the SQLite file (a name alone lies in the station folder)")
                           : QStringLiteral("--database: the name of the PostgreSQL database"));
    if (wanted.driver == QLatin1String("QSQLITE")) {
        // PostgreSQL-only options given with SQLite are refused rather than ignored.
        if (c.isSet("host") || c.isSet("port") || c.isSet("user") || c.isSet("password-stdin"))
            return c.usage(QStringLiteral("--host, --port, --user and --password-stdin belong to --driver postgresql"));
        // Parsed as the station reads it: a name alone lies in the station folder.
        wanted = DbConnection::parse(QStringLiteral("Driver=QSQLITE;Database=") + c.value("database").trimmed(),
                                     c.station.appDir.path());
    } else {
        // Host and user may stay empty; describe then shows localhost and asks for a user name.
        wanted.database = c.value("database").trimmed();
        wanted.host = c.value("host").trimmed();
        wanted.user = c.value("user").trimmed();
        // A --port that is given must parse as a whole number from 1 to 65535, so "0" or "abc" is
        // refused.
        if (c.isSet("port")) {
            bool ok = false;
            wanted.port = c.value("port").toInt(&ok);
            if (!ok || wanted.port < 1 || wanted.port > 65535)
                return c.usage(QStringLiteral("--port: the server's port, 1 to 65535 (PostgreSQL's own is 5432)"));
        }
    }
    QString error;
    // Unchanged and Saved both end in ExitOk, but only Saved prints the new DBConnection string.
    // Failed reports the error text.
    switch (ChangeDbConnection(c.station.settings, c.station.appDir, wanted, passwordFromStdin(c), &error)) {
    case DbChange::Unchanged:
        c.out << "the station already uses " << describe(wanted) << Qt::endl;
        return ExitOk;
    case DbChange::Failed:
        c.err << "the database was not changed: " << error << Qt::endl;
        return ExitFailed;
    case DbChange::Saved:
        break;
    }
    c.out << "DBConnection=" << c.station.settings.DBConnection << Qt::endl;
    c.err << "The station uses " << describe(wanted)
          << " from now on; a running velora-station must be started again to use it." << Qt::endl;
    return ExitOk;
}

int passwordSet(const Context &c)
{
    // Three lines, each possibly empty; an input that ends before the third
    // (a here-document cut short, an empty pipe) changes nothing: read as
    // empty lines, it would switch the login off.
    QStringList lines;
    // readLine sets ended when input runs out, and i counts the lines already read. So a missing
    // repetition is reported as "ended after 2 of 3 lines".
    for (int i = 0; i < 3; ++i) {
        bool ended = false;
        lines << c.readLine(&ended);
        if (ended)
            return c.usage(QStringLiteral("standard input ended after %1 of 3 lines; nothing was changed. Give the old "
                                          "password (an empty line when none is set), the new one and the new one "
                                          "again, one per line, e.g. printf '%s\\n' \"$OLD\" \"$NEW\" \"$NEW\" | "
                                          "velora-cli password set")
                               .arg(i));
    }
    Settings &settings = c.station.settings;
    // The three legacy settings are narrowed to 16 bits and passed to verify together with the
    // stored AdminPwd.
    const AdminPassword::LegacyScrambler legacy{static_cast<quint16>(settings.LegacyPwdKey),
                                                static_cast<quint16>(settings.LegacyPwdMul),
                                                static_cast<quint16>(settings.LegacyPwdAdd)};
    // The old password is checked before the new pair is compared, so a wrong old password is
    // reported even when the new lines also differ.
    if (!AdminPassword::verify(settings.AdminPwd, lines[0], legacy)) {
        c.err << "the old password is not right; give the old one (an empty line when none is set), the new one and "
                 "the new one again, one per line on standard input"
              << Qt::endl;
        return ExitFailed;
    }
    if (lines[1] != lines[2])
        return c.usage(QStringLiteral("the new password and its repetition differ"));
    // The length limit counts QString characters and is checked only after the two new lines
    // match.
    if (lines[1].size() > AdminPassword::MaxLength)
        return c.usage(QStringLiteral("the new password is longer than %1 characters").arg(AdminPassword::MaxLength));
    QString stored;
    if (!AdminPassword::hashInto(lines[1], &stored)) {
        c.err << "the password could not be hashed; nothing was changed" << Qt::endl;
        return ExitFailed;
    }
    // Only the AdminPwd key is handed to save, so this command asks for no other setting to be
    // written.
    settings.AdminPwd = stored;
    QString error;
    if (!settings.save(c.station.appDir, {Settings::Key::AdminPwd}, &error)) {
        c.err << "the password could not be written: " << error << Qt::endl;
        return ExitFailed;
    }
    // An empty new password passes every check above and is hashed like any other; the message
    // then says the window starts without a login.
    c.out << (lines[1].isEmpty() ? "no administrator password: the window starts without a login"
                                 : "the administrator password was changed")
          << Qt::endl;
    return ExitOk;
}

int scheduleShow(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    // enabled is printed as 0 or 1, and the times as their stored text.
    const DownloadTimes times = DownloadTimes::load(c.station.tdm);
    c.out << "IsAutoDownRec=" << int(times.enabled) << Qt::endl << "DownRecTime=" << times.text << Qt::endl;
    return ExitOk;
}

int scheduleSet(const Context &c)
{
    const QStringList words = c.options.positionalArguments().mid(2);
    if (words.isEmpty())
        return c.usage(QStringLiteral("say when: velora-cli schedule set 08:30 12:00 (at most %1 times), or "
                                      "velora-cli schedule set off")
                           .arg(DownloadTimes::MaxEntries));
    DownloadTimes times;
    // "off" must be the only word. It loads the stored times and clears just enabled, so the list
    // of times is stored again unchanged.
    if (words == QStringList{QStringLiteral("off")}) {
        if (!c.openDatabase())
            return ExitFailed;
        times = DownloadTimes::load(c.station.tdm);
        times.enabled = false;
    } else {
        // The count is checked before any word is parsed.
        if (words.size() > DownloadTimes::MaxEntries)
            return c.usage(MessageText(Msg::AtMostFiveTimes));
        QStringList entries;
        for (const QString &word : words) {
            // "H:mm" accepts one or two hour digits, and each time is rewritten as HH:mm before
            // the duplicate check. So 8:30 and 08:30 count as the same time and are refused.
            const QTime time = QTime::fromString(word, QStringLiteral("H:mm"));
            if (!time.isValid())
                return c.usage(QStringLiteral("%1 is no time of day; write HH:MM, e.g. 08:30").arg(word));
            const QString entry = time.toString(QStringLiteral("HH:mm"));
            if (entries.contains(entry))
                return c.usage(MessageText(Msg::TimeExists) + QStringLiteral(" ") + entry);
            entries << entry;
        }
        times.enabled = true;
        // The times are stored joined by ';', e.g. 08:30;12:00.
        times.text = entries.join(QLatin1Char(';'));
        // The database is opened only after every word has parsed.
        if (!c.openDatabase())
            return ExitFailed;
    }
    // The error text is taken from the last error of the station's database connection.
    if (!times.save(c.station.tdm)) {
        c.err << "the download times could not be stored: " << c.station.tdm.database().lastError().text() << Qt::endl;
        return ExitFailed;
    }
    c.out << "IsAutoDownRec=" << int(times.enabled) << Qt::endl << "DownRecTime=" << times.text << Qt::endl;
    c.err << "A running velora-station on this database takes these times at once; velora-cli serve after its next start."
          << Qt::endl;
    return ExitOk;
}

} // namespace velora::cli
