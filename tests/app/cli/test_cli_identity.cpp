// velora-cli's identity, network, photo, log and message commands in-process,
// against a simulated network terminal in a station folder of its own.

#include "cli_station.h"
#include "sim_identity.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;
using velora::sim::SimIdentity;

namespace {

// Terminal 1 ("前台", id 1, a K4 at 127.0.0.2) and terminal 2 ("仓库", id 2, nothing at 127.0.0.3).
struct CliStation : test::CliStationFolder {
    // The simulated terminal whose state the tests set and inspect, served over TCP by server.
    sim::SimTerminal device;
    sim::SimTcpServer server{device};
    // Set only when every setup step in the constructor succeeds; init() checks it.
    bool ready = false;

    // A free local port chosen once per station. It is kept as a member so a test can register the
    // terminal with an explicit port.
    quint16 netPort = test::freeLocalPort();

    // The && chain stops at the first step that fails and leaves ready false. Terminal 2 is
    // registered at an address where nothing listens, so commands aimed at it fail.
    CliStation()
    {
        const quint16 port = netPort;
        device.config().terminalId = 1;
        device.config().model = "K4";
        // Device family 5, that of a K4.
        ready = writeNetworkSettings(port, QStringLiteral("[System]\nDeviceType=5\n")) && QDir(dir.path()).mkpath(QStringLiteral("AttPic")) &&
                server.listen(port, QStringLiteral("127.0.0.2")) && addTerminal("1", QStringLiteral("前台"), "127.0.0.2") == 0 &&
                addTerminal("2", QStringLiteral("仓库"), "127.0.0.3") == 0;
    }

    // The identity group of the simulated terminal, where tests read what the commands wrote and
    // generate photos and logs.
    SimIdentity &identity() { return device.group<SimIdentity>(); }
};

} // namespace

class TestCliIdentity : public QObject {
    Q_OBJECT
private slots:
    // Each test function gets a new station, so address changes, photos and messages from one test
    // cannot reach the next.
    void init()
    {
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    // Resetting the pointer destroys the server, the simulated terminal and the station folder
    // after each test.
    void cleanup() { station.reset(); }

    // Each row is a command line the CLI must reject before contacting a terminal, along with the
    // first line of its error message.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::newRow("info without a terminal") << QStringList{"terminal", "info"}
                                                 << "terminal info: --terminal N is required";
        QTest::newRow("number not a number") << QStringList{"terminal", "set-number", "--terminal", "1", "--value", "x1"}
                                             << "terminal set-number: --value takes 1 to 8 digits (1-99999999)";
        QTest::newRow("broadcast address")
            << QStringList{"terminal", "set-network", "--terminal", "1", "--ip", "255.255.255.255"}
            << "输入的IP不合法！ (four numbers 0-255 with dots; a MAC as six hex pairs such as 00-1A-2B-3C-4D-5E)";
        // A gateway with three parts is refused by the same address rule.
        QTest::newRow("three-part gateway") << QStringList{"terminal", "set-network", "--terminal", "1", "--gateway", "1.2.3"}
                                            << "输入的默认网关不合法！ (four numbers 0-255 with dots; a MAC as six hex pairs such as 00-1A-2B-3C-4D-5E)";
        // Deleting every photo without --yes is refused.
        QTest::newRow("photos delete unconfirmed") << QStringList{"photos", "delete", "--terminal", "1", "--all"}
                                                   << "photos delete removes photos from the terminal: add --yes";
        // 50 lies just past the highest message number, 49.
        QTest::newRow("message number out of range")
            << QStringList{"messages", "delete", "--terminal", "1", "--message", "50", "--yes"}
            << "messages delete: --message takes message numbers 0-49, comma-separated";
    }

    // Only the first standard error line is compared. An empty request log shows no request
    // reached the simulated terminal.
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        const CliOutcome o = station->run(arguments);
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err.value(0), err);
        QVERIFY(station->device.requestLog().isEmpty());
    }

    void infoNumberNetwork()
    {
        // The person count set on the simulator's config is what info reports back.
        station->device.config().persons = 7;
        CliOutcome o = station->run({"terminal", "info", "--terminal", "1"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.contains("persons: 7"));
        QVERIFY(o.out.contains("firmware: V1.00.8000"));
        QVERIFY(o.out.contains("serial number: SIM0000000000001"));
        // Terminal 2 has no listener, so info on it is a runtime failure, exit 1.
        QCOMPARE(station->run({"terminal", "info", "--terminal", "2"}).exitCode, 1);

        // set-number reaches the terminal as machineNumberOld and is reported on the last output
        // line.
        o = station->run({"terminal", "set-number", "--terminal", "1", "--value", "300"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(station->identity().machineNumberOld, 300u);
        QCOMPARE(o.out.last(), QStringLiteral("[2026-03-02 09:30:00]1[前台]设置机器号成功！"));

        // The MAC is given with colons, while the printed form uses dashes. The first output line
        // shows the network settings as read before the write.
        o = station->run({"terminal", "set-network", "--terminal", "1", "--ip", "10.0.0.9", "--mac", "00:11:22:33:44:55"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.first(), QStringLiteral("ip 192.168.1.201 mask 255.255.255.0 gateway 192.168.1.1 mac "
                                               "00-1A-2B-3C-4D-5E server 192.168.1.10 mode server"));
        // The exact bytes the simulated terminal received for the new network settings.
        QCOMPARE(station->identity().network.toHex(' ').toUpper(),
                 QByteArray("0A 00 00 09 FF FF FF 00 00 11 22 33 44 55 C0 A8 01 01 C0 A8 01 0A 22 13 92 00 26"));
        // The restart notice goes to standard error even on success.
        QCOMPARE(o.err, QStringList{"设置网络参数成功，需要重新启动考勤机！"});
        // Because the IP changed, the station also updates the address it has registered for the
        // terminal, which terminal list then shows.
        QVERIFY(o.out.last().endsWith(QStringLiteral("终端的IP地址已更改，登记的地址改为 10.0.0.9")));
        o = station->run({"terminal", "list"});
        QVERIFY(o.out.join(QLatin1Char('\n')).contains(QStringLiteral("10.0.0.9")));
    }

    // Writing the gateway or mask leaves the address the station reaches the
    // terminal at alone: the terminal's own address (192.168.1.201 here) is
    // not where this station finds it.
    void setNetworkWithoutIpKeepsTheRegisteredAddress()
    {
        // The second line of the listing, kept to compare after each write.
        const QString before = station->run({"terminal", "list"}).out.value(1);
        CliOutcome o = station->run(
            {"terminal", "set-network", "--terminal", "1", "--gateway", "192.168.1.254", "--mask", "255.255.0.0"});
        QCOMPARE(o.exitCode, 0);
        // Writing only the gateway and mask prints no note about the registered address.
        QVERIFY(!o.out.join(QLatin1Char('\n')).contains(QStringLiteral("登记的地址")));
        QCOMPARE(station->run({"terminal", "list"}).out.value(1), before);
        // The same address as the terminal's own is no change either.
        o = station->run({"terminal", "set-network", "--terminal", "1", "--ip", "192.168.1.201"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(station->run({"terminal", "list"}).out.value(1), before);
        // sync-time still reaches the terminal, which shows the registered address still works.
        QCOMPARE(station->run({"sync-time", "--terminals", "1"}).exitCode, 0);
    }

    // A terminal registered with its port after the address keeps the port
    // when its address is written; the next command reaches it there.
    void setNetworkKeepsTheRegisteredPort()
    {
        const QString port = QString::number(station->netPort);
        // Terminal 1 is registered again, this time with its port after the address.
        QCOMPARE(station->run({"terminal", "remove", "--number", "1", "--yes"}).exitCode, 0);
        QCOMPARE(station->addTerminal("1", QStringLiteral("前台"), "127.0.0.2:" + port), 0);
        CliOutcome o = station->run({"terminal", "set-network", "--terminal", "1", "--ip", "127.0.0.2"});
        QCOMPARE(o.exitCode, 0);
        o = station->run({"terminal", "list"});
        // The listing keeps the ":port" suffix after the IP is written.
        QCOMPARE(o.out.value(1), QString("1\t前台\t1\t1\t127.0.0.2:" + port + "\t0\t0"));
        QCOMPARE(station->run({"terminal", "info", "--terminal", "1"}).exitCode, 0);
    }

    void photosLogsMessages()
    {
        // Three photos, one minute apart, as the listing below shows.
        station->identity().generatePhotos(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 50);
        // mid(1) skips the listing's first line.
        CliOutcome o = station->run({"photos", "list", "--terminal", "1"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.mid(1), (QStringList{"1\t1\t\t2026-03-02 08:00:00\t-", "2\t2\t\t2026-03-02 08:01:00\t-",
                                            "3\t3\t\t2026-03-02 08:02:00\t-"}));
        // The fetched photo is saved into the AttPic folder made by the station, named by person
        // and time.
        o = station->run({"photos", "fetch", "--terminal", "1", "--person", "2"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(QFile::exists(station->dir.filePath(QStringLiteral("AttPic/2_20260302080100.jpg"))));
        o = station->run({"photos", "delete", "--terminal", "1", "--all", "--yes"});
        QCOMPARE(o.exitCode, 0);
        // Compares the last delete key the terminal received.
        QCOMPARE(station->identity().deletedPhotoKeys.last(), QByteArray(9, '\xFF'));

        station->identity().generateLogs(8, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        o = station->run({"logs", "download", "--terminal", "1"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.last(), QStringLiteral("[2026-03-02 09:30:00]1[前台]下载日志记录完成，记录总数：8 ，读取成功：8 "));
        // The lower bound excludes the log at exactly the bound, so seven of eight remain, listed
        // newest first.
        o = station->run({"logs", "list", "--terminal", "1", "--from", "2026-03-02 08:00:00"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.size(), 7);  // 08:00:00 itself lies on the bound
        QCOMPARE(o.out.first(), QStringLiteral("2026-03-02 08:07:00\t7\t\t操作 8"));
        QCOMPARE(o.out.last(), QStringLiteral("2026-03-02 08:01:00\t1\t\t操作 2"));

        // A message with no --person is public and gets number 0, as the listing's last line
        // shows.
        o = station->run({"messages", "add", "--terminal", "1", "--text", "Hello"});
        QCOMPARE(o.exitCode, 0);
        o = station->run({"messages", "list", "--terminal", "1"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.last(), QStringLiteral("0\t公共消息\t0\t\t2026-03-02\t2026-03-02\tHello"));
        // A person the station does not know is refused with exit 2.
        o = station->run({"messages", "add", "--terminal", "1", "--person", "9", "--text", "Hi"});
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err.last(), QStringLiteral("输入的人员编号不存在，请检查！"));
        o = station->run({"messages", "delete", "--terminal", "1", "--all", "--yes"});
        QCOMPARE(o.exitCode, 0);
        // Delete --all reaches the terminal as exactly one delete request.
        QCOMPARE(station->identity().deletedMessages, QList<int>{255});
    }

private:
    // Created in init() and destroyed in cleanup(), so it exists only during each test function.
    std::unique_ptr<CliStation> station;
};

QTEST_GUILESS_MAIN(TestCliIdentity)
#include "test_cli_identity.moc"
