/*
 * Checks a database connection before the station takes it, and writes the chosen one into the
 * settings. CheckDbConnection turns away other drivers, missing drivers and empty names. For a
 * SQLite file that does not exist yet it checks only the folder. Otherwise it hands the connection
 * to tryOpen, which opens it under a name of its own, runs a probe query and removes it again.
 * ChangeDbConnection calls CheckDbConnection first, then keeps a PostgreSQL password in the
 * password file, and only then writes DBConnection. If saving fails it puts the old value back.
 */
#include "store/db/connection_check.h"

#include "store/app_dir.h"
#include "store/pg_password_file.h"
#include "store/settings.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace velora {

namespace {
// A try that takes longer than this is a server that does not answer.
constexpr int kConnectTimeoutSeconds = 5;

QString nextConnectionName()
{
    // The counter is shared by all calls and is incremented atomically. Two checks running at once
    // therefore get different names, such as velora-connection-check-0 and
    // velora-connection-check-1, and never replace each other's connection in Qt's connection
    // registry.
    static QAtomicInt counter;
    return QStringLiteral("velora-connection-check-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool tryOpen(const DbConnection &c, const QString &password, QString *error)
{
    const QString name = nextConnectionName();
    bool ok = false;
    QString why;
    {
        // The QSqlDatabase lives in an inner scope so that every handle to it is gone before
        // removeDatabase runs, which Qt expects when a connection name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(c.driver, name);
        db.setDatabaseName(c.database);
        if (c.driver == QLatin1String("QSQLITE")) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        } else {
            db.setHostName(c.host);
            if (c.port > 0)
                db.setPort(c.port);
            db.setUserName(c.user);
            if (!password.isEmpty())
                db.setPassword(password);
            QStringList options;
            bool timeoutGiven = false;
            for (auto it = c.options.cbegin(); it != c.options.cend(); ++it) {
                options << it.key() + QLatin1Char('=') + it.value();
                // A connect_timeout that the connection already names wins, matched without regard
                // to case. For example, CONNECT_TIMEOUT=10 keeps the default of 5 seconds out.
                timeoutGiven = timeoutGiven || it.key().compare(QLatin1String("connect_timeout"), Qt::CaseInsensitive) == 0;
            }
            if (!timeoutGiven)
                options << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
            // The QPSQL driver takes its options joined by semicolons, for example
            // sslmode=require;connect_timeout=5.
            db.setConnectOptions(options.join(QLatin1Char(';')));
        }
        if (!db.open()) {
            why = db.lastError().text().trimmed();
        } else {
            QSqlQuery probe(db);
            // Opening alone is not enough; the probe must succeed as well. SQLite opens files
            // lazily, so counting the rows of sqlite_master is what fails on a file that is not a
            // database.
            const QString sql = c.driver == QLatin1String("QSQLITE") ? QStringLiteral("SELECT count(*) FROM sqlite_master")
                                                                       : QStringLiteral("SELECT 1");
            ok = probe.exec(sql);
            if (!ok)
                why = probe.lastError().text().trimmed();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok && error)
        *error = why.isEmpty() ? QStringLiteral("the database cannot be opened") : why;
    return ok;
}

} // namespace

QString EffectiveDbUser(const DbConnection &connection)
{
    // Falls back to PGUSER, then to USER. If both are unset the result is an empty string.
    if (!connection.user.isEmpty())
        return connection.user;
    const QString pgUser = qEnvironmentVariable("PGUSER");
    return pgUser.isEmpty() ? qEnvironmentVariable("USER") : pgUser;
}

bool CheckDbConnection(const DbConnection &c, const QString &password, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Only SQLite and PostgreSQL pass. Any other driver name is refused before the other checks,
    // even when Qt has it installed.
    if (c.driver != QLatin1String("QSQLITE") && c.driver != QLatin1String("QPSQL"))
        return fail(QStringLiteral("unsupported database driver \"%1\"; use SQLite (QSQLITE) or PostgreSQL (QPSQL)").arg(c.driver));
    if (!QSqlDatabase::isDriverAvailable(c.driver))
        return fail(QStringLiteral("the Qt SQL driver %1 is not installed (bash scripts/install-deps.sh installs it)").arg(c.driver));
    if (c.database.trimmed().isEmpty())
        return fail(c.driver == QLatin1String("QSQLITE") ? QStringLiteral("no database file given")
                                                        : QStringLiteral("no database name given"));
    if (c.driver == QLatin1String("QSQLITE")) {
        const QFileInfo file(c.database);
        // A missing file is never opened, because opening would create it. Its folder must exist
        // and be writable, and then the check returns true without touching the disk.
        if (!file.exists()) {
            const QFileInfo folder(file.absolutePath());
            if (!folder.isDir())
                return fail(QStringLiteral("the folder %1 does not exist").arg(folder.absoluteFilePath()));
            if (!folder.isWritable())
                return fail(QStringLiteral("the folder %1 cannot be written, so the database cannot be created there")
                                .arg(folder.absoluteFilePath()));
            return true;  // created, with its tables, when the station opens it
        }
        // A path that names a folder is refused with its own reason before any open is tried.
        if (file.isDir())
            return fail(QStringLiteral("%1 is a folder, not a database file").arg(c.database));
        QString why;
        if (!tryOpen(c, password, &why))
            return fail(QStringLiteral("%1 is no SQLite database the station can read: %2").arg(c.database, why));
        return true;
    }
    QString why;
    // The message names the host (or "the local server" when none is given) and the user the
    // client logs in as, for example "PostgreSQL database att on the local server as postgres: …".
    if (!tryOpen(c, password, &why))
        return fail(QStringLiteral("PostgreSQL database %1 on %2 as %3: %4")
                        .arg(c.database, c.host.isEmpty() ? QStringLiteral("the local server") : c.host, EffectiveDbUser(c), why));
    return true;
}

DbChange ChangeDbConnection(Settings &settings, const AppDir &appDir, const DbConnection &wanted,
                            const QString &password, QString *error)
{
    const QString text = wanted.toString();
    // The same connection text with no password means there is nothing to do. A new password for
    // the same connection still goes through the check, so it is tried before it is kept.
    if (text == settings.dbConnection(appDir).toString() && password.isEmpty())
        return DbChange::Unchanged;
    if (!CheckDbConnection(wanted, password, error))
        return DbChange::Failed;
    if (wanted.driver == QLatin1String("QPSQL") && !password.isEmpty()) {
        QString why;
        // The password is stored under the user the client will really log in as, so an entry for
        // a connection that names no user matches the PGUSER or USER fallback.
        if (!PgPassFile().store(wanted.host, wanted.port, wanted.database, EffectiveDbUser(wanted), password, &why)) {
            if (error)
                *error = QStringLiteral("the password cannot be kept in the PostgreSQL password file %1").arg(why);
            return DbChange::Failed;
        }
    }
    // A database file in the station folder is named without the folder, so the folder can move.
    DbConnection stored = wanted;
    // With the station folder /opt/station, the path /opt/station/att.db is stored as att.db. A
    // file in any other folder keeps its full path.
    if (stored.driver == QLatin1String("QSQLITE") &&
        QFileInfo(stored.database).absolutePath() == QDir(appDir.path()).absolutePath())
        stored.database = QFileInfo(stored.database).fileName();
    // The old text is kept so that a failed save leaves the settings in memory unchanged.
    const QString before = settings.DBConnection;
    settings.DBConnection = stored.toString();
    if (!settings.save(appDir, {Settings::Key::DBConnection}, error)) {
        settings.DBConnection = before;
        return DbChange::Failed;
    }
    return DbChange::Saved;
}

} // namespace velora
