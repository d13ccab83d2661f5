// velora-cli's configuration commands in-process against simulated network
// terminals, in a station folder of their own.
#include "cli_station.h"
#include "sim_configuration.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;
using velora::test::bytes;

namespace {

// Terminal 1 ("前台", a simulated terminal at 127.0.0.2), terminal 2 (nothing
// at 127.0.0.3) and terminal 3 ("仓库", a simulated terminal at 127.0.0.4).
struct CliStation : test::CliStationFolder {
    sim::SimTerminal first;
    sim::SimTerminal third;
    sim::SimTcpServer firstServer{first};
    sim::SimTcpServer thirdServer{third};
    bool ready = false;

    CliStation()
    {
        const quint16 port = test::freeLocalPort();
        first.config().terminalId = 1;
        third.config().terminalId = 3;
        ready = writeNetworkSettings(port, QStringLiteral("DelayTime=0\n[System]\nDeviceType=5\n")) &&
                firstServer.listen(port, QStringLiteral("127.0.0.2")) && thirdServer.listen(port, QStringLiteral("127.0.0.4"));
        for (const auto &[number, address] : {std::pair{"1", "127.0.0.2"}, {"2", "127.0.0.3"}, {"3", "127.0.0.4"}})
            ready = ready && addTerminal(number, QStringLiteral("T%1").arg(number), address) == 0;
    }

    sim::SimConfiguration &config(sim::SimTerminal &t) { return t.group<sim::SimConfiguration>(); }
};

} // namespace

class TestCliConfig : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    void cleanup() { station.reset(); }

    // One terminal's parameters reach another with two commands.
    void paramsCopy()
    {
        station->first.config().basicParameters = bytes("40 00 0C 0A 03 FF 21 FF");
        station->config(station->first).advanced = bytes("02 2C 02 01 00 01 01 0F 00 13 88 05 F0");
        station->config(station->first).restartTimes = bytes("04 1E 00 04 1E 00 04 1E 00");
        const CliOutcome got = station->run({"params", "get", "--terminal", "1"});
        QCOMPARE(got.exitCode, 0);
        QVERIFY(got.out.contains(QStringLiteral("CommPassword=0012")));
        QVERIFY(got.out.contains(QStringLiteral("VerifyMode=240")));
        QVERIFY(got.out.contains(QStringLiteral("RestartTime=04:30:00")));
        const CliOutcome set = station->run(QStringList{"params", "set"} + got.out + QStringList{"--terminals", "3"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out.last(), QStringLiteral("[2026-03-02 09:30:00]3[T3]设置考勤机参数成功"));
        QCOMPARE(station->third.config().basicParameters, bytes("40 00 0C 0A 03 00 21 00"));
        QCOMPARE(station->config(station->third).advanced, station->config(station->first).advanced);
        QCOMPARE(station->config(station->third).restartTimes, bytes("04 1E 00 04 1E 00 04 1E 00"));

        const CliOutcome json = station->run({"params", "get", "--terminal", "1", "--json"});
        const QJsonObject object = QJsonDocument::fromJson(json.out.join(QLatin1Char('\n')).toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("SleepTime")).toString(), QStringLiteral("10"));
        QCOMPARE(object.value(QStringLiteral("family")).toInt(), 5);
    }

    void paramsSetTellsAndRefuses()
    {
        const CliOutcome clamped = station->run({"params", "set", "SleepTime=300", "Volume=9", "--terminals", "1"});
        QCOMPARE(clamped.exitCode, 0);
        QCOMPARE(clamped.err, (QStringList{"out of range, sent as the nearest allowed value:", "SleepTime 300 → 250", "Volume 9 → 5"}));
        QCOMPARE(station->first.config().basicParameters.mid(3, 2), bytes("FA 05"));
        // Without RestartTime the terminal keeps its own.
        QCOMPARE(station->config(station->first).restartTimes, bytes("03 00 00 03 00 00 03 00 00"));

        const int requests = static_cast<int>(station->first.requestLog().size());
        const CliOutcome refused = station->run({"params", "set", "CommPassword=1234567", "--terminals", "1"});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.err, QStringList{"params set: CommPassword takes up to 6 digits, not \"1234567\""});
        QCOMPARE(station->run({"params", "set", "AddCard=4294967296", "--terminals", "1"}).exitCode, 2);
        QCOMPARE(station->run({"params", "set", "Colour=3"}).exitCode, 2);
        QCOMPARE(station->first.requestLog().size(), requests);

        const CliOutcome unreachable = station->run({"params", "set", "SleepTime=5", "--terminals", "1,2"});
        QCOMPARE(unreachable.exitCode, 1);
        QCOMPARE(station->run({"params", "get", "--terminal", "2"}).exitCode, 1);
        QCOMPARE(station->run({"params", "get"}).exitCode, 2);
    }

    void bells()
    {
        const CliOutcome set = station->run({"bells", "set", "7:30/62", "12:00/0x41", "--terminals", "1,3"});
        QCOMPARE(set.exitCode, 0);
        // No schedule was sent before: nothing after the list is cleared.
        QCOMPARE(station->config(station->first).bellSlotOrder, (QList<int>{1, 2}));
        QCOMPARE(station->config(station->third).bellSlots.value(2), bytes("0C 00 41"));
        QCOMPARE(station->run({"bells", "get"}).out, (QStringList{"07:30/62", "12:00/65"}));
        QCOMPARE(station->run({"bells", "set", "08:00/62", "--terminals", "1"}).exitCode, 0);
        QCOMPARE(station->config(station->first).bellSlotOrder, (QList<int>{1, 2, 1, 2, 3}));
        QCOMPARE(station->run({"bells", "set", "07:30/62", "07:30/2"}).exitCode, 2);
        QCOMPARE(station->run({"bells", "set", "07:30/0"}).exitCode, 2);
        QCOMPARE(station->run({"bells", "set", "08:00/62", "--terminals", "2"}).exitCode, 1);
    }

    void doorZones()
    {
        const CliOutcome zone = station->run({"door-zones", "set", "--zone", "5", "08:00-17:30", "00:00-00:00", "00:00-00:00",
                                           "00:00-00:00", "00:00-00:00", "00:00-00:00", "09:00-12:00", "--terminals", "1"});
        QCOMPARE(zone.exitCode, 0);
        QCOMPARE(station->config(station->first).doorZones.value(5), bytes("08 00 11 1E") + QByteArray(20, '\0') + bytes("09 00 0C 00"));
        QCOMPARE(station->run({"door-zones", "set", "--door-group", "3", "1", "7", "--terminals", "1"}).exitCode, 0);
        QCOMPARE(station->config(station->first).doorGroups.value(3), bytes("01 07 00 00"));
        const QStringList listed = station->run({"door-zones", "get"}).out;
        QVERIFY(listed.contains(QStringLiteral("--zone 5 08:00-17:30 00:00-00:00 00:00-00:00 00:00-00:00 00:00-00:00 00:00-00:00 09:00-12:00")));
        QVERIFY(listed.contains(QStringLiteral("--door-group 3 1 7 0 0")));
        QCOMPARE(station->run({"door-zones", "set", "--zone", "33", "08:00-17:30"}).exitCode, 2);
        QCOMPARE(station->run({"door-zones", "set", "--door-group", "1", "1"}).exitCode, 2);
    }

    void statusList()
    {
        const CliOutcome set = station->run({"status-list", "set", "0=In", "1=Out", "--terminals", "1"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(station->config(station->first).statusList.left(14), bytes("02 49 6E 00 00 00 00 00 00 00 00 4F 75 74"));
        const QStringList listed = station->run({"status-list", "get"}).out;
        QCOMPARE(listed.size(), 16);
        QCOMPARE(listed.first(), QStringLiteral("0=In"));
        QCOMPARE(station->run({"status-list", "set", "16=X"}).exitCode, 2);
    }

private:
    std::unique_ptr<CliStation> station;
};

QTEST_GUILESS_MAIN(TestCliConfig)
#include "test_cli_config.moc"
