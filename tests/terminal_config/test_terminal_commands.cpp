/*
 * Tests the terminal commands at two levels: the bytes each request puts on the wire and which
 * reply frames count as done, then whole runs over a SimFleet of simulated terminals. The fleet's
 * surface records logged lines, questions, status text and whether stop was enabled. Batch
 * commands run through BatchRun with a plan from SyncTimeBatch or InitialiseBatch, while the door
 * and administrator commands act on one terminal index. In the two-terminal runs, the terminal at
 * index 1 ends with a different line from the one at index 0.
 */
#include "common/clock.h"
#include "session/batch_run.h"
#include "sim_fleet.h"
#include "test_support.h"
#include "terminal_config/administrator_commands.h"
#include "terminal_config/clock_commands.h"
#include "terminal_config/door_commands.h"
#include "terminal_config/initialise_commands.h"

#include <QTest>

namespace {

// Copies the frame into the ResponseBuffer's fixed byte array and records its length; the frame
// must fit in that array, since std::copy checks no bound.
velora::ResponseBuffer reply(const char *hex)
{
    const QByteArray frame = velora::test::bytes(hex);
    velora::ResponseBuffer r;
    std::copy(frame.cbegin(), frame.cend(), r.bytes.begin());
    r.length = static_cast<int>(frame.size());
    return r;
}

} // namespace

using namespace velora;
using velora::test::bytes;
using velora::test::SimFleet;

class TestTerminalCommands : public QObject {
    Q_OBJECT
private slots:
    void clockBytes()
    {
        // The year goes as its offset from 2000 in one byte, 0C for 2012, followed by month, day,
        // hour, minute and second: 02 1D 17 3B 3A.
        QCOMPARE(ClockData(QDateTime(QDate(2012, 2, 29), QTime(23, 59, 58))), bytes("0C 02 1D 17 3B 3A"));
        QCOMPARE(ClockData(QDateTime(QDate(2300, 1, 1), QTime(0, 0))).left(1), bytes("2C"));  // the low byte of 300
    }

    // Each command group's request as it leaves and the replies it takes as done.
    void wireLayouts()
    {
        const QDateTime leapNight(QDate(2012, 2, 29), QTime(23, 59, 58));
        // A frame is A5, the four-byte terminal number, the command, a two-byte data length, the
        // data and two closing bytes; the clock request carries six data bytes.
        QCOMPARE(SetClockRequest(1, leapNight), bytes("A5 00 00 00 01 39 00 06 0C 02 1D 17 3B 3A C6 1C"));
        // The terminal number goes high byte first, so 0x01020304 is 01 02 03 04.
        QCOMPARE(InitialiseRequest(0x01020304), bytes("A5 01 02 03 04 4F 00 00 ED 22"));
        QCOMPARE(OpenDoorRequest(7), bytes("A5 00 00 00 07 5E 00 00 26 52"));
        QCOMPARE(ClearAdministratorsRequest(101), bytes("A5 00 00 00 65 3D 00 00 9D 18"));

        // Each reply carries the request command with its top bit set, 39 as B9. A nonzero byte
        // after it, a frame cut short, or another command's reply is not taken as done.
        const struct {
            const char *name;
            bool (*accepted)(const ResponseBuffer &);
            const char *reply;
            bool done;
        } replies[] = {
            {"clock set", SetClockAccepted, "A5 00 00 00 01 B9 00 00 00 55 9C", true},
            {"clock refused", SetClockAccepted, "A5 00 00 00 01 B9 01 00 00 89 C6", false},
            {"clock cut short", SetClockAccepted, "A5 00 00 00 01 B9 00 00 00", false},
            {"initialised", InitialiseAccepted, "A5 01 02 03 04 CF 00 00 00 A7 11", true},
            {"initialise answered as a door", InitialiseAccepted, "A5 00 00 00 07 DE 00 00 00 08 69", false},
            {"door opened", OpenDoorAccepted, "A5 00 00 00 07 DE 00 00 00 08 69", true},
            {"door refused", OpenDoorAccepted, "A5 00 00 00 07 DE 02 00 00 B0 DC", false},
            {"administrators cleared", ClearAdministratorsAccepted, "A5 00 00 00 65 BD 00 00 00 1A 62", true},
            {"administrators answered as a door", ClearAdministratorsAccepted, "A5 00 00 00 65 DE 00 00 00 33 DE", false},
        };
        for (const auto &c : replies)
            QVERIFY2(c.accepted(reply(c.reply)) == c.done, c.name);
    }

    // The wrapped step records whether stop was enabled while the real step ran, which shows the
    // batch never offers it.
    void syncTimeReadsTheModelAfreshWithoutStop()
    {
        SimFleet f(2, {1});
        ManualClock clock(QDateTime(QDate(2012, 2, 29), QTime(23, 59, 58)));
        f.list.setModel(0, QStringLiteral("OLD"));
        bool stopOffered = true;
        BatchPlan plan = SyncTimeBatch(clock);
        const auto step = plan.step;
        plan.step = [&](TerminalSession &s) {
            stopOffered = f.surface.stopEnabled;
            return step(s);
        };
        QVERIFY(BatchRun(*f.session, plan));
        QVERIFY(!stopOffered);
        QCOMPARE(f.terminals[0]->effects().clock, bytes("0C 02 1D 17 3B 3A"));
        // The model set to OLD beforehand is replaced by the one read from the terminal.
        QCOMPARE(f.list.row(0).model, QStringLiteral("R16+"));
        QCOMPARE(f.surface.lines, (QStringList{"同步考勤机时间...", "1[T1]同步时间成功", "2[T2]连接不到机器"}));
        QCOMPARE(f.surface.status, QStringLiteral("同步考勤机完成，1 台考勤机未能完成，详见信息栏"));
        QVERIFY(BatchRun(*f.session, SyncTimeBatch(clock)));
        // Each run reads the model again instead of reusing the last one, so two runs make two
        // requests.
        QCOMPARE(f.requests(0, Cmd::ReadModel), 2);
    }

    void initialiseAsksWithCancelByDefault()
    {
        SimFleet f(2, {1});
        // Declining ends the batch with false and sends no initialise; the question defaults to
        // cancel.
        f.surface.answer = false;
        QVERIFY(!BatchRun(*f.session, InitialiseBatch()));
        QVERIFY(f.surface.lastCancelDefault);
        QCOMPARE(f.terminals[0]->effects().initialised, 0);
        f.surface.answer = true;
        QVERIFY(BatchRun(*f.session, InitialiseBatch()));
        QCOMPARE(f.terminals[0]->effects().initialised, 1);
        QCOMPARE(f.surface.lines, (QStringList{"初始化考勤机...", "1[T1]初始化成功", "2[T2]连接不到机器"}));
        QCOMPARE(f.surface.status, QStringLiteral("初始化考勤机完成，1 台考勤机未能完成，详见信息栏"));
    }

    void openDoorOnlyWhereThereIsOne_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("line");
        QTest::newRow("R16+") << QByteArray("R16+") << 1 << "1[T1]软件开门成功";
        // A model without a remote door gets no OpenDoor request, and its line names the model.
        QTest::newRow("RK-X-J has no remote door") << QByteArray("RK-X-J") << 0 << "1[T1]该机型无此功能RK-X-J";
    }

    void openDoorOnlyWhereThereIsOne()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, opened);
        QFETCH(QString, line);
        SimFleet f(1);
        f.terminals[0]->config().model = model;
        OpenDoorCommand(*f.session, 0);
        QCOMPARE(f.terminals[0]->effects().doorOpened, opened);
        QCOMPARE(f.requests(0, Cmd::OpenDoor), opened);
        QCOMPARE(f.surface.lines.last(), line);
        // In both rows the terminal shows as connected and the link is free again afterwards.
        QCOMPARE(f.list.row(0).connected, QStringLiteral("1"));
        QVERIFY(!f.session->linkInUse);
    }

    void clearAdministratorsAsksFirst()
    {
        SimFleet f(1);
        f.surface.answer = false;
        QVERIFY(!ClearAdministratorsCommand(*f.session, 0));
        QVERIFY(f.surface.lastCancelDefault);
        // The question is the row's caption, a CRLF, then the question text.
        QCOMPARE(f.surface.questions.last(), f.list.row(0).caption() + QStringLiteral("\r\n确定要清除设备上的管理员吗？"));
        // Declining sends no request at all.
        QVERIFY(f.terminals[0]->requestLog().isEmpty());
        f.surface.answer = true;
        QVERIFY(ClearAdministratorsCommand(*f.session, 0));
        QCOMPARE(f.terminals[0]->effects().administratorsCleared, 1);
        QCOMPARE(f.surface.lines.last(), QStringLiteral("1[T1]清除管理员成功"));
        // The clear goes out without reading the model first.
        QCOMPARE(f.requests(0, Cmd::ReadModel), 0);
    }
};

QTEST_GUILESS_MAIN(TestTerminalCommands)
#include "test_terminal_commands.moc"
