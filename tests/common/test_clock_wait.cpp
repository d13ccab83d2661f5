#include "common/clock.h"
#include "common/event_pump.h"

#include <QTest>

using namespace velora;

namespace {
const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 0));
constexpr qint64 kStepMs = 10;  // what one round of events moves the clock
} // namespace

class TestClockWait : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        setPumpHook({});
        Clock::setSystem(nullptr);
    }

    // Every round of events moves the manual clock by kStepMs; the wait ends
    // at the first look past the limit, or when done.
    void waitEndsAtItsLimitOrWhenDone_data()
    {
        QTest::addColumn<qint64>("limitMs");
        QTest::addColumn<int>("doneAfterRounds");  // -1: never
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::newRow("limit passed") << qint64(100) << -1 << false << 11 << qint64(110);
        QTest::newRow("limit between two rounds") << qint64(95) << -1 << false << 10 << qint64(100);
        QTest::newRow("no time at all") << qint64(0) << -1 << false << 1 << qint64(10);
        QTest::newRow("done before the limit") << qint64(100) << 3 << true << 3 << qint64(30);
        QTest::newRow("done at once") << qint64(100) << 0 << true << 0 << qint64(0);
        QTest::newRow("done on the round that passes the limit") << qint64(100) << 11 << true << 11 << qint64(110);
        QTest::newRow("no limit") << qint64(-1) << 50 << true << 50 << qint64(500);
    }

    void waitEndsAtItsLimitOrWhenDone()
    {
        QFETCH(qint64, limitMs);
        QFETCH(int, doneAfterRounds);
        QFETCH(bool, result);
        QFETCH(int, rounds);
        QFETCH(qint64, elapsedMs);
        ManualClock clock(kStart);
        int pumped = 0;
        setPumpHook([&] {
            ++pumped;
            clock.advanceMs(kStepMs);
        });
        const auto done = [&] { return doneAfterRounds >= 0 && pumped >= doneAfterRounds; };
        QCOMPARE(waitUntil(done, limitMs, clock), result);
        QCOMPARE(pumped, rounds);
        QCOMPARE(clock.monotonicMs(), elapsedMs);
        QCOMPARE(clock.now(), kStart.addMSecs(elapsedMs));
    }

    // The wait between rounds can be handed in (a socket wait); it runs once
    // after every round of events that did not end the wait.
    void pauseRunsBetweenRounds()
    {
        ManualClock clock(kStart);
        int pumped = 0;
        int paused = 0;
        setPumpHook([&] {
            ++pumped;
            clock.advanceMs(kStepMs);
        });
        QVERIFY(!waitUntil([] { return false; }, 50, clock, [&] {
            QCOMPARE(paused, pumped - 1);
            ++paused;
        }));
        QCOMPARE(pumped, 6);
        QCOMPARE(paused, 6);
    }

    // Code without a clock of its own waits on the process-wide one.
    void processWideClockCanBeReplaced()
    {
        ManualClock clock(kStart);
        Clock::setSystem(&clock);
        QCOMPARE(Clock::system().now(), kStart);
        setPumpHook([&] { clock.advanceSecs(1); });
        QVERIFY(!waitUntil([] { return false; }, 20000));
        QCOMPARE(clock.monotonicMs(), qint64(21000));
        Clock::setSystem(nullptr);
        QVERIFY(&Clock::system() != &clock);
        QVERIFY(qAbs(Clock::system().now().msecsTo(QDateTime::currentDateTime())) < 60000);
    }

    void stopwatchReadsTheMonotonicFace_data()
    {
        QTest::addColumn<qint64>("forwardMs");
        QTest::addColumn<qint64>("wallJumpSecs");  // set() the wall clock by this much afterwards
        QTest::addColumn<qint64>("elapsedMs");
        QTest::newRow("still") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("forward") << qint64(1500) << qint64(0) << qint64(1500);
        QTest::newRow("wall clock set forward") << qint64(100) << qint64(3600) << qint64(3600100);
        // A wall clock set back (the operator corrects the time) never runs a time limit backwards.
        QTest::newRow("wall clock set back") << qint64(100) << qint64(-3600) << qint64(100);
    }

    void stopwatchReadsTheMonotonicFace()
    {
        QFETCH(qint64, forwardMs);
        QFETCH(qint64, wallJumpSecs);
        QFETCH(qint64, elapsedMs);
        ManualClock clock(kStart);
        const Stopwatch watch(clock);
        clock.advanceMs(forwardMs);
        clock.set(clock.now().addSecs(wallJumpSecs));
        QCOMPARE(watch.elapsedMs(), elapsedMs);
        QCOMPARE(clock.now(), kStart.addMSecs(forwardMs).addSecs(wallJumpSecs));
    }

    void stopwatchRestarts()
    {
        ManualClock clock(kStart);
        Stopwatch watch(clock);
        clock.advanceMs(700);
        watch.restart();
        QCOMPARE(watch.elapsedMs(), qint64(0));
        clock.advanceSecs(2);
        QCOMPARE(watch.elapsedMs(), qint64(2000));
    }
};

QTEST_GUILESS_MAIN(TestClockWait)
#include "test_clock_wait.moc"
