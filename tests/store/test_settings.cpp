/*
 * Exercises the settings layer. IniFile reads and rewrites the station's INI-style file.
 * Settings::load turns that file into typed fields with defaults, clamps and a list of problems,
 * and AppDir decides which folder holds the file and its subfolders. It also covers DbConnection
 * parsing, scrubbing of database passwords out of the file on load, serial port mapping and the
 * proposed save folder. Most slots write bytes with writeFile into a fresh QTemporaryDir, load
 * them and compare fields or the file's bytes. Two slots change environment variables and put them
 * back at the end.
 */
#include "common/code_page.h"
#include "store/app_dir.h"
#include "store/db_connection.h"
#include "common/ini_file.h"
#include "store/save_folder.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {
// QVERIFY in a void helper only returns from the helper, so a failed open records the failure
// while the calling slot keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
// Returns empty bytes when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutAFile()
    {
        QTemporaryDir dir;
        // The file is never created, so every value comes from the defaults.
        const Settings s = Settings::load(IniFile(dir.filePath("ZADeriz.dat")));
        QCOMPARE(s.Style, QStringLiteral("Blue"));
        QCOMPARE(s.Language, QStringLiteral("Chinese"));
        QCOMPARE(s.NETPort, 5010);
        QCOMPARE(s.COM_RespTimeout, 2);
        QCOMPARE(s.NET_RespTimeout, 5);
        QCOMPARE(s.DelayTime, 200);
        QVERIFY(s.AdminPwd.isEmpty());
        QVERIFY(s.serialPorts.mapped().isEmpty());
    }

    void timeoutsAreClamped_data()
    {
        QTest::addColumn<QString>("com");
        QTest::addColumn<QString>("net");
        QTest::addColumn<int>("comSecs");
        QTest::addColumn<int>("netSecs");
        QTest::newRow("zero") << "0" << "0" << 1 << 1;
        // On load, a COM time-out of 50 is kept while the NET one is capped at 20; a negative NET
        // value also becomes 20, not 1.
        QTest::newRow("large") << "50" << "99" << 50 << 20;
        QTest::newRow("negative") << "3" << "-3" << 3 << 20;
        QTest::newRow("upper bound") << "10" << "20" << 10 << 20;
        // Text that is not a number, or is empty, falls back to the defaults 2 and 5.
        QTest::newRow("not numbers") << "two" << "" << 2 << 5;
    }

    void timeoutsAreClamped()
    {
        QFETCH(QString, com);
        QFETCH(QString, net);
        QFETCH(int, comSecs);
        QFETCH(int, netSecs);
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, QStringLiteral("[SYSCONTROL]\r\nCOM_RespTimeout=%1\r\nNET_RespTimeout=%2\r\n").arg(com, net).toUtf8());
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.COM_RespTimeout, comSecs);
        QCOMPARE(s.NET_RespTimeout, netSecs);
        // linkTimeouts() passes on the same clamped NET value.
        QCOMPARE(s.linkTimeouts().netRespTimeoutSec, netSecs);
    }

    void namesAreCaseInsensitiveAndWritesKeepTheRest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        // The section name is in a different case and the key has spaces around '='; both still
        // match.
        writeFile(path, "; station settings\r\n[sysControl]\r\nnetport = 6000\r\nDelayTime=50\r\n\r\n[System]\r\nStyle=Black\r\n");
        IniFile ini(path);
        QCOMPARE(ini.intValue("SYSCONTROL", "NETPort", 5010), 6000);
        // Setting an existing key rewrites its line in place, in the new spelling and without the
        // spaces.
        QVERIFY(ini.setValue("SYSCONTROL", "NETPORT", "7000"));
        // A new key goes at the end of its section, before the blank line, and a new section goes
        // at the end of the file after a blank line. The comment and the CRLF line ends stay as
        // they were.
        QVERIFY(ini.setValue("SYSCONTROL", "AutoDelRec", "1"));
        QVERIFY(ini.setValue("Other", "Key", "v"));
        QCOMPARE(readFile(path), QByteArray("; station settings\r\n[sysControl]\r\nNETPORT=7000\r\nDelayTime=50\r\n"
                                            "AutoDelRec=1\r\n\r\n[System]\r\nStyle=Black\r\n\r\n[Other]\r\nKey=v\r\n"));
        // Loading from the same IniFile object after the writes sees the new values.
        const Settings s = Settings::load(ini);
        QCOMPARE(s.NETPort, 7000);
        QCOMPARE(s.DelayTime, 50);
        QVERIFY(s.AutoDelRec);
        QCOMPARE(s.Style, QStringLiteral("Black"));
    }

    void firstWriteCreatesTheFile()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath("new.dat"));
        // The first write creates the file, and a read then finds the key whatever the case of
        // section and key.
        QVERIFY(ini.setValue("System", "DeviceType", "3"));
        QCOMPARE(ini.intValue("system", "devicetype", 0), 3);
        IniFile nowhere(dir.filePath("missing/dir/new.dat"));
        // A file whose folder does not exist is not created; setValue returns false.
        QVERIFY(!nowhere.setValue("System", "DeviceType", "3"));
    }

    void utf16FileWithBom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        // Little-endian UTF-16 with a byte-order mark is read as text.
        writeFile(path, QByteArray("\xFF\xFE") + QByteArray(toUtf16(QStringLiteral("[SYSCONTROL]\r\nLanguage=中文\r\n"))));
        QCOMPARE(IniFile(path).value("SYSCONTROL", "Language", QString()), QStringLiteral("中文"));
    }

    void serialPortMapping()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        // Keys match without regard to case and spaces around '=' are trimmed. COMx and the empty
        // COM4 are ignored, leaving two mappings.
        writeFile(path, "[SerialPorts]\ncom3=/dev/ttyUSB0\nCOM12 = /dev/ttyACM1\nCOMx=/dev/null\nCOM4=\n");
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.serialPorts.mapped().size(), 2);
        const QStringList system{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
        QCOMPARE(s.serialPorts.pathFor(3, system), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(s.serialPorts.pathFor(12, system), QStringLiteral("/dev/ttyACM1"));
        // Unmapped numbers 1 to 8 become /dev/ttyS(n-1), even when absent from the list. From 9
        // on, they take the system devices that are neither ttyS nor already mapped, in list
        // order: 9 is /dev/ttyACM0, and 10 is /dev/ttyUSB1 because /dev/ttyUSB0 belongs to COM3.
        // 11 has nothing left, and 0 is no port.
        QCOMPARE(s.serialPorts.pathFor(1, system), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(s.serialPorts.pathFor(8, system), QStringLiteral("/dev/ttyS7"));
        QCOMPARE(s.serialPorts.pathFor(9, system), QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(s.serialPorts.pathFor(10, system), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(s.serialPorts.pathFor(11, system), QString());
        QCOMPARE(s.serialPorts.pathFor(0, system), QString());

        QStringList order;
        // The system devices come in their own order with the number each is reached by, followed
        // by mapped paths that are not in the system list.
        for (const auto &p : s.serialPorts.probeOrder(system))
            order << QStringLiteral("%1=%2").arg(p.number).arg(p.path);
        QCOMPARE(order, (QStringList{"1=/dev/ttyS0", "9=/dev/ttyACM0", "3=/dev/ttyUSB0", "10=/dev/ttyUSB1",
                                     "12=/dev/ttyACM1"}));
    }

    void legacyCodePageFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        // "中文" in GBK, as an older station wrote it.
        writeFile(path, QByteArray("[SYSCONTROL]\r\nLanguage=\xD6\xD0\xCE\xC4\r\nNETPort=5011\r\n"));
        IniFile ini(path);
        // The value comes back as the Unicode text, not as raw bytes.
        QCOMPARE(Settings::load(ini).Language, QStringLiteral("中文"));
        // A write keeps every other key and turns the file into UTF-8.
        QVERIFY(ini.setValue("SYSCONTROL", "DelayTime", "100"));
        QCOMPARE(readFile(path), QStringLiteral("[SYSCONTROL]\r\nLanguage=中文\r\nNETPort=5011\r\nDelayTime=100\r\n").toUtf8());
    }

    void appDirFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Without --app-dir, the program folder passed in is used, with a trailing slash added.
        QTest::newRow("program folder") << QStringList{"velora-cli", "probe"} << "/opt/velora/";
        QTest::newRow("separate value") << QStringList{"velora-cli", "--app-dir", "/srv/station", "probe"} << "/srv/station/";
        // Both --app-dir forms are accepted, and in each row path() ends with a slash.
        QTest::newRow("joined value") << QStringList{"velora-cli", "--app-dir=/srv/st2/"} << "/srv/st2/";
    }

    void appDirFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(AppDir::fromArguments(arguments, "/opt/velora").path(), expected);
    }

    // Without --app-dir, the desktop program and velora-cli both take the user's
    // folder in the XDG data home, never the program's folder.
    void appDirDefaultsToTheDataHome()
    {
        QTemporaryDir home;
        // The previous XDG_DATA_HOME is kept so it can be put back at the end.
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        // With only program arguments, the folder is velora-station under XDG_DATA_HOME.
        QCOMPARE(AppDir::fromArguments({"velora-cli", "terminal", "list"}).path(), home.path() + "/velora-station/");
        QCOMPARE(AppDir::fromArguments({"velora-cli", "--app-dir", "/srv/station"}).path(), QStringLiteral("/srv/station/"));
        qunsetenv("XDG_DATA_HOME");
        // With XDG_DATA_HOME unset, defaultPath falls back to ~/.local/share.
        QCOMPARE(AppDir::defaultPath(), QDir::homePath() + "/.local/share/velora-station");
        // A variable that was empty or unset before is left unset.
        if (!before.isEmpty())
            qputenv("XDG_DATA_HOME", before);
    }

    void appDirPrepareCreatesItsFolders()
    {
        QTemporaryDir dir;
        const AppDir app(dir.filePath("station"));
        // prepare creates the folder itself together with its Template, Log and AttPic subfolders.
        QVERIFY(app.prepare());
        for (const char *sub : {"Template", "Log", "AttPic"})
            QVERIFY(QFileInfo(app.filePath(QString::fromLatin1(sub))).isDir());
        writeFile(dir.filePath("plainfile"), "x");
        QString error;
        // A path below a plain file cannot be created, and the error names the file in the way.
        QVERIFY(!AppDir(dir.filePath("plainfile/station")).prepare(&error));
        QVERIFY(error.contains("plainfile"));
    }

    void databaseConnection()
    {
        QTemporaryDir dir;
        const AppDir app(dir.path());
        // A blank connection string means SQLite, in velora.sqlite3 inside the app folder.
        const DbConnection byDefault = DbConnection::parse("  ", app.path());
        QCOMPARE(byDefault.driver, QStringLiteral("QSQLITE"));
        QCOMPARE(byDefault.database, app.filePath("velora.sqlite3"));
        // The driver name is upper-cased. toString writes the keys as Driver, Database, Host,
        // Port, User, not in input order.
        const DbConnection pg = DbConnection::parse("Driver=qpsql;Host=127.0.0.1;Port=5433;Database=att;User=station", app.path());
        QCOMPARE(pg.driver, QStringLiteral("QPSQL"));
        QCOMPARE(pg.port, 5433);
        QCOMPARE(pg.toString(), QStringLiteral("Driver=QPSQL;Database=att;Host=127.0.0.1;Port=5433;User=station"));

        // A password in the file is removed from it when the station reads it.
        writeFile(app.settingsFile(), "[SYSCONTROL]\r\nDBConnection=Driver=QPSQL;Database=att;User=station;Password=s3cret\r\n");
        const Settings s = Settings::load(app);
        // load reports that it removed a password and rewrites the file without it, while the
        // other fields stay usable.
        QVERIFY(s.scrubbedDbPassword);
        QVERIFY(!readFile(app.settingsFile()).contains("s3cret"));
        QCOMPARE(s.dbConnection(app).user, QStringLiteral("station"));
        // A second load finds nothing left to scrub.
        QVERIFY(!Settings::load(app).scrubbedDbPassword);
    }

    // Every password leaves the file; everything else stays as written.
    void passwordLeavesTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        // The relative database name stays as written instead of being resolved against the
        // folder.
        QTest::newRow("relative database kept relative")
            << QByteArray("[SYSCONTROL]\nDBConnection=Database=velora.sqlite3;Password=s3cret\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Database=velora.sqlite3\n");
        // A repeated section is scrubbed too, and the first, clean one is left alone.
        QTest::newRow("second section")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=a\n[Other]\nx=1\n[SYSCONTROL]\n"
                          "DBConnection=Driver=QPSQL;Password=s3cret;User=b\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=a\n[Other]\nx=1\n[SYSCONTROL]\n"
                          "DBConnection=Driver=QPSQL;User=b\n");
        // Of two DBConnection lines, only the second holds a password, and only that part of it
        // goes; the short Pwd key counts as a password too.
        QTest::newRow("duplicate key")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=a\nDBConnection=Pwd=s3cret;Host=h\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=a\nDBConnection=Host=h\n");
        // Unquoted, the text after the semicolon inside the password (";ret=x") goes with it, and
        // the options loop below checks that no key containing "ret" is left.
        QTest::newRow("semicolon inside")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;Password=s3c;ret=x;User=station\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=station\n");
        QTest::newRow("quoted with semicolon")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;Password={s3c;ret};User=station\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;User=station\n");
        // A key whose name ends in "Password", even with spaces and a colon in the name, is
        // removed as well.
        QTest::newRow("older provider")
            << QByteArray("[SYSCONTROL]\nDBConnection=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Rid2003.mdb;"
                          "Jet OLEDB:Database Password=s3cret\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Rid2003.mdb\n");
        // sslpassword counts as a password too, while sslmode stays.
        QTest::newRow("ssl key password")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;sslpassword=s3cret;sslmode=require\n")
            << QByteArray("[SYSCONTROL]\nDBConnection=Driver=QPSQL;sslmode=require\n");
    }

    void passwordLeavesTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const AppDir app(dir.path());
        writeFile(app.settingsFile(), file);
        const Settings s = Settings::load(app);
        QVERIFY(s.scrubbedDbPassword);
        // Scrubbing is not a problem in itself: the problems list stays empty.
        QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.join('\n')));
        QCOMPARE(readFile(app.settingsFile()), expected);
        // The in-memory DBConnection holds no password either.
        QVERIFY(!s.DBConnection.contains("s3c"));
        const DbConnection db = s.dbConnection(app);
        for (auto it = db.options.cbegin(); it != db.options.cend(); ++it)
            QVERIFY2(!it.value().contains("s3c") && !it.key().contains("ret"), qPrintable(it.key()));
    }

    // A file that cannot be read is named, the defaults are used, and the file is never written over.
    void unreadableFileIsTold_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("UTF-16 without byte-order mark") << 0;
        QTest::newRow("binary") << 1;
        QTest::newRow("a folder in its place") << 2;
    }

    void unreadableFileIsTold()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const AppDir app(dir.path());
        QByteArray bytes;
        if (kind == 0) {
            const QString text = QStringLiteral("[SYSCONTROL]\r\nNETPort=6000\r\nDBConnection=Password=s3cret\r\n");
            // The code units go out in native byte order with no byte-order mark in front.
            bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        } else if (kind == 1) {
            // The length 28 is given explicitly because the bytes contain zeros, which would
            // otherwise end the literal.
            bytes = QByteArray("\x7F" "ELF\x02\x01\x01\x00\x00\x00[SYSCONTROL]\nNETPort=6000\n", 28);
        }
        if (kind == 2)
            QVERIFY(QDir(dir.path()).mkdir("ZADeriz.dat"));
        else
            writeFile(app.settingsFile(), bytes);
        const Settings s = Settings::load(app);
        // The defaults are used, and exactly one problem names the file.
        QCOMPARE(s.NETPort, 5010);
        QCOMPARE(s.problems.size(), 1);
        QVERIFY(s.problems.first().contains(app.settingsFile()));
        // Writing is refused too, and the unreadable bytes stay exactly as they were.
        QVERIFY(!IniFile(app.settingsFile()).setValue("System", "DeviceType", "3"));
        if (kind != 2)
            QCOMPARE(readFile(app.settingsFile()), bytes);
    }

    void portOutOfRangeIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("port");
        QTest::newRow("in range") << "6000" << 6000;
        // Outside 1..65535, or not a number, the default 5010 is kept and a problem quoting the
        // line is added.
        QTest::newRow("too large") << "99999" << 5010;
        QTest::newRow("zero") << "0" << 5010;
        QTest::newRow("not a number") << "50x" << 5010;
    }

    void portOutOfRangeIsRefused()
    {
        QFETCH(QString, value);
        QFETCH(int, port);
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, "[SYSCONTROL]\nNETPort=" + value.toUtf8() + "\n");
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.NETPort, port);
        // In these rows only 6000 is accepted, so an expected 5010 also means one problem was
        // raised.
        QCOMPARE(s.problems.size(), port == 5010 ? 1 : 0);
        if (port == 5010)
            QVERIFY(s.problems.first().contains("NETPort=" + value));
    }

    void exportEncoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("problem");
        QTest::newRow("absent") << QByteArray("[SYSCONTROL]\nNETPort=5010\n") << "utf-8" << false;
        QTest::newRow("gb18030") << QByteArray("[Export]\nEncoding=gb18030\n") << "gb18030" << false;
        // Section and key match in any case, the value is trimmed, and the name is stored in lower
        // case.
        QTest::newRow("any case") << QByteArray("[export]\nencoding= Big5 \n") << "big5" << false;
        // An unknown encoding falls back to utf-8, and the problem quotes the bad line and
        // mentions big5.
        QTest::newRow("unknown") << QByteArray("[Export]\nEncoding=latin-1\n") << "utf-8" << true;
    }

    void exportEncoding()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, encoding);
        QFETCH(bool, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, file);
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.ExportEncoding, encoding);
        QCOMPARE(s.problems.size(), problem ? 1 : 0);
        if (problem)
            QVERIFY2(s.problems.first().contains("Encoding=latin-1") && s.problems.first().contains("big5"),
                     qPrintable(s.problems.first()));
    }

    void apiLimits_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QList<int>>("limits");  // MaxRequestBytes, RequestsPerSecond, RequestBurst
        QTest::addColumn<QString>("problem");
        // The defaults are 1 << 20 = 1048576 bytes per request, 200 requests per second and a
        // burst of 400.
        QTest::newRow("none: the defaults") << QByteArray() << QList<int>{1 << 20, 200, 400} << "";
        QTest::newRow("all set") << QByteArray("MaxRequestBytes=65536\nRequestsPerSecond=5\nRequestBurst=10\n")
                                 << QList<int>{65536, 5, 10} << "";
        QTest::newRow("body too small") << QByteArray("MaxRequestBytes=10\n") << QList<int>{1 << 20, 200, 400}
                                        << "MaxRequestBytes=10";
        // A bad rate does not stop the valid burst on the next line, because each key is checked
        // on its own.
        QTest::newRow("rate not a number") << QByteArray("RequestsPerSecond=fast\nRequestBurst=7\n")
                                           << QList<int>{1 << 20, 200, 7} << "RequestsPerSecond=fast";
        QTest::newRow("burst 0") << QByteArray("RequestBurst=0\n") << QList<int>{1 << 20, 200, 400} << "RequestBurst=0";
    }

    void apiLimits()
    {
        QFETCH(QByteArray, section);
        QFETCH(QList<int>, limits);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, "[API]\n" + section);
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE((QList<int>{s.ApiMaxRequestBytes, s.ApiRequestsPerSecond, s.ApiRequestBurst}), limits);
        QCOMPARE(s.problems.size(), problem.isEmpty() ? 0 : 1);
        if (!problem.isEmpty())
            QVERIFY2(s.problems.first().contains(problem), qPrintable(s.problems.first()));
    }

    void damagedFileFallsBackToDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        // The length 22 is given explicitly since the data starts with a zero byte. It holds an
        // unclosed section header, a key with no name and a stray byte at the end.
        writeFile(path, QByteArray("\x00\xFF[SYSCON\n=5\n[SYSCONTROL\nNETPort\n\xC3", 22));
        const Settings s = Settings::load(IniFile(path));
        // None of the broken lines sets a value, so both fields keep their defaults.
        QCOMPARE(s.NETPort, 5010);
        QCOMPARE(s.NET_RespTimeout, 5);
    }

    void missingFileIsWrittenOnce()
    {
        QTemporaryDir dir;
        const AppDir appDir(dir.path());
        Settings s;
        s.NETPort = 5012;
        QString error;
        // The whole in-memory Settings is written, including untouched defaults such as
        // NET_RespTimeout=5.
        QVERIFY2(s.writeWhenMissing(appDir, &error), qPrintable(error));
        const Settings read = Settings::load(appDir);
        QCOMPARE(read.NETPort, 5012);
        QCOMPARE(read.COM_RespTimeout, 2);
        QVERIFY(readFile(appDir.settingsFile()).contains("NET_RespTimeout=5"));
        // An existing file is the operator's: nothing in it changes.
        writeFile(appDir.settingsFile(), "[SYSCONTROL]\nNETPort=6000\n");
        // When the file exists, writeWhenMissing returns true without writing anything.
        QVERIFY(s.writeWhenMissing(appDir, &error));
        QCOMPARE(readFile(appDir.settingsFile()), QByteArray("[SYSCONTROL]\nNETPort=6000\n"));
    }

    void lastSaveFolderIsKept()
    {
        QTemporaryDir dir;
        const AppDir appDir(dir.path());
        Settings s;
        s.LastSaveFolder = dir.filePath("exports");
        // save writes only the keys listed, here just LastSaveFolder.
        QVERIFY(s.save(appDir, {Settings::Key::LastSaveFolder}));
        QCOMPARE(Settings::load(appDir).LastSaveFolder, dir.filePath("exports"));
        QCOMPARE(Settings().LastSaveFolder, QString());
    }

    void saveDialogFolder()
    {
        // A home of our own, without a desktop's folder list: documents are ~/Documents.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        const QString documents = home.filePath("Documents");
        // Checked first, because the rest of the slot relies on Documents being ~/Documents under
        // the new HOME.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

        // Without a documents folder: home; never the current folder.
        QCOMPARE(ProposedSaveFolder(QString()), home.path());
        QVERIFY(QDir().mkpath(documents));
        QCOMPARE(ProposedSaveFolder(QString()), documents);
        // The last folder used wins while it exists.
        const QString last = home.filePath("exports/2026");
        QVERIFY(QDir().mkpath(last));
        QCOMPARE(ProposedSaveFolder(last), last);
        // SaveFolderOf takes the folder part of a chosen file's path.
        QCOMPARE(SaveFolderOf(last + "/records.csv"), last);
        QVERIFY(QDir(home.filePath("exports")).removeRecursively());
        // Once the last folder is deleted, the proposal falls back to Documents.
        QCOMPARE(ProposedSaveFolder(last), documents);
        // An empty path gives an empty folder.
        QCOMPARE(SaveFolderOf(QString()), QString());

        // HOME is put back as it was; XDG_CONFIG_HOME is unset again if it was absent before.
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
