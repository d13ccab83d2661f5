/*
 * Tests BatchRun and the session around it on a SimFleet of simulated terminals, whose recording
 * surface keeps the questions, notices, info lines, status text and button states it was given.
 * Most tests build a fleet, choose which rows are ticked and which terminals do not answer, run a
 * plan from modelAndFirmwarePlan, and then check the surface and the terminal list. The plan's
 * prepare stage reads model and firmware before each terminal's step. The tests check that those
 * reads are cached, that they choose the time format, and that a failed read marks the row. The
 * rest cover the session's single link, a one-terminal command and the pause before a request,
 * timed on a manual clock.
 */
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "sim_fleet.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"
#include "recording_surface.h"
#include "test_support.h"

#include <QTest>

#include <memory>

using namespace velora;
using namespace velora::sim;
using velora::test::SimFleet;

namespace {

// An empty step falls back to one that always succeeds, so tests that check only the preparation
// or the run's bookkeeping can leave it out.
BatchPlan modelAndFirmwarePlan(std::function<bool(TerminalSession &)> step = {})
{
    BatchPlan plan;
    plan.startText = QStringLiteral("开始...");
    plan.endText = QStringLiteral("完成");
    // The && stops at the first failure, so the firmware version is never asked for once reading
    // the model has failed.
    plan.prepare = [](TerminalSession &s) { return GetTerminalModel(s) && EnsureFirmwareVersion(s); };
    plan.step = step ? step : [](TerminalSession &) { return true; };
    return plan;
}

} // namespace

class TestBatchRun : public QObject {
    Q_OBJECT
private slots:
    // A destructive operation names itself before the system's own question.
    void confirmationNamesTheAction()
    {
        SimFleet f(2, {1, 2});
        // Declining the confirmation ends the run before any terminal is contacted, so no start
        // line is written.
        f.surface.answer = false;
        BatchPlan plan = modelAndFirmwarePlan();
        plan.actionName = QStringLiteral("初始化设备");
        QVERIFY(!BatchRun(*f.session, plan));
        // Each ticked terminal is listed as number[name], and the action name comes first,
        // followed by a blank line.
        QCOMPARE(f.surface.questions.first(),
                 QStringLiteral("初始化设备\r\n\r\n本操作将处理所有选择的机器：\r\n1[T1]\r\n2[T2]\r\n确定要继续吗？"));
        QVERIFY(f.surface.lines.isEmpty());
    }

    void secondTerminalUnreachable()
    {
        // Row 1 (T2) does not answer; rows 0 and 2 do.
        SimFleet f(3, {1});
        // One unreachable terminal does not fail the run. It shows up as an info line, the
        // unreachable icon and a count of one in the closing status.
        QVERIFY(BatchRun(*f.session, modelAndFirmwarePlan()));
        QCOMPARE(f.surface.questions.size(), 1);
        QCOMPARE(f.surface.questions.first(), QStringLiteral("本操作将处理所有选择的机器：\r\n1[T1]\r\n2[T2]\r\n3[T3]\r\n确定要继续吗？"));
        QCOMPARE(f.surface.lines, (QStringList{"开始...", "2[T2]连接不到机器"}));
        QCOMPARE(f.list.row(0).connected, QStringLiteral("1"));
        QCOMPARE(f.list.row(1).connected, QStringLiteral("0"));
        QCOMPARE(f.list.row(1).icon, int(TerminalRow::Unreachable));
        QCOMPARE(f.list.row(2).icon, int(TerminalRow::Reachable));
        QCOMPARE(f.surface.status, QStringLiteral("完成，1 台考勤机未能完成，详见信息栏"));
        // Progress counts every ticked terminal, the failed one included, so it ends at 3.
        QCOMPARE(f.surface.progressPosition, 3);
        // After the run, the session holds neither an operation nor the link, commands are enabled
        // again and stop is disabled.
        QVERIFY(!f.session->operationRunning);
        QVERIFY(!f.session->linkInUse);
        QVERIFY(f.surface.commandsEnabled);
        QVERIFY(!f.surface.stopEnabled);

        // Model and version were read and cached; the next batch asks neither.
        QCOMPARE(f.list.row(0).model, QStringLiteral("R16+"));
        QCOMPARE(f.list.row(0).firmware, QStringLiteral("V1.00.8000"));
        // In this second run, terminal 0 still has only one model request and one basic-parameter
        // request, so both values came from the list's cache.
        QVERIFY(BatchRun(*f.session, modelAndFirmwarePlan()));
        QCOMPARE(f.requests(0, Cmd::ReadModel), 1);
        QCOMPARE(f.requests(0, Cmd::ReadBasicParameters), 1);
    }

    void nothingTickedOrCancelled()
    {
        SimFleet f(3);
        for (int i = 0; i < 3; ++i)
            f.list.setTicked(i, false);
        // With no row ticked, BatchRun refuses with a notice and asks no question.
        QVERIFY(!BatchRun(*f.session, modelAndFirmwarePlan()));
        QCOMPARE(f.surface.notices, QStringList{"尚未选择考勤机！"});
        f.list.tickAll();
        f.surface.answer = false;
        BatchPlan plan = modelAndFirmwarePlan();
        // cancelIsDefault is passed on to the confirmation question. Since the answer is no, every
        // row stays at connected "0" and terminal 0 never receives a request.
        plan.cancelIsDefault = true;
        QVERIFY(!BatchRun(*f.session, plan));
        QVERIFY(f.surface.lastCancelDefault);
        QVERIFY(f.surface.lines.isEmpty());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.list.row(i).connected, QStringLiteral("0"));
        QVERIFY(f.terminals[0]->requestLog().isEmpty());
    }

    void stopDuringTheSecondTerminal()
    {
        SimFleet f(3);
        int steps = 0;
        const auto plan = modelAndFirmwarePlan([&](TerminalSession &s) {
            ++steps;
            // On the second terminal the step asks to stop. The surface's default answer, the same
            // one that let the batch start, accepts the stop question.
            if (s.current.row == 1) {
                StopOperation(s);
                return false;  // the step gives up at its next page
            }
            return true;
        });
        // A run that was stopped still returns true.
        QVERIFY(BatchRun(*f.session, plan));
        // The step ran for rows 0 and 1 only, and row 2's terminal was never contacted.
        QCOMPARE(steps, 2);
        QVERIFY(f.terminals[2]->requestLog().isEmpty());
        QCOMPARE(f.surface.questions.last(), QStringLiteral("确定要结束当前的操作吗？"));
        QCOMPARE(f.surface.lines.last(), QStringLiteral("结束当前操作"));
        QCOMPARE(f.surface.status, QStringLiteral("结束当前操作"));
        // Stopping is not a connection failure, so row 1 keeps connected "1".
        QCOMPARE(f.list.row(1).connected, QStringLiteral("1"));
    }

    void timeFormatFollowsModelAndVersion_data()
    {
        // The columns are what the simulated terminal reports, the version text the list should
        // show, and whether the step should see newTimeFormat.
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newFormat");
        // The listed version is the reported text followed by two hex digits, here "00". For
        // example, "V1.00.80" is shown as "V1.00.8000".
        QTest::newRow("80") << QByteArray("R16+") << QByteArray("V1.00.80") << "V1.00.8000" << true;
        QTest::newRow("81") << QByteArray("R16+") << QByteArray("V1.00.81") << "V1.00.8100" << true;
        QTest::newRow("79") << QByteArray("R16+") << QByteArray("V1.00.79") << "V1.00.7900" << false;
        // The same firmware 79 that gives the old format on R16+ gives the new one on K4.
        QTest::newRow("79 on a K model") << QByteArray("K4") << QByteArray("V1.00.79") << "V1.00.7900" << true;
        QTest::newRow("eight model characters") << QByteArray("RK-X-MZJ") << QByteArray("V2.01.79") << "V2.01.7900" << false;
    }

    void timeFormatFollowsModelAndVersion()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, firmware);
        QFETCH(QString, version);
        QFETCH(bool, newFormat);
        // Only row 0 stays ticked, so the step runs once and seen holds that terminal's value.
        SimFleet f(3, {1, 2});
        f.terminals[0]->config().model = model;
        f.terminals[0]->config().firmware = firmware;
        f.list.setTicked(1, false);
        f.list.setTicked(2, false);
        bool seen = false;
        QVERIFY(BatchRun(*f.session, modelAndFirmwarePlan([&](TerminalSession &s) {
            seen = s.current.newTimeFormat;
            return true;
        })));
        QCOMPARE(f.list.row(0).model, QString::fromLatin1(model));
        QCOMPARE(f.list.row(0).firmware, version);
        QCOMPARE(seen, newFormat);
    }

    void suffixByteIsTwoHexDigits()
    {
        // The reply is the version text, nine zero bytes and then a suffix byte of 0x1A. The zeros
        // are dropped, and the suffix is written as the uppercase hex "1A" after "V3.21.80".
        QByteArray reply("V3.21.80");
        reply.append(QByteArray(9, '\0'));
        reply.append('\x1a');
        QCOMPARE(FirmwareVersionText(reply), QStringLiteral("V3.21.801A"));
    }

    void modelFailureMarksWithoutALine()
    {
        SimFleet f(3, {1, 2});
        // The fault makes terminal 0 answer its model request with a wrong code. The row then gets
        // one line naming the failed model read, stays at connected "0" and keeps an empty model.
        f.terminals[0]->addFault({FaultKind::WrongCode, Cmd::ReadModel, 0, 0});
        f.list.setTicked(1, false);
        f.list.setTicked(2, false);
        QVERIFY(BatchRun(*f.session, modelAndFirmwarePlan()));
        QCOMPARE(f.surface.lines,
                 (QStringList{"开始...", "1[T1]获取终端型号失败：终端已连接但没有应答，请检查机器号是否与设备中的机器号相同"}));
        QCOMPARE(f.list.row(0).connected, QStringLiteral("0"));
        QVERIFY(f.list.row(0).model.isEmpty());
    }

    void linkInUseRefusesASecondOpen()
    {
        SimFleet f(3, {1, 2});
        // The session has a single link: a second open fails while one is open, and close frees
        // the link for the next open.
        f.session->select(0);
        QVERIFY(f.session->open());
        QVERIFY(!f.session->open());
        f.session->close();
        QVERIFY(f.session->open());
        f.session->close();
    }

    void singleTerminalCommand()
    {
        SimFleet f(3, {0, 1, 2});
        bool ran = false;
        // Terminal 0 does not answer, so the step is never called. Unlike a batch, no start line
        // comes before the unreachable line, and the link is left free.
        QVERIFY(!RunSingleTerminal(*f.session, 0, [&](TerminalSession &) { return ran = true; }));
        QVERIFY(!ran);
        QCOMPARE(f.surface.lines, QStringList{"1[T1]连接不到机器"});
        QCOMPARE(f.list.row(0).icon, int(TerminalRow::Unreachable));
        QVERIFY(!f.session->linkInUse);
    }

    // The session's pause before a request, on a clock that each round of
    // events moves by 10 ms: an RS485 line waits until the clock has passed
    // DelayTime (at the first look past it), every other line goes on at once.
    void pauseBeforeRequestEndsWhenTheClockPassesDelayTime_data()
    {
        QTest::addColumn<int>("linkMode");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<qint64>("pausedMs");
        // At 200 the clock has not yet passed 200 ms; the next round brings it to 210, so the
        // pause ends after 21 rounds.
        QTest::newRow("RS485") << int(LinkMode::Rs485) << 200 << qint64(210);
        // 205 falls between the rounds at 200 and 210, so the pause ends at 210, the same as for a
        // delay of 200.
        QTest::newRow("RS485 between two rounds") << int(LinkMode::Rs485) << 205 << qint64(210);
        // A delay of zero or below means no pause at all and no round of events.
        QTest::newRow("RS485 without a delay") << int(LinkMode::Rs485) << 0 << qint64(0);
        QTest::newRow("RS485 with a negative delay") << int(LinkMode::Rs485) << -5 << qint64(0);
        // The other link modes ignore DelayTime even when it is set.
        QTest::newRow("USB serial") << int(LinkMode::UsbSerial) << 200 << qint64(0);
        QTest::newRow("network") << int(LinkMode::Tcp) << 200 << qint64(0);
        QTest::newRow("dial-in") << int(LinkMode::NetClient) << 200 << qint64(0);
    }

    void pauseBeforeRequestEndsWhenTheClockPassesDelayTime()
    {
        QFETCH(int, linkMode);
        QFETCH(int, delayMs);
        QFETCH(qint64, pausedMs);
        // The monotonic reading starts at zero here, so after the pause it equals the time spent
        // waiting.
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        TerminalList list;
        test::RecordingSurface surface;
        LinkTimeouts timeouts;
        timeouts.delayTimeMs = delayMs;
        TerminalSession session(list, surface, timeouts, LinkSet{}, clock);
        session.current.endpoint.linkMode = LinkMode(linkMode);
        int rounds = 0;
        // Each round of events the pause serves moves the manual clock by 10 ms, and this is the
        // only thing that moves it.
        setPumpHook([&] {
            ++rounds;
            clock.advanceMs(10);
        });
        session.pauseBeforeRequest();
        // The hook captures rounds and clock by reference, so it is cleared before those locals go
        // out of scope.
        setPumpHook({});
        QCOMPARE(clock.monotonicMs(), pausedMs);
        // Rounds times 10 equals the time paused, so every 10 ms of waiting was one round of
        // events served.
        QCOMPARE(qint64(rounds) * 10, pausedMs);  // the window was served all along
    }
};

QTEST_GUILESS_MAIN(TestBatchRun)
#include "test_batch_run.moc"
