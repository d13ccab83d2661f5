#include "common/code_page.h"
#include "store/app_dir.h"
#include "store/db_connection.h"
#include "common/ini_file.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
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
        QTest::newRow("large") << "50" << "99" << 50 << 20;
        QTest::newRow("negative") << "3" << "-3" << 3 << 20;
        QTest::newRow("upper bound") << "10" << "20" << 10 << 20;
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
        QCOMPARE(s.linkTimeouts().netRespTimeoutSec, netSecs);
    }

    void namesAreCaseInsensitiveAndWritesKeepTheRest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, "; station settings\r\n[sysControl]\r\nnetport = 6000\r\nDelayTime=50\r\n\r\n[System]\r\nStyle=Black\r\n");
        IniFile ini(path);
        QCOMPARE(ini.intValue("SYSCONTROL", "NETPort", 5010), 6000);
        QVERIFY(ini.setValue("SYSCONTROL", "NETPORT", "7000"));
        QVERIFY(ini.setValue("SYSCONTROL", "AutoDelRec", "1"));
        QVERIFY(ini.setValue("Other", "Key", "v"));
        QCOMPARE(readFile(path), QByteArray("; station settings\r\n[sysControl]\r\nNETPORT=7000\r\nDelayTime=50\r\n"
                                            "AutoDelRec=1\r\n\r\n[System]\r\nStyle=Black\r\n\r\n[Other]\r\nKey=v\r\n"));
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
        QVERIFY(ini.setValue("System", "DeviceType", "3"));
        QCOMPARE(ini.intValue("system", "devicetype", 0), 3);
        IniFile nowhere(dir.filePath("missing/dir/new.dat"));
        QVERIFY(!nowhere.setValue("System", "DeviceType", "3"));
    }

    void utf16FileWithBom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        writeFile(path, QByteArray("\xFF\xFE") + QByteArray(toUtf16(QStringLiteral("[SYSCONTROL]\r\nLanguage=中文\r\n"))));
        QCOMPARE(IniFile(path).value("SYSCONTROL", "Language", QString()), QStringLiteral("中文"));
    }

    void serialPortMapping()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, "[SerialPorts]\ncom3=/dev/ttyUSB0\nCOM12 = /dev/ttyACM1\nCOMx=/dev/null\nCOM4=\n");
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.serialPorts.mapped().size(), 2);
        const QStringList system{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
        QCOMPARE(s.serialPorts.pathFor(3, system), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(s.serialPorts.pathFor(12, system), QStringLiteral("/dev/ttyACM1"));
        QCOMPARE(s.serialPorts.pathFor(1, system), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(s.serialPorts.pathFor(8, system), QStringLiteral("/dev/ttyS7"));
        QCOMPARE(s.serialPorts.pathFor(9, system), QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(s.serialPorts.pathFor(10, system), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(s.serialPorts.pathFor(11, system), QString());
        QCOMPARE(s.serialPorts.pathFor(0, system), QString());

        QStringList order;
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
        QCOMPARE(Settings::load(ini).Language, QStringLiteral("中文"));
        // A write keeps every other key and turns the file into UTF-8.
        QVERIFY(ini.setValue("SYSCONTROL", "DelayTime", "100"));
        QCOMPARE(readFile(path), QStringLiteral("[SYSCONTROL]\r\nLanguage=中文\r\nNETPort=5011\r\nDelayTime=100\r\n").toUtf8());
    }

    void appDirFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program folder") << QStringList{"velora-cli", "probe"} << "/opt/velora/";
        QTest::newRow("separate value") << QStringList{"velora-cli", "--app-dir", "/srv/station", "probe"} << "/srv/station/";
        QTest::newRow("joined value") << QStringList{"velora-cli", "--app-dir=/srv/st2/"} << "/srv/st2/";
    }

    void appDirFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(AppDir::fromArguments(arguments, "/opt/velora").path(), expected);
    }

    void appDirPrepareCreatesItsFolders()
    {
        QTemporaryDir dir;
        const AppDir app(dir.filePath("station"));
        QVERIFY(app.prepare());
        for (const char *sub : {"Template", "Log", "AttPic"})
            QVERIFY(QFileInfo(app.filePath(QString::fromLatin1(sub))).isDir());
        writeFile(dir.filePath("plainfile"), "x");
        QString error;
        QVERIFY(!AppDir(dir.filePath("plainfile/station")).prepare(&error));
        QVERIFY(error.contains("plainfile"));
    }

    void databaseConnection()
    {
        QTemporaryDir dir;
        const AppDir app(dir.path());
        const DbConnection byDefault = DbConnection::parse("  ", app.path());
        QCOMPARE(byDefault.driver, QStringLiteral("QSQLITE"));
        QCOMPARE(byDefault.database, app.filePath("velora.sqlite3"));
        const DbConnection pg = DbConnection::parse("Driver=qpsql;Host=127.0.0.1;Port=5433;Database=att;User=station", app.path());
        QCOMPARE(pg.driver, QStringLiteral("QPSQL"));
        QCOMPARE(pg.port, 5433);
        QCOMPARE(pg.toString(), QStringLiteral("Driver=QPSQL;Database=att;Host=127.0.0.1;Port=5433;User=station"));

        // A password in the file is removed from it when the station reads it.
        writeFile(app.settingsFile(), "[SYSCONTROL]\r\nDBConnection=Driver=QPSQL;Database=att;User=station;Password=s3cret\r\n");
        const Settings s = Settings::load(app);
        QVERIFY(s.scrubbedDbPassword);
        QVERIFY(!readFile(app.settingsFile()).contains("s3cret"));
        QCOMPARE(s.dbConnection(app).user, QStringLiteral("station"));
        QVERIFY(!Settings::load(app).scrubbedDbPassword);
    }

    void damagedFileFallsBackToDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZADeriz.dat");
        writeFile(path, QByteArray("\x00\xFF[SYSCON\n=5\n[SYSCONTROL\nNETPort\n\xC3", 22));
        const Settings s = Settings::load(IniFile(path));
        QCOMPARE(s.NETPort, 5010);
        QCOMPARE(s.NET_RespTimeout, 5);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
