// The database command's connection test and the change it makes: a connection
// is taken only when it works, and a password never reaches the settings file.

#include "common/ini_file.h"
#include "store/app_dir.h"
#include "store/db/connection_check.h"
#include "store/db/tdm.h"
#include "store/pg_password_file.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velora;

namespace {

DbConnection sqlite(const QString &path)
{
    // Only the driver and database are set.
    DbConnection c;
    c.driver = QStringLiteral("QSQLITE");
    c.database = path;
    return c;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failing QVERIFY here returns from this helper only; the test is still marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The password of the test server's role, from the password file the server's script wrote.
QString testServerPassword(const DbConnection &c)
{
    QFile file(PgPassFile::defaultPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QStringList f = line.split(':');
        if (f.size() == 5 && f[0] == c.host && f[1] == QString::number(c.port) && f[2] == c.database && f[3] == c.user)
            return f[4];
    }
    // Empty when the file cannot be read or no line matches; the caller then skips the test.
    return {};
}

} // namespace

class TestConnectionCheck : public QObject {
    Q_OBJECT
private slots:
    void sqliteCases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("works");
        QTest::newRow("a database") << "database" << true;
        QTest::newRow("a file still to be created") << "new" << true;
        QTest::newRow("a text file") << "junk" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("in a missing folder") << "missing" << false;
        QTest::newRow("no file named") << "empty" << false;
    }
    void sqliteCases()
    {
        QFETCH(QString, kind);
        QFETCH(bool, works);
        QTemporaryDir dir;
        // Each row's kind names the file, and some kinds replace the path below.
        QString path = dir.filePath(kind + ".sqlite3");
        if (kind == "database") {
            TDM tdm;
            // Opening through TDM creates a real SQLite file at the path.
            QVERIFY(tdm.open(sqlite(path)));
            tdm.close();
        } else if (kind == "junk") {
            // The text repeated 20 times makes a file of about 1380 bytes.
            writeFile(path, QByteArray("this is no database, only some text that is long enough to be read\n").repeated(20));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(kind));
            // The path points at the folder itself.
            path = dir.filePath(kind);
        } else if (kind == "missing") {
            path = dir.filePath("nowhere/velora.sqlite3");
        } else if (kind == "empty") {
            path.clear();
        }
        QString error;
        QCOMPARE(CheckDbConnection(sqlite(path), QString(), &error), works);
        // The error is empty exactly when the check succeeds.
        QCOMPARE(error.isEmpty(), works);
        // Trying never creates the file.
        if (kind == "new")
            QVERIFY(!QFile::exists(path));
    }

    void unknownDriver()
    {
        DbConnection c = sqlite("x");
        c.driver = "QODBC";
        QString error;
        QVERIFY(!CheckDbConnection(c, QString(), &error));
        // The error names the driver that was asked for.
        QVERIFY(error.contains("QODBC"));
    }

    // Only a connection that works is written; one in the station folder without its folder.
    void changeOnSqlite()
    {
        QTemporaryDir dir;
        const AppDir appDir(dir.path());
        Settings settings;
        QString error;
        // Asking for the connection already in use changes nothing.
        QCOMPARE(ChangeDbConnection(settings, appDir, settings.dbConnection(appDir), QString(), &error), DbChange::Unchanged);

        writeFile(dir.filePath("junk.db"), QByteArray(4096, 'x'));
        QCOMPARE(ChangeDbConnection(settings, appDir, sqlite(dir.filePath("junk.db")), QString(), &error), DbChange::Failed);
        QVERIFY(!error.isEmpty());
        // A failed check leaves both the settings object and the settings file untouched.
        QVERIFY(settings.DBConnection.isEmpty());
        QVERIFY(!IniFile(appDir.settingsFile()).value("SYSCONTROL", "DBConnection").has_value());

        QCOMPARE(ChangeDbConnection(settings, appDir, sqlite(dir.filePath("other.sqlite3")), QString(), &error), DbChange::Saved);
        // A file inside the station folder is written relative to it, and loading the settings
        // turns it back into the full path.
        QCOMPARE(settings.DBConnection, QStringLiteral("Driver=QSQLITE;Database=other.sqlite3"));
        QCOMPARE(IniFile(appDir.settingsFile()).value("SYSCONTROL", "DBConnection", ""), settings.DBConnection);
        QCOMPARE(Settings::load(appDir).dbConnection(appDir).database, dir.filePath("other.sqlite3"));

        QTemporaryDir elsewhere;
        QCOMPARE(ChangeDbConnection(settings, appDir, sqlite(elsewhere.filePath("far.sqlite3")), QString(), &error), DbChange::Saved);
        // A file outside the station folder keeps its full path.
        QCOMPARE(settings.DBConnection, QStringLiteral("Driver=QSQLITE;Database=") + elsewhere.filePath("far.sqlite3"));
    }

    // PostgreSQL: a wrong password is refused; the right one is kept in the
    // password file (mode 0600), never in ZADeriz.dat, and the station then
    // connects with it.
    void changeOnPostgres()
    {
        const QString server = qEnvironmentVariable("VELORA_TEST_PG");
        if (server.isEmpty())
            QSKIP("VELORA_TEST_PG names no PostgreSQL server");
        if (!QSqlDatabase::isDriverAvailable("QPSQL"))
            QSKIP("no QPSQL driver");
        QTemporaryDir dir;
        const AppDir appDir(dir.path());
        const DbConnection wanted = DbConnection::parse(server, dir.path());
        const QString password = testServerPassword(wanted);
        if (password.isEmpty())
            QSKIP("the test server's password is not in the password file");
        const QByteArray before = qgetenv("PGPASSFILE");
        const QString privateFile = dir.filePath("pgpass");
        // PGPASSFILE points at a file in the temporary folder, so the test writes only that file.
        // It is restored before any QCOMPARE, because a failing compare returns at once.
        qputenv("PGPASSFILE", QFile::encodeName(privateFile));
        Settings settings;
        QString error;
        // The wrong password is the right one plus "x", and it is tried first.
        const DbChange wrong = ChangeDbConnection(settings, appDir, wanted, password + "x", &error);
        const DbChange right = ChangeDbConnection(settings, appDir, wanted, password, &error);
        TDM tdm;
        QString openError;
        // Settings are loaded again from disk, so the TDM connects with what was saved.
        const bool opened = tdm.open(Settings::load(appDir).dbConnection(appDir), &openError);
        tdm.close();
        qputenv("PGPASSFILE", before);
        QCOMPARE(wrong, DbChange::Failed);
        QCOMPARE(right, DbChange::Saved);
        QVERIFY2(opened, qPrintable(openError));
        QFile settingsFile(appDir.settingsFile());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        // The password's bytes must not appear anywhere in the settings file.
        QVERIFY(!settingsFile.readAll().contains(password.toUtf8()));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(privateFile).constData(), &info), 0);
        // Only the owner may read or write the password file.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QVERIFY(PgPassFile(privateFile).hasPasswordFor(wanted.host, wanted.port, wanted.database, wanted.user));
    }
};

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "test_connection_check.moc"
