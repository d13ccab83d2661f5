// velora-bench-tick: one real-time polling tick over 20 answering and 5 silent
// network terminals, and how long the event loop went unserved meanwhile
// (what an operator would feel as a frozen window).

#include "app/core/real_time_monitor.h"
#include "app/core/station.h"
#include "session/operator_surface.h"
#include "quiet_surface.h"
#include "records/record_store.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "store/terminal_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

using namespace velora;

using bench::QuietSurface;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    constexpr int kAnswering = 20;
    constexpr int kSilent = 5;

    QTemporaryDir dir;
    QuietSurface surface;
    Station station(AppDir(dir.path()), surface);
    station.loadSettings();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    station.timeouts.netPort = probe.serverPort();
    probe.close();
    station.timeouts.netRespTimeoutSec = 20;  // the tick's own 3 s limit must win
    if (!station.openDatabase())
        return 1;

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
    RecordStore store(station.tdm, station.statusCache);
    RealTimeMonitor monitor(station, store);
    monitor.start();

    // A timer as the window has them: how late does it come while the tick runs?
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
    heartbeat.start();
    clock.start();
    monitor.tick();
    const qint64 tickMs = clock.elapsed();
    heartbeat.stop();

    int reached = 0;
    for (const TerminalRow &r : station.list.rows())
        reached += r.connected == QLatin1String("1");
    out << "one polling tick: " << kAnswering << " answering + " << kSilent << " silent terminals over TCP loopback\n"
        << "  tick took            " << tickMs << " ms (reference: " << kSilent << " x 3000 ms read limit = "
        << kSilent * 3000 << " ms)\n"
        << "  terminals reached    " << reached << " of " << (kAnswering + kSilent) << ", records stored "
        << station.tdm.MemRecord().rowCount() << "\n"
        << "  longest event-loop gap " << worstGap << " ms (timer every 10 ms; the window stays live when this stays small)\n"
        << "  ratio tick / silent-limit sum = " << QString::number(double(tickMs) / (kSilent * 3000), 'f', 3) << "\n";
    return 0;
}
