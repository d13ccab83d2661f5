// velora-bench-tick: real-time monitoring over 20 answering and 5 silent
// network terminals. First one round (every terminal's first poll): how long
// until every answering terminal was read, against the 5 x 3000 ms the silent
// ones cost when terminals are polled one after the other. Then clock-ins at
// random moments on random answering terminals for a while, with the monitor
// ticking every 250 ms as the window's timer does: how long from the clock-in
// to its row (median and 90th percentile), against the 3000 ms cadence of a
// terminal's polls. Throughout, how long the event loop went unserved (what an
// operator would feel as a frozen window).
//
// With --window the same runs in the main window, offscreen: its real-time
// tab starts monitoring and its own timer ticks, the grid and the popups
// take the records as an operator sees them.

#include "app/core/real_time_monitor.h"
#include "app/core/station.h"
#include "app/window/main_window.h"
#include "app/window/real_time_tab.h"
#include "app/window/ribbon.h"
#include "common/ini_file.h"
#include "session/operator_surface.h"
#include "quiet_surface.h"
#include "records/record_store.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "store/terminal_registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace velora;

using bench::QuietSurface;

int main(int argc, char **argv)
{
    bool inWindow = false;
    for (int i = 1; i < argc; ++i)
        inWindow = inWindow || QByteArray(argv[i]) == "--window";
    if (inWindow && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = inWindow ? std::make_unique<QApplication>(argc, argv)
                                                           : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    constexpr int kAnswering = 20;
    constexpr int kSilent = 5;

    QTemporaryDir dir;
    // The terminals' port, and one for the station's server (nothing dials in here).
    QTcpServer probe;
    QTcpServer serverProbe;
    probe.listen(QHostAddress::LocalHost, 0);
    serverProbe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    IniFile(QDir(dir.path()).filePath(QStringLiteral("ZADeriz.dat")))
        .setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(serverProbe.serverPort()));
    probe.close();
    serverProbe.close();
    QuietSurface surface;
    std::unique_ptr<Station> ownStation;
    std::unique_ptr<MainWindow> window;
    if (inWindow) {
        window = std::make_unique<MainWindow>(AppDir(dir.path()));
        window->resize(1280, 800);
        window->show();
        if (!window->startUp() && !window->station().databaseConnected)
            return 1;
    } else {
        ownStation = std::make_unique<Station>(AppDir(dir.path()), surface);
        ownStation->loadSettings();
        if (!ownStation->openDatabase())
            return 1;
    }
    Station &station = window ? window->station() : *ownStation;
    station.timeouts.netPort = port;
    station.timeouts.netRespTimeoutSec = 20;  // the tick's own 3 s limit must win

    std::vector<std::unique_ptr<sim::SimTerminal>> terminals;
    std::vector<std::unique_ptr<sim::SimTcpServer>> servers;
    TerminalRegistry registry(station.tdm.database());
    for (int i = 0; i < kAnswering + kSilent; ++i) {
        terminals.push_back(std::make_unique<sim::SimTerminal>());
        sim::SimTerminal &t = *terminals.back();
        t.config().terminalId = static_cast<std::uint32_t>(i + 1);
        t.generateRecords(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(3600LL * i));
        if (i >= kAnswering)
            t.addFault({sim::FaultKind::Silence, 0, 0, 0});
        servers.push_back(std::make_unique<sim::SimTcpServer>(t));
        const QString address = QStringLiteral("127.0.1.%1").arg(i + 1);
        servers.back()->listen(static_cast<quint16>(station.timeouts.netPort), address);
        TerminalForm form;
        form.number = form.id = QString::number(i + 1);
        form.name = QStringLiteral("T%1").arg(i + 1);
        form.linkMode = 1;
        form.ip = address;
        registry.add(form);
    }
    station.loadTerminalList();
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<RealTimeMonitor> ownMonitor;
    if (window) {
        window->ribbon().setCurrentIndex(MainWindow::RealTimePage);
        window->realTimeTab().startMonitoring();
    } else {
        store = std::make_unique<RecordStore>(station.tdm, station.statusCache);
        ownMonitor = std::make_unique<RealTimeMonitor>(station, *store);
        ownMonitor->start();
    }
    RealTimeMonitor *monitorPointer = window ? window->realTimeTab().monitor() : ownMonitor.get();
    if (!monitorPointer || !monitorPointer->isOn())
        return 1;
    RealTimeMonitor &monitor = *monitorPointer;

    // A timer as the window has them: how late does it come while the polls run?
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    const auto reachedCount = [&] {
        int reached = 0;
        for (const TerminalRow &r : station.list.rows())
            reached += r.connected == QLatin1String("1");
        return reached;
    };
    // The window's tab ticks with its own timer.
    QTimer ticker;
    ticker.setInterval(250);
    QObject::connect(&ticker, &QTimer::timeout, [&] { monitor.tick(); });

    heartbeat.start();
    clock.start();
    if (!window) {
        monitor.tick();
        ticker.start();
    }
    while (reachedCount() < kAnswering && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 roundMs = clock.elapsed();
    const int storedFirst = station.tdm.MemRecord().rowCount();

    // Clock-ins: a new person number each, so its row is found by it.
    constexpr int kClockIns = 40;
    constexpr int kSpreadMs = 30000;
    QHash<QString, qint64> punchedAt;
    std::vector<qint64> latencies;
    monitor.recorded = [&](const QVariantMap &row) {
        const auto at = punchedAt.constFind(row.value(QStringLiteral("Ucode")).toString());
        if (at != punchedAt.constEnd())
            latencies.push_back(clock.elapsed() - *at);
    };
    std::srand(7);
    std::vector<std::pair<qint64, int>> plan;  // when, which terminal
    const qint64 from = clock.elapsed();
    for (int k = 0; k < kClockIns; ++k)
        plan.emplace_back(from + std::rand() % kSpreadMs, std::rand() % kAnswering);
    std::sort(plan.begin(), plan.end());
    size_t nextPunch = 0;
    while ((nextPunch < plan.size() || latencies.size() < plan.size()) && clock.elapsed() < from + kSpreadMs + 20000) {
        while (nextPunch < plan.size() && clock.elapsed() >= plan[nextPunch].first) {
            const int person = 5000 + static_cast<int>(nextPunch);
            terminals[static_cast<size_t>(plan[nextPunch].second)]->addRecord(
                static_cast<std::uint32_t>(person), QDateTime(QDate(2026, 3, 3), QTime(8, 0)).addSecs(person));
            punchedAt.insert(QString::number(person), clock.elapsed());
            ++nextPunch;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    ticker.stop();
    heartbeat.stop();
    if (window)
        window->realTimeTab().stopMonitoring();
    else
        monitor.stop();
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? qint64(-1) : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
    };

    out << (window ? "the window's real-time tab: " : "real-time monitoring: ") << kAnswering << " answering + " << kSilent << " silent terminals over TCP loopback\n"
        << "  first round          " << roundMs << " ms until every answering terminal was read (reference: "
        << kSilent << " x 3000 ms read limit = " << kSilent * 3000 << " ms one after the other; ratio "
        << QString::number(double(roundMs) / (kSilent * 3000), 'f', 3) << ")\n"
        << "  terminals reached    " << reachedCount() << " of " << (kAnswering + kSilent) << ", records stored "
        << storedFirst << " in the first round\n"
        << "  clock-ins            " << latencies.size() << " of " << kClockIns << " shown; clock-in to row: median "
        << percentile(0.5) << " ms, 90th percentile " << percentile(0.9) << " ms, worst " << percentile(1.0)
        << " ms (reference: the 3000 ms between a terminal's polls; ratio median / 3000 = "
        << QString::number(double(percentile(0.5)) / 3000, 'f', 3) << ")\n"
        << "  longest event-loop gap " << worstGap << " ms (timer every 10 ms; the window stays live when this stays small)\n";
    return latencies.size() == static_cast<size_t>(kClockIns) ? 0 : 1;
}
