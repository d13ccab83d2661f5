// The configuration commands against the simulated terminal over TCP loopback
// and a pseudo-terminal: what each load reads, what each write leaves in the
// terminal, and what a terminal that answers badly gets (nothing half-written).
#include "session/batch_run.h"
#include "sim_configuration.h"
#include "sim_fleet.h"
#include "sim_transports.h"
#include "link/terminal_frame.h"
#include "terminal_config/bell_schedule.h"
#include "terminal_config/door_zones.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/parameters.h"
#include "terminal_config/status_list.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::bytes;
using velora::test::SimFleet;
using sim::FaultKind;
using sim::SimConfiguration;

namespace {

// A fleet whose terminal 1 may sit behind a pseudo-terminal on RS485 port 1.
struct ConfigFleet : SimFleet {
    // Declared before file, whose path is built from dir; members are initialized in declaration
    // order, so this order is required.
    QTemporaryDir dir;
    MachineInfoFile file{dir.filePath(QStringLiteral("MachineInfo.dat"))};
    std::unique_ptr<sim::SimPty> pty;

    ConfigFleet(int count, std::initializer_list<int> absent = {}, bool serial = false) : SimFleet(count, absent)
    {
        timeouts.delayTimeMs = 5;
        timeouts.comRespTimeoutSec = 1;
        if (!serial)
            return;
        // Terminal 0's TCP server is destroyed so that its terminal can be reached only through
        // the pseudo-terminal.
        servers[0].reset();
        pty = std::make_unique<sim::SimPty>(*terminals[0]);
        // When the pseudo-terminal fails to open, this returns before any mapping, and row 0 stays
        // a network row with no server behind it.
        if (!pty->open())
            return;
        // RS485 port 1 is mapped to the pty device, and row 0 is switched to link mode 2 with
        // address "1" so the session reaches terminal 0 through that port.
        ports.setMapped(1, pty->devicePath());
        TerminalRow row = list.row(0);
        row.linkMode = QStringLiteral("2");
        row.address = QStringLiteral("1");
        list.updateRow(0, row);
    }
    // i is the zero-based index into terminals, not the terminal number printed in lines such as
    // "1[T1]...".
    SimConfiguration &config(int i) { return terminals[static_cast<size_t>(i)]->group<SimConfiguration>(); }
    QByteArray basic(int i) { return terminals[static_cast<size_t>(i)]->config().basicParameters; }
};

// The parameter set that every write test sends; loadFallsBackToTheFile stores it in the file and
// expects some of its values back.
ParameterValues edited()
{
    ParameterValues v;
    v.password = QStringLiteral("0012");
    v.sleep = QStringLiteral("300");
    v.volume = QStringLiteral("4");
    v.dateFormat = 1;
    v.precision = 2;
    v.recordAlarm = QStringLiteral("6000");
    v.repeat = QStringLiteral("7");
    v.wiegandHead = QStringLiteral("300");
    v.wiegandMode = 2;
    v.lockTime = QStringLiteral("6");
    v.doorSensor = QStringLiteral("30");
    v.verifyMode = QStringLiteral("250");
    v.restart = QTime(4, 30, 15);
    return v;
}

} // namespace

class TestConfigurationTerminal : public QObject {
    Q_OBJECT
private slots:
    void loadReadsTheFirstTickedTerminal()
    {
        // Only row 1 is ticked, so the load must pass over row 0. Terminal 0 gets no
        // basic-parameter read, row 1 is marked connected, and a successful load writes no line.
        ConfigFleet f(2);
        f.tickOnly({1});
        f.terminals[1]->config().basicParameters = bytes("40 00 0C 0A 03 FF 21 FF");
        f.config(1).advanced = bytes("02 2C 02 01 01 00 01 0F 00 13 88 05 00");
        f.config(1).restartTimes = bytes("04 1E 0F 00 00 00 00 00 00");
        // Starts false so the QVERIFY below fails if the load never sets the flag.
        bool fromTerminal = false;
        const ParameterValues v = LoadParameters(*f.session, 5, f.file, &fromTerminal);
        QVERIFY(fromTerminal);
        QCOMPARE(v.password, QStringLiteral("0012"));
        QCOMPARE(v.sleep, QStringLiteral("10"));
        QCOMPARE(v.timeFormat, 1);
        QCOMPARE(v.dateFormat, 2);
        QCOMPARE(v.wiegandHead, QStringLiteral("44"));
        QCOMPARE(v.recordAlarm, QStringLiteral("5000"));
        QCOMPARE(v.verifyMode, QStringLiteral("252"));
        QCOMPARE(v.doorSensor, QStringLiteral("0"));
        QCOMPARE(v.restart, QTime(4, 30, 15));
        QCOMPARE(f.requests(0, Cmd::ReadBasicParameters), 0);
        QCOMPARE(f.list.row(1).connected, QStringLiteral("1"));
        QVERIFY(!f.session->linkInUse);
        QVERIFY(f.surface.lines.isEmpty());
    }

    // An unreachable or unreadable first terminal: the file's values, the lines, the mark.
    void loadFallsBackToTheFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("lines");
        // An absent terminal gives one line. A terminal that answers badly gives its read-failure
        // line first, then the same unreachable line.
        QTest::newRow("unreachable") << false << "" << QStringList{"1[T1]连接不到机器"};
        QTest::newRow("advanced block refused") << true << "short" << QStringList{"1[T1]获取终端参数失败", "1[T1]连接不到机器"};
        QTest::newRow("basic block damaged") << true << "bad-crc" << QStringList{"1[T1]获取终端参数失败", "1[T1]连接不到机器"};
    }

    void loadFallsBackToTheFile()
    {
        QFETCH(bool, present);
        QFETCH(QString, fault);
        QFETCH(QStringList, lines);
        // With index 0 absent, nothing listens at 127.0.0.1.
        ConfigFleet f(1, present ? std::initializer_list<int>{} : std::initializer_list<int>{0});
        if (fault == QLatin1String("short"))
            f.config(0).advanced = bytes("02 2C 02 01");  // an answer shorter than the block
        else if (!fault.isEmpty())
            f.terminals[0]->addFault({FaultKind::BadChecksum, Cmd::ReadBasicParameters});
        ParameterValues stored = edited();
        QVERIFY(f.file.writeParameters(stored));
        // Starts true so the test sees the load clear it on fallback.
        bool fromTerminal = true;
        const ParameterValues v = LoadParameters(*f.session, 10, f.file, &fromTerminal);
        QVERIFY(!fromTerminal);
        QCOMPARE(v.password, QStringLiteral("0012"));
        QCOMPARE(v.sleep, QStringLiteral("300"));
        QCOMPARE(v.verifyMode, QStringLiteral("249"));
        QCOMPARE(f.surface.lines, lines);
        // The failed load marks row 0 unreachable ("0") and leaves the link released.
        QCOMPARE(f.list.row(0).connected, QStringLiteral("0"));
        QVERIFY(!f.session->linkInUse);
    }

    // Every ticked terminal gets the same blocks; the file follows a terminal that took them all.
    void writeReachesEveryTerminal()
    {
        // Three terminals with index 1 absent: rows 0 and 2 take the write, row 1 gets the
        // unreachable line, and the status line reports one failure.
        ConfigFleet f(3, {1});
        const ParameterValues v = edited();
        // Family 0: the checks below expect neither restart-time nor model-settings writes.
        const ParameterBlocks blocks = BuildParameterBlocks(v, 0);
        QVERIFY(BatchRun(*f.session, WriteParametersBatch(blocks, v, 0, &f.file)));
        for (int i : {0, 2}) {
            QCOMPARE(f.basic(i), bytes("40 00 0C FA 04 00 10 00"));  // language and byte 7 kept (sent as FF)
            QCOMPARE(f.config(i).advanced, bytes("02 2C 02 00 00 00 00 06 00 13 88 07 1E"));
            QCOMPARE(f.requests(i, Cmd::WriteRestartTimes), 0);
            QCOMPARE(f.requests(i, Cmd::WriteModelSettings), 0);
        }
        QCOMPARE(f.surface.lines, (QStringList{"设置考勤机参数...", "1[T1]设置考勤机参数成功", "2[T2]连接不到机器",
                                               "3[T3]设置考勤机参数成功"}));
        QCOMPARE(f.surface.status, QStringLiteral("设置考勤机高级参数完成，1 台考勤机未能完成，详见信息栏"));
        ParameterValues saved;
        // The file is read back after a batch in which one terminal failed; the values come from
        // the terminals that took every block.
        f.file.readParameters(saved);
        QCOMPARE(saved.sleep, QStringLiteral("300"));
        QCOMPARE(saved.repeat, QStringLiteral("7"));
    }

    void writeByFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("restartWrites");
        QTest::addColumn<QByteArray>("familyByte");
        QTest::addColumn<QByteArray>("modelWrite");
        // Columns: the family passed to both BuildParameterBlocks and WriteParametersBatch, the
        // model the terminal reports, the expected number of restart-time writes, the last byte
        // the advanced block keeps, and the expected model-settings frame (empty means none is
        // sent).
        QTest::newRow("family 5: restart times and verify mode") << 5 << QByteArray("R16+") << 1 << bytes("FA") << QByteArray();
        QTest::newRow("family 6: verify mode, no restart times") << 6 << QByteArray("R16+") << 0 << bytes("FA") << QByteArray();
        QTest::newRow("family 8 without R86") << 8 << QByteArray("R8") << 0 << bytes("1E") << QByteArray();
        QTest::newRow("family 8, R86: the password") << 8 << QByteArray("R86") << 0 << bytes("1E")
                                                     << bytes("40 00 0C FF FF FF FF FF FF FF FF FF FF");
        QTest::newRow("family 9, R8M: the cards") << 9 << QByteArray("R8M") << 0 << bytes("1E")
                                                  << bytes("00 00 30 39 FF FF FF FF FF FF FF FF 02");
    }

    void writeByFamily()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, model);
        QFETCH(int, restartWrites);
        QFETCH(QByteArray, familyByte);
        QFETCH(QByteArray, modelWrite);
        ConfigFleet f(1);
        f.terminals[0]->config().model = model;
        // An R8M terminal answers its own settings with a code of its own.
        if (model == "R8M")
            f.config(0).modelSettingsReturnCode = 2;
        ParameterValues v = edited();
        // The card is set for every row, but only the family 9 row expects a model-settings write,
        // and the card is in that frame.
        v.cardToAdd = QStringLiteral("12345");
        QVERIFY(BatchRun(*f.session, WriteParametersBatch(BuildParameterBlocks(v, family), v, family, &f.file)));
        QCOMPARE(f.surface.lines.last(), QStringLiteral("1[T1]设置考勤机参数成功"));
        QCOMPARE(f.requests(0, Cmd::WriteRestartTimes), restartWrites);
        if (restartWrites)
            QCOMPARE(f.config(0).restartTimes, bytes("04 1E 0F 04 1E 0F 04 1E 0F"));
        QCOMPARE(f.config(0).advanced.right(1), familyByte);
        QCOMPARE(f.requests(0, Cmd::WriteModelSettings), modelWrite.isEmpty() ? 0 : 1);
        QCOMPARE(f.config(0).lastModelWrite, modelWrite);
        // The step order: basic, restart times, advanced, model settings.
        QList<int> order;
        // Every request's command byte is collected in the order received. ReadModel requests are
        // then removed, so only the write steps are compared.
        for (const QByteArray &r : f.terminals[0]->requestLog())
            order << static_cast<std::uint8_t>(r.at(5));
        order.removeAll(Cmd::ReadModel);
        QList<int> expected{Cmd::WriteBasicParameters};
        if (restartWrites)
            expected << Cmd::WriteRestartTimes;
        expected << Cmd::WriteAdvancedParameters;
        if (!modelWrite.isEmpty())
            expected << Cmd::WriteModelSettings;
        QCOMPARE(order, expected);
    }

    void modelSettingsLoad()
    {
        // One fleet serves two loads. Between them the terminal's model changes and the list's
        // model for row 0 is cleared, so the second load runs against the terminal now reporting
        // R8M.
        ConfigFleet f(1);
        f.terminals[0]->config().model = "R86";
        f.terminals[0]->config().basicParameters = bytes("FF FF FF 0A 03 00 00 00");
        f.config(0).modelSettings = bytes("61 E2 40 FF FF FF FF FF");
        bool fromTerminal = false;
        QCOMPARE(LoadParameters(*f.session, 8, f.file, &fromTerminal).password, QStringLiteral("123456"));
        QVERIFY(fromTerminal);
        f.terminals[0]->config().model = "R8M";
        f.list.setModel(0, QString());
        f.config(0).modelSettings = bytes("00 00 30 39 FF FF FF FF");
        // Return code 2 for model settings, as in writeByFamily's R8M row.
        f.config(0).modelSettingsReturnCode = 2;
        const ParameterValues cards = LoadParameters(*f.session, 9, f.file, &fromTerminal);
        QCOMPARE(cards.cardToAdd, QStringLiteral("12345"));
        // The terminal's stored settings yield a card to add but none to delete.
        QCOMPARE(cards.cardToDelete, QString());
    }

    void writeAgainstFaults_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("lastSent");
        QTest::addColumn<QString>("line");
        const int basic = Cmd::WriteBasicParameters, restart = Cmd::WriteRestartTimes, advanced = Cmd::WriteAdvancedParameters;
        // A failure on the basic block gets a different line from a failure at a later step, which
        // shares `failed`.
        const QString basicFailed = QStringLiteral("1[T1]设置考勤机高级参数失败");
        const QString failed = QStringLiteral("1[T1]设置考勤机参数失败");
        const QString done = QStringLiteral("1[T1]设置考勤机参数成功");
        // Each fault is run over both links; the pty rows go through ConfigFleet's serial path.
        for (bool serial : {false, true}) {
            const char *link = serial ? "pty" : "tcp";
            QTest::addRow("%s: bad checksum on the basic block", link)
                << serial << int(FaultKind::BadChecksum) << basic << 0 << basic << basicFailed;
            QTest::addRow("%s: silence on the restart times", link)
                << serial << int(FaultKind::Silence) << restart << 0 << restart << failed;
            QTest::addRow("%s: wrong code on the advanced block", link)
                << serial << int(FaultKind::WrongCode) << advanced << 0 << advanced << failed;
            // The serial line takes bytes beyond the announced frame as a damaged
            // answer, and a late copy of an answer as the (wrong) answer to the
            // next request; the network link takes the frame and lets go of the rest.
            QTest::addRow("%s: surplus after the basic block", link)
                << serial << int(FaultKind::ExtraAfter) << basic << 0 << (serial ? basic : advanced)
                << (serial ? basicFailed : done);
            // Traced: on tcp the late copy is let go and the write ends at the advanced block as
            // done. On the pty it is taken as the restart-times answer, so the write stops there
            // and fails.
            QTest::addRow("%s: a late copy of the basic block's answer", link)
                << serial << int(FaultKind::Duplicate) << basic << 20 << (serial ? restart : advanced) << (serial ? failed : done);
            QTest::addRow("%s: a late copy of the restart times' answer", link)
                << serial << int(FaultKind::Duplicate) << restart << 20 << advanced << (serial ? failed : done);
        }
        // Only the network link can drop a connection, so this row has no pty twin.
        QTest::newRow("tcp: dropped on the advanced block")
            << false << int(FaultKind::DropConnection) << advanced << 0 << advanced << failed;
    }

    // A terminal that answers badly: the write stops at the step that failed
    // with its line, nothing after it is sent and the file is not written.
    void writeAgainstFaults()
    {
        QFETCH(bool, serial);
        QFETCH(int, kind);
        QFETCH(int, command);
        QFETCH(int, param);
        QFETCH(int, lastSent);
        QFETCH(QString, line);
        ConfigFleet f(1, {}, serial);
        QVERIFY(!serial || f.pty);
        // One fault, on the command under test, carrying the row's param.
        f.terminals[0]->addFault({FaultKind(kind), std::uint8_t(command), 1, param});
        const ParameterValues v = edited();
        // With family 5 the steps run basic, restart times, advanced, so a fault on one step
        // leaves the later ones unsent.
        QVERIFY(BatchRun(*f.session, WriteParametersBatch(BuildParameterBlocks(v, 5), v, 5, &f.file)));
        // A line ending in 成功 means the write finished. Then row 0 must be marked connected and
        // the file must exist; otherwise neither holds.
        const bool done = line.endsWith(QStringLiteral("成功"));
        QCOMPARE(f.surface.lines.last(), line);
        QCOMPARE(f.list.row(0).connected, done ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(QFile::exists(f.file.path()), done);
        // Ends as the command byte of the last request other than ReadModel, which must be the
        // step the row expects to be sent last.
        int last = 0;
        for (const QByteArray &r : f.terminals[0]->requestLog())
            if (static_cast<std::uint8_t>(r.at(5)) != Cmd::ReadModel)
                last = static_cast<std::uint8_t>(r.at(5));
        QCOMPARE(last, lastSent);
        if (done)
            QCOMPARE(f.config(0).advanced, bytes("02 2C 02 00 00 00 00 06 00 13 88 07 FA"));
    }

    // Bell slots over the serial line: cleared up to the first empty one;
    // the first failing slot ends that terminal only.
    void bellSchedule()
    {
        // Terminal 0 is behind the pseudo-terminal and terminal 1 stays on TCP, so both links get
        // the bell batch.
        ConfigFleet f(2, {}, true);
        QVERIFY(f.pty);
        const QList<BellEntry> entries{{QStringLiteral("07:30"), 62}, {QStringLiteral("12:00"), 65}};
        // Two entries with a count of 4: slots 1 to 4 are written in order, and slot 4 is sent
        // empty.
        QVERIFY(BatchRun(*f.session, BellScheduleBatch(entries, 4)));
        QCOMPARE(f.config(0).bellSlotOrder, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(f.config(0).bellSlots.value(1), bytes("07 1E 3E"));
        QCOMPARE(f.config(0).bellSlots.value(4), bytes("00 00 00"));
        QCOMPARE(f.config(1).bellSlotOrder, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(f.surface.lines, (QStringList{"设置打铃时间...", "1[T1]设置打铃时间成功", "2[T2]设置打铃时间成功"}));

        ConfigFleet g(2, {}, true);
        g.terminals[0]->addFault({FaultKind::Silence, Cmd::WriteBellSlot, 2, 0});
        QVERIFY(BatchRun(*g.session, BellScheduleBatch(entries, 0)));
        // The terminal took slot 2 but never answered: nothing after it is sent.
        QCOMPARE(g.config(0).bellSlotOrder, (QList<int>{1, 2}));
        // With a count of 0 the healthy terminal receives 30 slot writes, and terminal 0's failure
        // does not stop the batch from reaching it.
        QCOMPARE(g.config(1).bellSlotOrder.size(), 30);
        QCOMPARE(g.surface.lines, (QStringList{"设置打铃时间...", "1[T1]设置打铃时间失败", "2[T2]设置打铃时间成功"}));
        QCOMPARE(g.list.row(0).connected, QStringLiteral("0"));
    }

    // A model without the capability gets the Msg99 line, nothing is sent, its mark stays.
    void zonesAndGroups()
    {
        ConfigFleet f(2);
        // Terminal 1 reports a model without this capability and is marked reachable beforehand,
        // so the test can see the mark kept when nothing is sent.
        f.terminals[1]->config().model = "RK-X-J";
        f.list.markReachable(1, true);
        DoorZone zone;
        zone.number = 5;
        zone.start[0] = QTime(8, 0);
        zone.end[0] = QTime(17, 30);
        QVERIFY(BatchRun(*f.session, DoorZoneBatch(zone)));
        // Only the first period of the zone is set; the remaining 24 bytes of the stored zone stay
        // zero.
        QCOMPARE(f.config(0).doorZones.value(5), bytes("08 00 11 1E") + QByteArray(24, '\0'));
        QCOMPARE(f.requests(1, Cmd::WriteDoorZone), 0);
        QCOMPARE(f.list.row(1).connected, QStringLiteral("1"));
        DoorGroup group;
        group.number = 3;
        group.zones = {1, 7, 0, 0};
        QVERIFY(BatchRun(*f.session, DoorGroupBatch(group)));
        QCOMPARE(f.config(0).doorGroups.value(3), bytes("01 07 00 00"));
        QCOMPARE(f.surface.lines, (QStringList{"设置开门时间段...", "1[T1]设置开门时间段成功", "2[T2]该机型无此功能RK-X-J",
                                               "设置组...", "1[T1]设置组成功", "2[T2]该机型无此功能RK-X-J"}));
        // Marked unreachable before the second group batch and still "0" afterwards: for the
        // unsupported model the mark is left as it was, either way.
        f.list.markReachable(1, false);
        QVERIFY(BatchRun(*f.session, DoorGroupBatch(group)));
        QCOMPARE(f.list.row(1).connected, QStringLiteral("0"));
    }

    void statusSwitch()
    {
        ConfigFleet f(2);
        // Both terminals report K4. Later, switching terminal 1 to R16+ gives the
        // unsupported-model line.
        f.terminals[0]->config().model = "K4";
        f.terminals[1]->config().model = "K4";
        StatusSwitch s;
        s.setting = 7;
        s.start[0] = QTime(17, 5);
        s.end[0] = QTime(18, 0);
        s.status = 3;
        QVERIFY(BatchRun(*f.session, StatusSwitchBatch(s)));
        // The terminal keeps the encoding without its first byte.
        QCOMPARE(f.config(1).statusSwitches.value(7), s.encode().mid(1));
        // The read goes to the first ticked row, so ticking only row 1 makes terminal 2 the one
        // read.
        f.tickOnly({1});
        StatusSwitch read;
        QVERIFY(ReadStatusSwitchFromFirstTicked(*f.session, 7, &read));
        QCOMPARE(read.encode(), s.encode());
        QCOMPARE(f.surface.lines.last(), QStringLiteral("2[T2]获取考勤状态切换设置成功"));
        // A damaged checksum on the read makes it return false with the read-failure line for T2.
        f.terminals[1]->addFault({FaultKind::BadChecksum, Cmd::ReadStatusSwitch, 0, 0});
        QVERIFY(!ReadStatusSwitchFromFirstTicked(*f.session, 7, &read));
        QCOMPARE(f.surface.lines.last(), QStringLiteral("2[T2]获取考勤状态切换设置失败"));
        f.terminals[1]->config().model = "R16+";
        // Clearing the list's model makes the next read go against R16+, which ends in the
        // unsupported-model line.
        f.list.setModel(1, QString());
        QVERIFY(!ReadStatusSwitchFromFirstTicked(*f.session, 7, &read));
        QCOMPARE(f.surface.lines.last(), QStringLiteral("2[T2]该机型无此功能R16+"));
    }

    // The one-frame commands against a terminal that answers badly: their own
    // failure line, the unreachable mark, and the batch goes on.
    void oneFrameCommandsAgainstFaults_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");
        for (bool serial : {false, true}) {
            const char *link = serial ? "pty" : "tcp";
            QTest::addRow("%s: zone, bad checksum", link) << serial << "zone" << int(FaultKind::BadChecksum) << "1[T1]设置开门时间段失败";
            QTest::addRow("%s: group, wrong code", link) << serial << "group" << int(FaultKind::WrongCode) << "1[T1]设置组失败";
            QTest::addRow("%s: status switch, silence", link) << serial << "switch" << int(FaultKind::Silence) << "1[T1]设置考勤状态切换失败";
            QTest::addRow("%s: status list, bad checksum", link) << serial << "list" << int(FaultKind::BadChecksum) << "1[T1]设置终端状态列表失败";
            // Kind -1 means no injected fault: the short answer comes from the status switch
            // stored on the terminal.
            QTest::addRow("%s: status switch read, short answer", link) << serial << "read" << -1 << "1[T1]获取考勤状态切换设置失败";
        }
        QTest::newRow("tcp: zone, dropped") << false << "zone" << int(FaultKind::DropConnection) << "1[T1]设置开门时间段失败";
    }

    void oneFrameCommandsAgainstFaults()
    {
        QFETCH(bool, serial);
        QFETCH(QString, command);
        QFETCH(int, kind);
        QFETCH(QString, line);
        ConfigFleet f(2, {}, serial);
        QVERIFY(!serial || f.pty);
        // Door zones on a model that has them, the status switch on one with ten fingers.
        const bool door = command == QLatin1String("zone") || command == QLatin1String("group");
        // Both terminals get the model, so terminal 2 can succeed and show that the batch goes on
        // past terminal 1's failure.
        for (auto &t : f.terminals)
            t->config().model = door ? "R16+" : "K4";
        const std::uint8_t code = command == QLatin1String("zone")     ? Cmd::WriteDoorZone
                                  : command == QLatin1String("group")  ? Cmd::WriteDoorGroup
                                  : command == QLatin1String("switch") ? Cmd::WriteStatusSwitch
                                  : command == QLatin1String("list")   ? Cmd::WriteStatusList
                                                                       : Cmd::ReadStatusSwitch;
        if (kind >= 0)
            f.terminals[0]->addFault({FaultKind(kind), code, 0, 0});
        QStringList names;
        for (int i = 0; i < StatusCount; ++i)
            names << QString::number(i);
        DoorZone zone;
        DoorGroup group;
        StatusSwitch setting;
        if (command == QLatin1String("read")) {
            // Slot 1 holds only 10 bytes, so the read must fail on length alone, with no checksum
            // or timing fault.
            f.config(0).statusSwitches[1] = QByteArray(10, '\0');  // an answer shorter than the week
            f.tickOnly({0});
            StatusSwitch read;
            QVERIFY(!ReadStatusSwitchFromFirstTicked(*f.session, 1, &read));
        } else {
            // Default-constructed zone, group and setting are sent; what is tested is the handling
            // of a bad answer.
            const BatchPlan plan = command == QLatin1String("zone")     ? DoorZoneBatch(zone)
                                   : command == QLatin1String("group")  ? DoorGroupBatch(group)
                                   : command == QLatin1String("switch") ? StatusSwitchBatch(setting)
                                                                        : StatusListBatch(names);
            QVERIFY(BatchRun(*f.session, plan));
            // left(6) of a line like "2[T2]设置..." is "2[T2]设". That prefix matches every set line
            // for T2, and together with the connected mark it shows the batch reached terminal 2.
            QCOMPARE(f.surface.lines.last().left(6), QStringLiteral("2[T2]设"));
            QCOMPARE(f.list.row(1).connected, QStringLiteral("1"));
        }
        QVERIFY(f.surface.lines.contains(line));
        QCOMPARE(f.list.row(0).connected, QStringLiteral("0"));
        QVERIFY(!f.session->linkInUse);
    }

    // The terminal tells the status list it keeps (0x70) as it was written.
    void statusListReadBack()
    {
        // A bare SimTerminal with no link: requests go straight to handle and its reply comes back
        // directly.
        sim::SimTerminal t;
        // One count byte plus 160 bytes of entries, 161 in all, the length of the short-form list
        // in statusList.
        const QByteArray written = bytes("01 41") + QByteArray(159, '\0');
        t.handle(TerminalFrame::buildRequest(1, Cmd::WriteStatusList, written));
        const sim::SimReply reply = t.handle(TerminalFrame::buildRequest(1, Cmd::ReadStatusList));
        QCOMPARE(reply.chunks.size(), 1);
        // The list follows the response header in the single reply chunk, unchanged from what was
        // written.
        QCOMPARE(reply.chunks[0].bytes.mid(TerminalFrame::ResponseHeaderSize, 161), written);
    }

    // The list written comes back as it was sent: the short form name for name,
    // the wide form with the tenth character of a ten-character name lost to
    // the entry's forced last byte.
    void statusListRoundTrip()
    {
        ConfigFleet f(2);
        // This firmware gives terminal 2 the wide form, while terminal 1 keeps the default and the
        // short form.
        f.terminals[1]->config().firmware = "V2.00.80";
        QStringList names;
        for (int i = 0; i < StatusCount; ++i)
            names << QString::number(i);
        names[0] = QStringLiteral("上班");
        names[1] = QStringLiteral("Out");
        names[2] = QStringLiteral("ABCDEFGHIJ");
        names[3] = QStringLiteral("加班开始");
        // Only the first four names come back, so neither the default "4" in slot 4 nor this name
        // in slot 5 appears in either read list.
        names[5] = QStringLiteral("after a gap");
        QVERIFY(BatchRun(*f.session, StatusListBatch(names)));
        TerminalStatusList shortList, wideList;
        QVERIFY(ReadStatusListOf(*f.session, 0, &shortList));
        QVERIFY(!shortList.wide);
        QCOMPARE(shortList.names, names.mid(0, 4));
        QVERIFY(ReadStatusListOf(*f.session, 1, &wideList));
        QVERIFY(wideList.wide);
        QCOMPARE(wideList.names, (QStringList{"上班", "Out", "ABCDEFGHI", "加班开始"}));
        // The first three lines belong to the write batch (its heading and two successes); mid(3)
        // keeps only the two read lines.
        QCOMPARE(f.surface.lines.mid(3), (QStringList{"1[T1]获取终端状态列表成功", "2[T2]获取终端状态列表成功"}));
        QCOMPARE(f.list.row(0).connected, QStringLiteral("1"));
    }

    // A name cut at ten bytes inside a character reads back without the half character.
    void statusListDecodesTheShortForm()
    {
        StatusListForm form;
        form.codePage = 936;
        QByteArray data(161, '\0');
        // Count 2: entries start at offsets 1 and 11, ten bytes each, so the X at offset 21 lies
        // past both and is not read.
        data[0] = 2;
        data.replace(1, 10, QByteArray::fromHex("41 42 43 44 45 46 47 48 49 D6"));  // ABCDEFGHI and half of 中
        data.replace(11, 4, QByteArray::fromHex("D6 D0 CE C4"));                       // 中文
        data[21] = 'X';  // beyond the count: not a name
        TerminalStatusList list;
        QVERIFY(DecodeStatusList(data, form, &list));
        QCOMPARE(list.names, (QStringList{"ABCDEFGHI", "中文"}));
        // The same data read as UTF-8: entry 1 now ends in two bytes of a three-byte character,
        // and those two bytes are dropped.
        form.utf8 = true;
        data.replace(1, 10, QByteArray("AAAAAAAA") + QByteArray::fromHex("E4 B8"));  // half of 中 in UTF-8
        QVERIFY(DecodeStatusList(data, form, &list));
        QCOMPARE(list.names.first(), QStringLiteral("AAAAAAAA"));
        // A count of 0 still decodes successfully, to no names.
        data[0] = 0;
        QVERIFY(DecodeStatusList(data, form, &list));
        QVERIFY(list.names.isEmpty());
    }

    // Whatever is wrong with the answer, nothing of it is taken: the line, the
    // unreachable mark, and the list the caller holds stays as it was.
    void statusListReadAgainstFaults_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("kind");  // -1: no fault, the list the terminal keeps is wrong
        QTest::addColumn<QByteArray>("kept");
        // `one` is a valid one-entry short list of 161 bytes; `seventeen` is the same bytes with
        // the count set to 17.
        const QByteArray one = bytes("01 41") + QByteArray(159, '\0');
        QByteArray seventeen = one;
        seventeen[0] = 17;
        for (bool serial : {false, true}) {
            const char *link = serial ? "pty" : "tcp";
            QTest::addRow("%s: damaged checksum", link) << serial << int(FaultKind::BadChecksum) << one;
            QTest::addRow("%s: silence", link) << serial << int(FaultKind::Silence) << one;
            QTest::addRow("%s: wrong code", link) << serial << int(FaultKind::WrongCode) << one;
            QTest::addRow("%s: a surplus answer after it", link) << serial << int(FaultKind::ExtraAfter) << one;
            // The lengths 160, 162 and 320, a lone count byte and a count of 17 are all stored on
            // the terminal as is, with no fault, and every one must be refused.
            QTest::addRow("%s: 160 bytes", link) << serial << -1 << one.left(160);
            QTest::addRow("%s: 162 bytes", link) << serial << -1 << one + '\0';
            QTest::addRow("%s: 320 bytes", link) << serial << -1 << QByteArray(320, '\0');
            QTest::addRow("%s: the count alone", link) << serial << -1 << QByteArray(1, '\0');
            QTest::addRow("%s: count 17", link) << serial << -1 << seventeen;
        }
        QTest::newRow("tcp: dropped") << false << int(FaultKind::DropConnection) << one;
    }

    void statusListReadAgainstFaults()
    {
        QFETCH(bool, serial);
        QFETCH(int, kind);
        QFETCH(QByteArray, kept);
        ConfigFleet f(1, {}, serial);
        QVERIFY(!serial || f.pty);
        f.config(0).statusList = kept;
        if (kind >= 0)
            f.terminals[0]->addFault({FaultKind(kind), Cmd::ReadStatusList, 0, 0});
        TerminalStatusList list;
        // A non-empty list with wide false, so the test can see that the failed read changes
        // neither.
        list.names = QStringList{QStringLiteral("as before")};
        QVERIFY(!ReadStatusListOf(*f.session, 0, &list));
        QCOMPARE(list.names, QStringList{QStringLiteral("as before")});
        QVERIFY(!list.wide);
        QCOMPARE(f.surface.lines.last(), QStringLiteral("1[T1]获取终端状态列表失败"));
        QCOMPARE(f.list.row(0).connected, QStringLiteral("0"));
        QVERIFY(!f.session->linkInUse);
    }

    // The short form or the wide one by each terminal's firmware.
    void statusList()
    {
        ConfigFleet f(2, {}, true);
        // Terminal 2 is on the wide-form firmware, and terminal 1 is behind the pty using the
        // short form.
        f.terminals[1]->config().firmware = "V2.00.80";
        QStringList names;
        for (int i = 0; i < StatusCount; ++i)
            names << QString::number(i);
        names[0] = QStringLiteral("In");
        names[1] = QStringLiteral("Out");
        QVERIFY(BatchRun(*f.session, StatusListBatch(names)));
        // 161 bytes is one count byte and sixteen ten-byte entries; the wide form's 321 bytes is
        // one count byte and sixteen twenty-byte entries.
        QCOMPARE(f.config(0).statusList.size(), 161);
        QCOMPARE(f.config(0).statusList.left(14), bytes("02 49 6E 00 00 00 00 00 00 00 00 4F 75 74"));
        QCOMPARE(f.config(1).statusList.size(), 321);
        QCOMPARE(f.config(1).statusList.left(5), bytes("02 00 49 00 6E"));
        // The write also updates the firmware text the list holds for row 1; it reads V2.00.8000
        // although V2.00.80 was set on the terminal.
        QCOMPARE(f.list.row(1).firmware, QStringLiteral("V2.00.8000"));
        QCOMPARE(f.surface.lines, (QStringList{"设置终端状态列表...", "1[T1]设置终端状态列表成功", "2[T2]设置终端状态列表成功"}));
    }
};

// Runs with a core application and no GUI, which is enough for the sockets, the pty and the event
// processing in waitUntil.
QTEST_GUILESS_MAIN(TestConfigurationTerminal)
#include "test_configuration_terminal.moc"
