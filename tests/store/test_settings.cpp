#include "store/ini_file.h"
#include "store/settings.h"

#include <QFile>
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
