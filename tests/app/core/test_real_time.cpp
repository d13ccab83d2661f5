#include "app/core/real_time_monitor.h"
#include "app/core/station.h"
#include "session/batch_run.h"
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "recording_surface.h"
#include "records/record_store.h"
#include "sim_transports.h"
#include "store/terminal_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::sim;
using velora::test::RecordingSurface;

namespace {

// A station with one network terminal holding a backlog of records.
struct MonitoredStation {
    QTemporaryDir dir;
    RecordingSurface surface;
    // Turns come by the station's clock: each round moves it to the next one.
    ManualClock ownClock{QDateTime(QDate(2026, 3, 2), QTime(8, 0))};
    Station station;
    SimTerminal terminal;
    SimTcpServer server{terminal};
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<RealTimeMonitor> monitor;
    QList<Announcement> announced;

    explicit MonitoredStation(int records) : station(AppDir(dir.path()), surface, ownClock)
    {
        station.loadSettings();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        station.timeouts.netPort = probe.serverPort();
        probe.close();
        station.settings.EnableTTS = true;
        QVERIFY(station.openDatabase());
        TerminalForm form;
        form.number = form.id = QStringLiteral("1");
        form.name = QStringLiteral("大门");
        form.linkMode = 1;
        form.ip = QStringLiteral("127.0.0.1");
        terminal.config().terminalId = 1;
        terminal.config().statusBit = true;
        terminal.generateRecords(records, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        QVERIFY(server.listen(static_cast<quint16>(station.timeouts.netPort)));
        QCOMPARE(TerminalRegistry(station.tdm.database()).add(form), TerminalRegistry::Result::Saved);
        station.loadTerminalList();
        QVERIFY(station.tdm.run("Insert into Dept (DeptName, SupDeptid) values (?, ?)", {QStringLiteral("销售部"), 0}).isActive());
        QVERIFY(station.tdm.run("Insert into Userinfo (Userid, Name, Deptid, Duty) values (?, ?, ?, ?)",
                                {"30", QStringLiteral("张三"), station.tdm.lastInsertKey("Dept", "Deptid"), QStringLiteral("经理")})
                    .isActive());
        store = std::make_unique<RecordStore>(station.tdm, station.statusCache);
        monitor = std::make_unique<RealTimeMonitor>(station, *store);
        monitor->announce = [this](const Announcement &a) { announced << a; };
    }

    // Every ticked terminal's turn: the tick, then the polls on the worker
    // threads to their end. The simulated terminal answers on this thread, and
    // the workers' waits (for a quiet line, for an answer) are measured on the
    // station's clock, which moves on here meanwhile.
    bool round()
    {
        ownClock.advanceMs(RealTimeMonitor::PollEveryMs);
        monitor->tick();
        return settle();
    }
    bool settle()
    {
        QElapsedTimer waited;
        waited.start();
        while (!monitor->idle() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The manual clock runs at most five times as fast as the real
            // one: a worker that looks at it every few milliseconds, slowed
            // down by a loaded machine, still sees its limit near the moment
            // it passed.
            QThread::msleep(2);
            ownClock.advanceMs(10);
        }
        // What the workers posted last.
        QCoreApplication::processEvents();
        return monitor->idle();
    }

    // Whether the terminal of a row is marked as answering before the
    // station's clock has moved 2 s (1 ms a round; it moves slowly here, since
    // a worker needs real time to start).
    bool answeredWithinTwoSeconds(int row)
    {
        for (int ms = 0; ms < 2000 && station.list.row(row).connected != QLatin1String("1"); ++ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::msleep(1);
            ownClock.advanceMs(1);
        }
        return station.list.row(row).connected == QLatin1String("1");
    }

    ~MonitoredStation()
    {
        if (monitor)
            settle();
    }
};

} // namespace

class TestRealTime : public QObject {
    Q_OBJECT
private slots:
    void backlogOfThirty()
    {
        MonitoredStation m(30);
        QVERIFY(m.monitor->start());
        QVERIFY(m.round());
        QCOMPARE(m.station.tdm.MemRecord().rowCount(), 30);
        QCOMPARE(m.monitor->counters().in, 15);
        QCOMPARE(m.monitor->counters().out, 15);
        QCOMPARE(m.monitor->counters().other, 0);
        // Popups and speech only for the five records of the short second page.
        QCOMPARE(m.announced.size(), 5);
        // The status as a word, with the time of the record.
        const QStringList popup = m.announced.last().popupText.split(QStringLiteral("\r\n"));
        QCOMPARE(popup.mid(0, 4), (QStringList{"编号：30", "姓名：张三", "部门：销售部", "职务：经理"}));
        QVERIFY2(QRegularExpression("^状态：(签到|签退) \\d\\d:\\d\\d:\\d\\d$").match(popup.value(4)).hasMatch(),
                 qPrintable(popup.value(4)));
        const QStringList words{"签到", "签退"};
        for (int row = 0; row < m.station.tdm.MemRecord().rowCount(); ++row)
            QVERIFY(words.contains(m.station.tdm.MemRecord().value(row, "UStatusText").toString()));
        QCOMPARE(m.announced.last().voiceText, QStringLiteral("销售部 张三"));
        QCOMPARE(m.terminal.newRecordCount(), 0);
        // Monitoring writes no line for a read that went well.
        QVERIFY(m.surface.lines.isEmpty());
        QCOMPARE(m.station.list.row(0).icon, int(TerminalRow::ReachableWithStatus));

        // A record the database already has is neither shown nor counted.
        m.terminal.addRecord(1, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        m.terminal.config().statusBit = false;
        QVERIFY(m.round());
        QCOMPARE(m.station.tdm.MemRecord().rowCount(), 30);
        QCOMPARE(m.monitor->counters().in, 15);
        QCOMPARE(m.announced.size(), 5);
        QCOMPARE(m.station.list.row(0).icon, int(TerminalRow::Reachable));

        m.monitor->stop(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        QVERIFY(!m.monitor->isOn());
        QCOMPARE(m.monitor->counters().end, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    }

    void startIsRefusedDuringAnOperation()
    {
        MonitoredStation m(0);
        m.station.session.operationRunning = true;
        QVERIFY(!m.monitor->start());
        QVERIFY(!m.monitor->isOn());
        QCOMPARE(m.surface.lines, QStringList{"正在执行其他操作，本次定时下载被忽略！"});
        // A tick meanwhile leaves the running operation alone.
        m.monitor->tick();
        QVERIFY(m.terminal.requestLog().isEmpty());
    }

    // A terminal that cannot be reached is marked, with one line; it gets
    // another line when it answers again, none while nothing changes.
    void unreachableTerminalGetsOneLineEachWay()
    {
        MonitoredStation m(3);
        const quint16 port = m.server.port();
        m.server.close();
        QVERIFY(m.monitor->start());
        QVERIFY(m.round());
        QCOMPARE(m.surface.lines, QStringList{"1[大门]连接不到机器"});
        QCOMPARE(m.station.list.row(0).icon, int(TerminalRow::Unreachable));
        QCOMPARE(m.station.list.row(0).connected, QStringLiteral("0"));
        QVERIFY(m.round());
        QCOMPARE(m.surface.lines.size(), 1);

        QVERIFY(m.server.listen(port));
        QVERIFY(m.round());
        QCOMPARE(m.surface.lines, (QStringList{"1[大门]连接不到机器", "1[大门]恢复连接"}));
        QCOMPARE(m.station.tdm.MemRecord().rowCount(), 3);
        QVERIFY(m.round());
        QCOMPARE(m.surface.lines.size(), 2);
    }

    // Status codes read as words where a person reads them; a description set
    // in the status list wins over the word.
    void statusWords()
    {
        StatusCache cache;
        QCOMPARE(cache.description(0), QStringLiteral("签到"));
        QCOMPARE(cache.description(1), QStringLiteral("签退"));
        QCOMPARE(cache.description(5), QStringLiteral("状态5"));
        cache.set(5, {QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("外出")});
        QCOMPARE(cache.description(5), QStringLiteral("外出"));
        QCOMPARE(cache.at(5).StatusChar, QStringLiteral("5"));
    }

    void cleanup() { setPumpHook({}); }

    // The station runs on a manual clock that each round of events moves by
    // 100 ms. A terminal that never answers the status poll holds a tick for
    // the tick's 3000 ms, not for NET_RespTimeout; outside a tick the poll
    // waits the full NET_RespTimeout again.
    void tickWaitsThreeSecondsForASilentTerminal()
    {
        constexpr int kStepMs = 100;
        MonitoredStation m(0);
        ManualClock &clock = m.ownClock;
        const QDateTime start = clock.now();
        m.station.timeouts.netRespTimeoutSec = 20;
        m.terminal.addFault({FaultKind::Silence, Cmd::PollStatus, 0, 0});
        QVERIFY(m.monitor->start());
        QCOMPARE(m.monitor->counters().start, start);
        setPumpHook([&] {
            QCoreApplication::processEvents();
            clock.advanceMs(kStepMs);
        });

        Stopwatch waited(clock);
        m.monitor->tick();
        QVERIFY(m.settle());
        QVERIFY2(waited.elapsedMs() > 3000 && waited.elapsedMs() < 20000, qPrintable(QString::number(waited.elapsedMs())));
        QCOMPARE(m.station.list.row(0).icon, int(TerminalRow::Unreachable));

        TerminalSession &session = m.station.session;
        session.select(0);
        QVERIFY(session.open());
        waited.restart();
        QCOMPARE(PollStatus(session), 0);
        QVERIFY2(waited.elapsedMs() > 20000 && waited.elapsedMs() <= 20000 + kStepMs,
                 qPrintable(QString::number(waited.elapsedMs())));
        session.close();
        m.monitor->stop();
        QCOMPARE(m.monitor->counters().end, clock.now());
    }

    // A terminal that does not answer holds only its own poll: the other
    // terminal's records arrive while it is still waited for, and a command
    // is refused until every poll has ended.
    void aSilentTerminalHoldsOnlyItself()
    {
        // The first terminal of the list does not answer; the second one holds four records.
        MonitoredStation m(0);
        m.terminal.addFault({FaultKind::Silence, 0, 0, 0});
        SimTerminal live;
        live.config().terminalId = 2;
        live.generateRecords(4, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        SimTcpServer liveServer(live);
        QVERIFY(liveServer.listen(static_cast<quint16>(m.station.timeouts.netPort), QStringLiteral("127.0.0.2")));
        TerminalForm form;
        form.number = form.id = QStringLiteral("2");
        form.name = QStringLiteral("后门");
        form.linkMode = 1;
        form.ip = QStringLiteral("127.0.0.2");
        QCOMPARE(TerminalRegistry(m.station.tdm.database()).add(form), TerminalRegistry::Result::Saved);
        m.station.loadTerminalList();
        QCOMPARE(m.station.list.row(1).clientNumber, QStringLiteral("2"));
        m.store->reloadTerminalStatus();
        QVERIFY(m.monitor->start());

        m.monitor->tick();
        // Well within the silent terminal's 3 s, the other one has been read.
        QVERIFY(m.answeredWithinTwoSeconds(1));
        QCOMPARE(m.station.tdm.MemRecord().rowCount(), 4);
        QCOMPARE(live.newRecordCount(), 0);
        QVERIFY(!m.monitor->idle());
        QVERIFY(m.station.session.busy());
        QVERIFY(!RunSingleTerminal(m.station.session, 1, [](TerminalSession &) { return true; }));
        QVERIFY(m.surface.lines.isEmpty());

        // A tick before the next turn polls nobody again.
        const qsizetype requests = live.requestLog().size();
        m.monitor->tick();
        QCoreApplication::processEvents();
        QCOMPARE(live.requestLog().size(), requests);

        QVERIFY(m.round());
        QCOMPARE(m.surface.lines, QStringList{"1[大门]连接不到机器"});
        QVERIFY(live.requestLog().size() > requests);
        QVERIFY(!m.station.session.busy());
        m.monitor->stop();
    }

    // On RS485 a terminal that does not answer holds only its own port: the
    // terminal on the other port is read meanwhile, and the tick itself waits
    // for neither.
    void aSilentRs485TerminalHoldsOnlyItsPort()
    {
        MonitoredStation m(0);
        SimTerminal silent;
        silent.config().terminalId = 2;
        silent.addFault({FaultKind::Silence, 0, 0, 0});
        SimTerminal live;
        live.config().terminalId = 3;
        live.generateRecords(4, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        SimPty silentLine(silent);
        SimPty liveLine(live);
        QVERIFY(silentLine.open());
        QVERIFY(liveLine.open());
        m.station.settings.serialPorts.setMapped(1, silentLine.devicePath());
        m.station.settings.serialPorts.setMapped(2, liveLine.devicePath());
        for (int n : {2, 3}) {
            TerminalForm form;
            form.number = form.id = QString::number(n);
            form.name = n == 2 ? QStringLiteral("东门") : QStringLiteral("西门");
            form.linkMode = 2;
            form.comIndex = n - 2;
            QCOMPARE(TerminalRegistry(m.station.tdm.database()).add(form), TerminalRegistry::Result::Saved);
        }
        m.station.loadTerminalList();
        QCOMPARE(m.station.list.row(2).clientNumber, QStringLiteral("3"));
        m.store->reloadTerminalStatus();
        QVERIFY(m.monitor->start());

        m.monitor->tick();
        QVERIFY(!m.monitor->idle());
        QVERIFY(m.answeredWithinTwoSeconds(2));
        QCOMPARE(m.station.tdm.MemRecord().rowCount(), 4);
        QCOMPARE(live.newRecordCount(), 0);
        QVERIFY(!m.monitor->idle());

        QVERIFY(m.round());
        QCOMPARE(m.surface.lines, QStringList{"2[东门]连接不到机器"});
        m.monitor->stop();
    }
};

QTEST_GUILESS_MAIN(TestRealTime)
#include "test_real_time.moc"
