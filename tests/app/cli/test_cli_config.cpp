// velora-cli's configuration commands in-process against simulated network
// terminals, in a station folder of their own.
#include "cli_station.h"
#include "sim_configuration.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "test_support.h"
#include "link/command_codes.h"

#include <QJsonArray>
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
    // Sims for terminals 1 and 3. Terminal 2 has no sim, so commands to it fail.
    sim::SimTerminal first;
    sim::SimTerminal third;
    // Each server answers for the sim it is given. Members are built in declaration order, so the
    // sims already exist when these are constructed.
    sim::SimTcpServer firstServer{first};
    sim::SimTcpServer thirdServer{third};
    // True only if the settings, both listeners and all three terminals were set up; init checks
    // it before any test runs.
    bool ready = false;

    // family becomes DeviceType in the [System] section: 5 unless a test needs another, as the R8M
    // test needs 9.
    explicit CliStation(int family = 5)
    {
        const quint16 port = test::freeLocalPort();
        first.config().terminalId = 1;
        third.config().terminalId = 3;
        // Both sims listen on the same port at different loopback addresses, so the one port in
        // the settings reaches each terminal through its address. The && chain skips every later
        // step once one fails.
        ready = writeNetworkSettings(port, QStringLiteral("DelayTime=0\n[System]\nDeviceType=%1\n").arg(family)) &&
                firstServer.listen(port, QStringLiteral("127.0.0.2")) && thirdServer.listen(port, QStringLiteral("127.0.0.4"));
        // Terminal 2's address has no listener, which gives the tests an unreachable terminal;
        // addTerminal returns 0 on success.
        for (const auto &[number, address] : {std::pair{"1", "127.0.0.2"}, {"2", "127.0.0.3"}, {"3", "127.0.0.4"}})
            ready = ready && addTerminal(number, QStringLiteral("T%1").arg(number), address) == 0;
    }

    // Gives the configuration group of a sim, where the advanced block, restart times, bells, door
    // zones, status list and status switches are read and checked.
    sim::SimConfiguration &config(sim::SimTerminal &t) { return t.group<sim::SimConfiguration>(); }
};

// The data of every request of a command a terminal received, as hex.
QStringList sent(const sim::SimTerminal &t, std::uint8_t command)
{
    QStringList out;
    for (const QByteArray &frame : t.requestLog())
        if (static_cast<std::uint8_t>(frame.at(5)) == command)
            out << QString::fromLatin1(frame.mid(8, frame.size() - 10).toHex(' ').toUpper());
    return out;
}

} // namespace

class TestCliConfig : public QObject {
    Q_OBJECT
private slots:
    // Every test gets a new station folder and new sims, so no terminal state carries over from
    // one test to the next.
    void init()
    {
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    void cleanup() { station.reset(); }

    // One terminal's parameters reach another with two commands.
    void paramsCopy()
    {
        // Terminal 1's three blocks: basic parameters, the advanced block and three restart times.
        station->first.config().basicParameters = bytes("40 00 0C 0A 03 FF 21 FF");
        station->config(station->first).advanced = bytes("02 2C 02 01 00 01 01 0F 00 13 88 05 F0");
        station->config(station->first).restartTimes = bytes("04 1E 00 04 1E 00 04 1E 00");
        const CliOutcome got = station->run({"params", "get", "--terminal", "1"});
        QCOMPARE(got.exitCode, 0);
        QVERIFY(got.out.contains(QStringLiteral("CommPassword=0012")));
        // VerifyMode=240 is the last advanced byte, F0. RestartTime=04:30:00 is the triple 04 1E
        // 00, where 0x1E is 30.
        QVERIFY(got.out.contains(QStringLiteral("VerifyMode=240")));
        QVERIFY(got.out.contains(QStringLiteral("RestartTime=04:30:00")));
        // The lines printed by get are fed back to set as its KEY=VALUE arguments, so the text
        // form alone carries the copy.
        const CliOutcome set = station->run(QStringList{"params", "set"} + got.out + QStringList{"--terminals", "3"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out.last(), QStringLiteral("[2026-03-02 09:30:00]3[T3]设置考勤机参数成功"));
        // Bytes 5 and 7, FF on terminal 1, arrive as 00 on terminal 3; every other byte matches.
        QCOMPARE(station->third.config().basicParameters, bytes("40 00 0C 0A 03 00 21 00"));
        QCOMPARE(station->config(station->third).advanced, station->config(station->first).advanced);
        // The single RestartTime line reaches terminal 3 as the same three triples terminal 1
        // holds.
        QCOMPARE(station->config(station->third).restartTimes, bytes("04 1E 00 04 1E 00 04 1E 00"));

        const CliOutcome json = station->run({"params", "get", "--terminal", "1", "--json"});
        const QJsonObject object = QJsonDocument::fromJson(json.out.join(QLatin1Char('\n')).toUtf8()).object();
        // SleepTime 10 is byte 3 of the basic block, 0A. The JSON form gives parameter values as
        // strings and the family as a number.
        QCOMPARE(object.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("SleepTime")).toString(), QStringLiteral("10"));
        QCOMPARE(object.value(QStringLiteral("family")).toInt(), 5);
    }

    void paramsSetTellsAndRefuses()
    {
        // Out-of-range values are not refused: each is sent as the nearest allowed value, listed
        // on stderr, and the command exits 0.
        const CliOutcome clamped = station->run({"params", "set", "SleepTime=300", "Volume=9", "--terminals", "1"});
        QCOMPARE(clamped.exitCode, 0);
        // The first three lines; the terminal's model (R16+) is not of this station's family, which the last one says.
        QCOMPARE(clamped.err.mid(0, 3), (QStringList{"out of range, sent as the nearest allowed value:", "SleepTime 300 → 250", "Volume 9 → 5"}));
        QCOMPARE(clamped.err.size(), 4);
        // Bytes 3 and 4 of the basic block hold the clamped SleepTime and Volume: 250 is FA.
        QCOMPARE(station->first.config().basicParameters.mid(3, 2), bytes("FA 05"));
        // Without RestartTime the terminal keeps its own.
        QCOMPARE(station->config(station->first).restartTimes, bytes("03 00 00 03 00 00 03 00 00"));

        // Request count before the refusals below. They must leave it unchanged, since a bad value
        // is refused with 2 before any terminal is asked.
        const int requests = static_cast<int>(station->first.requestLog().size());
        const CliOutcome refused = station->run({"params", "set", "CommPassword=1234567", "--terminals", "1"});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.err, QStringList{"params set: CommPassword takes up to 6 digits, not \"1234567\""});
        // 4294967296 is 2^32, one past what 32 bits can hold, and it is refused with 2.
        QCOMPARE(station->run({"params", "set", "AddCard=4294967296", "--terminals", "1"}).exitCode, 2);
        QCOMPARE(station->run({"params", "set", "Colour=3"}).exitCode, 2);
        QCOMPARE(station->first.requestLog().size(), requests);

        // One unreachable terminal in the list is enough to make the exit code 1.
        const CliOutcome unreachable = station->run({"params", "set", "SleepTime=5", "--terminals", "1,2"});
        QCOMPARE(unreachable.exitCode, 1);
        QCOMPARE(station->run({"params", "get", "--terminal", "2"}).exitCode, 1);
        // get needs --terminal; without it the command is refused as malformed with 2.
        QCOMPARE(station->run({"params", "get"}).exitCode, 2);
    }

    // One key changes; every other field of 0x31, 0x33 and 0x15 goes back as
    // each of two terminals holds it, though they hold different values.
    void paramsSetChangesOnlyTheKeysGiven()
    {
        sim::SimTerminal &first = station->first;
        sim::SimTerminal &third = station->third;
        first.config().basicParameters = bytes("40 00 0C 0A 03 FF 21 FF");
        // Precision 2, area 44, mode 2, work code on, update and bell on, lock 9 s, alarm 200, repeat 7, verify F0.
        station->config(first).advanced = bytes("02 2C 02 01 00 01 01 09 00 00 C8 07 F0");
        station->config(first).restartTimes = bytes("04 1E 00 04 1E 00 04 1E 00");
        // Terminal 3 holds different values in every block, so any field taken from terminal 1
        // would show up.
        third.config().basicParameters = bytes("FF FF FF 05 01 FF 00 FF");
        station->config(third).advanced = bytes("00 00 00 00 00 00 00 03 00 01 F4 02 06");
        station->config(third).restartTimes = bytes("02 00 00 02 00 00 02 00 00");

        const CliOutcome set = station->run({"params", "set", "SleepTime=11", "--terminals", "1,3"});
        QCOMPARE(set.exitCode, 0);
        // Without a source option, set reads each terminal first and sends back what it read,
        // changing only the keys given.
        QVERIFY(set.out.contains(QStringLiteral("parameters not given: as each terminal holds them (read first)")));
        // 0x31: the basic block, then FF FF; 0x33 in family 5: bytes 0-11, the
        // verify mask as the family byte, FF FF; 0x15: three restart triples.
        QCOMPARE(sent(first, 0x31), QStringList{"40 00 0C 0B 03 FF 21 FF FF FF"});
        QCOMPARE(sent(first, 0x33), QStringList{"02 2C 02 01 00 01 01 09 00 00 C8 07 F0 FF FF"});
        QCOMPARE(sent(first, 0x15), QStringList{"04 1E 00 04 1E 00 04 1E 00"});
        // Terminal 3 likewise keeps its own bytes; only byte 3 changes, from 05 to 0B.
        QCOMPARE(sent(third, 0x31), QStringList{"FF FF FF 0B 01 FF 00 FF FF FF"});
        QCOMPARE(sent(third, 0x33), QStringList{"00 00 00 00 00 00 00 03 00 01 F4 02 06 FF FF"});
        QCOMPARE(sent(third, 0x15), QStringList{"02 00 00 02 00 00 02 00 00"});

        // One terminal's whole configuration to another, with a change.
        const CliOutcome like = station->run({"params", "set", "Volume=4", "--like", "1", "--terminals", "3"});
        QCOMPARE(like.exitCode, 0);
        QVERIFY(like.out.contains(QStringLiteral("parameters not given: as terminal 1 holds them")));
        // Byte 3 is 0B because the command above already wrote SleepTime 11 to terminal 1; byte 4
        // is the 04 of Volume=4.
        QCOMPARE(sent(third, 0x31).last(), QStringLiteral("40 00 0C 0B 04 FF 21 FF FF FF"));
        QCOMPARE(sent(third, 0x33).last(), QStringLiteral("02 2C 02 01 00 01 01 09 00 00 C8 07 F0 FF FF"));
        QCOMPARE(sent(third, 0x15).last(), QStringLiteral("04 1E 00 04 1E 00 04 1E 00"));

        // The values last written from the station; the restart time stays each terminal's own.
        const CliOutcome stored = station->run({"params", "set", "LockTime=3", "--from-stored", "--terminals", "1"});
        QCOMPARE(stored.exitCode, 0);
        QVERIFY(stored.out.contains(QStringLiteral("parameters not given: as last written from this station (MachineInfo.dat)")));
        QCOMPARE(sent(first, 0x15).last(), QStringLiteral("04 1E 00 04 1E 00 04 1E 00"));
        // Each byte takes three characters in spaced hex, so characters 21 and 22 are byte 7 of
        // the 0x33 data, the lock time, now 03.
        QCOMPARE(sent(first, 0x33).last().mid(21, 2), QStringLiteral("03"));
        // --from-stored and --like name two different sources, so giving both is refused with 2.
        QCOMPARE(station->run({"params", "set", "LockTime=3", "--from-stored", "--like", "1"}).exitCode, 2);
    }

    // R8M management cards: bit 0 of the flag byte when byte 0 of the card to
    // add is not 0, bit 1 the same for byte 4; an empty field is FF FF FF FF.
    void r8mManagementCards_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("request");  // empty: refused, nothing sent
        QTest::newRow("a card to add, none to delete")
            << QStringList{"AddCard=123", "DeleteCard="} << QStringLiteral("00 00 00 7B FF FF FF FF FF FF FF FF 02");
        QTest::newRow("no cards") << QStringList{"AddCard=", "DeleteCard="}
                                  << QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF 03");
        // 12345 is 0x3039 and 5 is 0x05. Both fields start with 00, so the flag is 00.
        QTest::newRow("both cards") << QStringList{"AddCard=12345", "DeleteCard=5"}
                                    << QStringLiteral("00 00 30 39 00 00 00 05 FF FF FF FF 00");
        // 16777216 is 0x01000000, one past 16777215, the largest number whose byte 0 is 0. It is
        // refused with 2 and no 0x1D request is sent.
        QTest::newRow("a card number the flag cannot carry") << QStringList{"AddCard=16777216", "DeleteCard=5"} << QString();
    }
    void r8mManagementCards()
    {
        QFETCH(QStringList, cards);
        QFETCH(QString, request);
        // R8M cards need a station of family 9, so the station made by init is replaced.
        station = std::make_unique<CliStation>(9);
        QVERIFY(station->ready);
        // The model is set on the sim before any command reads it.
        station->first.config().model = "R8M";
        const CliOutcome set = station->run(QStringList{"params", "set"} + cards + QStringList{"--terminals", "1"});
        if (request.isEmpty()) {
            QCOMPARE(set.exitCode, 2);
            QVERIFY2(set.err.join(QLatin1Char('\n')).contains(QStringLiteral("AddCard 16777216 (at most 16777215")),
                     qPrintable(set.err.join(QLatin1Char('\n'))));
            QCOMPARE(sent(station->first, 0x1D), QStringList{});
            return;
        }
        QVERIFY2(set.exitCode == 0, qPrintable(set.out.join(QLatin1Char('\n'))));
        QCOMPARE(sent(station->first, 0x1D), QStringList{request});
        // The terminal reads the flag as the empty fields: what it holds now.
        const CliOutcome got = station->run({"params", "get", "--terminal", "1"});
        // Both KEY=VALUE lines given, empty ones included, appear again in get's output.
        QVERIFY(got.out.contains(cards.first()));
        QVERIFY(got.out.contains(cards.last()));
    }

    void bells()
    {
        // Each bell is TIME/VALUE. The value may be decimal or 0x-prefixed hex, as 62 and 0x41
        // here.
        const CliOutcome set = station->run({"bells", "set", "7:30/62", "12:00/0x41", "--terminals", "1,3"});
        QCOMPARE(set.exitCode, 0);
        // No schedule was sent before: nothing after the list is cleared.
        QCOMPARE(station->config(station->first).bellSlotOrder, (QList<int>{1, 2}));
        // Slot 2 on terminal 3 holds 12:00 and 0x41; 0C is 12.
        QCOMPARE(station->config(station->third).bellSlots.value(2), bytes("0C 00 41"));
        // get prints the schedule with hours padded to 07:30 and the value 0x41 as decimal 65.
        QCOMPARE(station->run({"bells", "get"}).out, (QStringList{"07:30/62", "12:00/65"}));
        QCOMPARE(station->run({"bells", "set", "08:00/62", "--terminals", "1"}).exitCode, 0);
        // bellSlotOrder grows by 1, 2, 3. With a schedule sent before, slots beyond the new
        // one-bell list are written as well.
        QCOMPARE(station->config(station->first).bellSlotOrder, (QList<int>{1, 2, 1, 2, 3}));
        // Two bells at the same time are refused with 2, and so is a value of 0 on the next line.
        QCOMPARE(station->run({"bells", "set", "07:30/62", "07:30/2"}).exitCode, 2);
        QCOMPARE(station->run({"bells", "set", "07:30/0"}).exitCode, 2);
        // Terminal 2 is unreachable, so the command exits 1.
        QCOMPARE(station->run({"bells", "set", "08:00/62", "--terminals", "2"}).exitCode, 1);
    }

    void doorZones()
    {
        // A zone takes seven HH:MM-HH:MM ranges.
        const CliOutcome zone = station->run({"door-zones", "set", "--zone", "5", "08:00-17:30", "00:00-00:00", "00:00-00:00",
                                           "00:00-00:00", "00:00-00:00", "00:00-00:00", "09:00-12:00", "--terminals", "1"});
        QCOMPARE(zone.exitCode, 0);
        // Each range is four bytes, start hour and minute then end hour and minute, so 17:30
        // becomes 11 1E. The five 00:00-00:00 ranges are 20 zero bytes, and the zone is 28 bytes
        // in all.
        QCOMPARE(station->config(station->first).doorZones.value(5), bytes("08 00 11 1E") + QByteArray(20, '\0') + bytes("09 00 0C 00"));
        QCOMPARE(station->run({"door-zones", "set", "--door-group", "3", "1", "7", "--terminals", "1"}).exitCode, 0);
        // Group 3 gets the numbers given, 1 and 7, padded with zeros to four bytes.
        QCOMPARE(station->config(station->first).doorGroups.value(3), bytes("01 07 00 00"));
        const QStringList listed = station->run({"door-zones", "get"}).out;
        QVERIFY(listed.contains(QStringLiteral("--zone 5 08:00-17:30 00:00-00:00 00:00-00:00 00:00-00:00 00:00-00:00 00:00-00:00 09:00-12:00")));
        // get prints each zone and group as the arguments of set, with the group's zero padding
        // shown.
        QVERIFY(listed.contains(QStringLiteral("--door-group 3 1 7 0 0")));
        // Zone 33 is out of range, and a door group given a single value is refused too; both exit
        // 2.
        QCOMPARE(station->run({"door-zones", "set", "--zone", "33", "08:00-17:30"}).exitCode, 2);
        QCOMPARE(station->run({"door-zones", "set", "--door-group", "1", "1"}).exitCode, 2);
    }

    void statusList()
    {
        const CliOutcome set = station->run({"status-list", "set", "0=In", "1=Out", "--terminals", "1"});
        QCOMPARE(set.exitCode, 0);
        // Only the first 14 bytes are compared, enough to reach the start of the second name.
        QCOMPARE(station->config(station->first).statusList.left(14), bytes("02 49 6E 00 00 00 00 00 00 00 00 4F 75 74"));
        const QStringList listed = station->run({"status-list", "get"}).out;
        // get lists 16 lines, one for each ID from 0 to 15, named or not.
        QCOMPARE(listed.size(), 16);
        QCOMPARE(listed.first(), QStringLiteral("0=In"));
        // A status without a name shows the word records show; the table keeps the number.
        QCOMPARE(listed.value(2), QStringLiteral("2=状态2 (no name set)"));
        // For an unnamed status, shown holds the word records display, and text holds only its
        // number.
        const QJsonArray statuses = QJsonDocument::fromJson(station->run({"status-list", "get", "--json"}).out.join(QString()).toUtf8())
                                        .object()[QStringLiteral("statuses")].toArray();
        QCOMPARE(statuses.at(2).toObject()[QStringLiteral("shown")].toString(), QStringLiteral("状态2"));
        QCOMPARE(statuses.at(2).toObject()[QStringLiteral("text")].toString(), QStringLiteral("2"));
        // IDs run from 0 to 15, so 16 is refused with 2.
        QCOMPARE(station->run({"status-list", "set", "16=X"}).exitCode, 2);
    }

    // The list a terminal keeps, beside the station's; a bad answer shows nothing of it.
    void statusListOfATerminal()
    {
        QCOMPARE(station->run({"status-list", "set", "0=In", "1=Out", "--terminals", "1"}).exitCode, 0);
        CliOutcome got = station->run({"status-list", "get", "--terminal", "1"});
        QCOMPARE(got.exitCode, 0);
        QCOMPARE(got.out.value(0), QStringLiteral("[2026-03-02 09:30:00]1[T1]获取终端状态列表成功"));
        QCOMPARE(got.out.value(1), QStringLiteral("terminal 1 holds 2 names (short form); ID=station name | terminal's name:"));
        QCOMPARE(got.out.mid(2, 3), (QStringList{"0=In | In", "1=Out | Out", "2=状态2 (no name set) | (none)"}));
        // 18 lines: the result line, the heading, and one line for each ID from 0 to 15.
        QCOMPARE(got.out.size(), 18);
        const QJsonObject object = QJsonDocument::fromJson(station->run({"status-list", "get", "--terminal", "1", "--json"}).outText.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("terminal")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("count")).toInt(), 2);
        // form short matches the short form named in the heading; count is the 2 names set above.
        QCOMPARE(object.value(QStringLiteral("form")).toString(), QStringLiteral("short"));
        const QJsonArray statuses = object.value(QStringLiteral("statuses")).toArray();
        QCOMPARE(statuses.size(), 16);
        QCOMPARE(statuses.at(1).toObject().value(QStringLiteral("terminal")).toString(), QStringLiteral("Out"));
        QCOMPARE(statuses.at(1).toObject().value(QStringLiteral("char")).toString(), QStringLiteral("O"));
        // An ID the terminal holds no name for has a null terminal value in JSON, and (none) in
        // the text form.
        QVERIFY(statuses.at(2).toObject().value(QStringLiteral("terminal")).isNull());

        // A bad checksum on the status-list read makes the command exit 1 and print only the
        // failure line, with no partial list.
        station->first.addFault({sim::FaultKind::BadChecksum, Cmd::ReadStatusList, 0, 0});
        CliOutcome damaged = station->run({"status-list", "get", "--terminal", "1"});
        QCOMPARE(damaged.exitCode, 1);
        QCOMPARE(damaged.out, QStringList{"[2026-03-02 09:30:00]1[T1]获取终端状态列表失败"});
        QVERIFY2(damaged.errText.contains("could not be read; nothing of it is shown"), qPrintable(damaged.errText));
        station->first.clearFaults();
        // A list one byte short must fail with 1 as well.
        station->config(station->first).statusList.chop(1);
        QCOMPARE(station->run({"status-list", "get", "--terminal", "1"}).exitCode, 1);
        // Terminal 2 has no listener and terminal 9 was never added; both exit 1.
        QCOMPARE(station->run({"status-list", "get", "--terminal", "2"}).exitCode, 1);
        QCOMPARE(station->run({"status-list", "get", "--terminal", "9"}).exitCode, 1);
        // Without --terminal, the station's table as before.
        QCOMPARE(station->run({"status-list", "get"}).out.size(), 16);
    }

    void statusSwitch()
    {
        // K4 has the status switch. Terminal 3 keeps its default model, which the refusal below
        // names as R16+.
        station->first.config().model = "K4";
        // Seven ranges, Monday to Sunday; 9:30 without a leading zero is accepted.
        const QString week = QStringLiteral("08:00-12:00,08:00-12:00,08:00-12:00,08:00-12:00,17:05-18:00,00:00-00:00,9:30-10:00");
        const CliOutcome set = station->run({"status-switch", "set", "--setting", "7", "--status", "1", "--week", week, "--terminals", "1"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out.last(), QStringLiteral("[2026-03-02 09:30:00]1[T1]设置考勤状态切换成功"));
        // Setting 7 is seven four-byte ranges, with 17:05 as 11 05 and 9:30 as 09 1E, then the
        // status 01: 29 bytes.
        QCOMPARE(station->config(station->first).statusSwitches.value(7),
                 bytes("08 00 0C 00 08 00 0C 00 08 00 0C 00 08 00 0C 00 11 05 12 00 00 00 00 00 09 1E 0A 00 01"));

        const CliOutcome got = station->run({"status-switch", "get", "--terminal", "1", "--setting", "7"});
        QCOMPARE(got.exitCode, 0);
        QCOMPARE(got.out, (QStringList{"[2026-03-02 09:30:00]1[T1]获取考勤状态切换设置成功", "Monday 08:00-12:00",
                                       "Tuesday 08:00-12:00", "Wednesday 08:00-12:00", "Thursday 08:00-12:00",
                                       "Friday 17:05-18:00", "Saturday 00:00-00:00", "Sunday 09:30-10:00",
                                       "status 1 签退"}));
        const CliOutcome json = station->run({"status-switch", "get", "--terminal", "1", "--setting", "7", "--json"});
        const QJsonObject object = QJsonDocument::fromJson(json.outText.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("setting")).toInt(), 7);
        QCOMPARE(object.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("terminal")).toInt(), 1);
        // Index 4 of the week array is Friday, since index 0 is Monday.
        const QJsonObject friday = object.value(QStringLiteral("week")).toArray().at(4).toObject();
        QCOMPARE(friday.value(QStringLiteral("day")).toString(), QStringLiteral("Friday"));
        QCOMPARE(friday.value(QStringLiteral("start")).toString(), QStringLiteral("17:05"));
        QCOMPARE(friday.value(QStringLiteral("end")).toString(), QStringLiteral("18:00"));

        // Terminal 3's model has no status switch: its line, left unchanged, exit code 1.
        const CliOutcome partly = station->run({"status-switch", "set", "--setting", "2", "--status", "0", "--week", week,
                                                "--terminals", "1,3"});
        // One refusing terminal is enough for exit 1, while terminal 1 still takes setting 2.
        QCOMPARE(partly.exitCode, 1);
        QVERIFY(partly.out.contains(QStringLiteral("[2026-03-02 09:30:00]3[T3]该机型无此功能R16+")));
        QVERIFY(station->config(station->first).statusSwitches.contains(2));
        QVERIFY(station->config(station->third).statusSwitches.isEmpty());
        const CliOutcome unsupported = station->run({"status-switch", "get", "--terminal", "3", "--setting", "2"});
        QCOMPARE(unsupported.exitCode, 1);
        QCOMPARE(unsupported.out, QStringList{"[2026-03-02 09:30:00]3[T3]该机型无此功能R16+"});
        // Terminal 2 is unreachable, so this exits 1 again.
        QCOMPARE(station->run({"status-switch", "get", "--terminal", "2", "--setting", "2"}).exitCode, 1);
        // A bad checksum on the read answer gives only the failure line and exit 1.
        station->first.addFault({sim::FaultKind::BadChecksum, Cmd::ReadStatusSwitch, 0, 0});
        const CliOutcome damaged = station->run({"status-switch", "get", "--terminal", "1", "--setting", "7"});
        QCOMPARE(damaged.exitCode, 1);
        QCOMPARE(damaged.out, QStringList{"[2026-03-02 09:30:00]1[T1]获取考勤状态切换设置失败"});

        // Bad values: exit code 2, a line naming the option, no terminal asked.
        const int requests = static_cast<int>(station->first.requestLog().size());
        // Each case pairs bad arguments with part of the expected message. section(',', 0, 5)
        // keeps six of the seven ranges, and 24:05 names an hour past 23.
        const struct {
            QStringList args;
            const char *says;
        } wrong[] = {
            {{"--setting", "0", "--status", "1", "--week", week}, "--setting takes a number 1-16"},
            {{"--setting", "1", "--status", "16", "--week", week}, "--status takes a number 0-15"},
            {{"--setting", "1", "--status", "1", "--week", week.section(',', 0, 5)}, "--week takes seven HH:MM-HH:MM ranges"},
            {{"--setting", "1", "--status", "1", "--week", QString(week).replace("17:05", "24:05")}, "--week takes seven"},
            {{"--setting", "1", "--status", "1"}, "--week is required"},
        };
        for (const auto &w : wrong) {
            const CliOutcome o = station->run(QStringList{"status-switch", "set"} + w.args + QStringList{"--terminals", "1"});
            QCOMPARE(o.exitCode, 2);
            QVERIFY2(o.errText.contains(QLatin1String(w.says)), qPrintable(o.errText));
        }
        // get takes settings from 1 to 16, so 17 is refused, and --setting cannot be left out.
        QCOMPARE(station->run({"status-switch", "get", "--terminal", "1", "--setting", "17"}).exitCode, 2);
        QCOMPARE(station->run({"status-switch", "get", "--terminal", "1"}).exitCode, 2);
        QCOMPARE(station->first.requestLog().size(), requests);
    }

private:
    // Made in init and dropped in cleanup; r8mManagementCards replaces it with a family 9 station.
    std::unique_ptr<CliStation> station;
};

QTEST_GUILESS_MAIN(TestCliConfig)
#include "test_cli_config.moc"
