// velora-bench-link: how many "page of 25 attendance records" exchanges the
// station's links carry per second.
//
// The station asks for a page with command 0x40 and two data bytes: the page
// mode (1 = start over from the first record, 0 = next page) and the number of
// records asked (25). The request is 12 bytes; the terminal answers a full page
// with 1 + 25 * 14 = 351 data bytes, a 362-byte response frame.
//
// The simulated terminal runs as a separate process (velora-terminal-sim), so
// the station side and the terminal side each have their own event loop, as
// they would with a real terminal. Measured:
//   1. TCP loopback (link mode 1) without a communication log;
//   2. the same with the communication log writing into a temporary folder;
//   3. a pseudo-terminal opened as a serial port (link mode 0 at 57600 baud by
//      default, or mode 2). A pseudo-terminal does not pace bytes at the baud
//      rate, so the line's physical limit is printed next to the measured rate.

#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/serial_link.h"
#include "link/tcp_client_link.h"
#include "link/terminal_frame.h"
#include "platform/serial_port.h"
#include "platform/serial_port_map.h"
#include "bench_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef VELORA_TERMINAL_SIM_PATH
// Used when the build gives no path to the simulated terminal; the --sim option overrides it.
#define VELORA_TERMINAL_SIM_PATH "velora-terminal-sim"
#endif

using namespace velora;
using bench::SimProcess;
using bench::numberOption;

namespace {

constexpr int kPageRecords = 25;
constexpr int kRecordBytes = 14;
// Header, the two data bytes of page mode and record count, then the checksum.
constexpr int kRequestBytes = TerminalFrame::RequestHeaderSize + 2 + TerminalFrame::ChecksumSize;  // 12
constexpr int kPageDataBytes = 1 + kPageRecords * kRecordBytes;                                   // 351
constexpr int kResponseBytes = TerminalFrame::ResponseHeaderSize + kPageDataBytes + TerminalFrame::ChecksumSize;  // 362
constexpr int kBitsPerByte = 10;  // 8N1: start bit, 8 data bits, stop bit

// Set by the SIGINT and SIGTERM handlers and polled by every exchange loop. Once set, the current
// run stops and later runs are skipped.
std::atomic<bool> g_interrupted{false};

// ---------------------------------------------------------------------------
// Reading pages.

struct Measurement {
    QString transport;
    int exchanges = 0;
    double seconds = 0;
    qint64 records = 0;
    // A full page adds 12 + 362 = 374 bytes per exchange.
    qint64 wireBytes = 0;  // request and response bytes of the measured exchanges
    // True only when every requested exchange finished and no interrupt came.
    bool ok = false;

    // Each rate is 0 when nothing was timed, which avoids a division by zero. For example, 2,000
    // exchanges in 0.5 s give 4,000 exchanges/s, 100,000 records/s and 250 us per exchange.
    double exchangesPerSecond() const { return seconds > 0 ? exchanges / seconds : 0; }
    double recordsPerSecond() const { return seconds > 0 ? records / seconds : 0; }
    double microsPerExchange() const { return exchanges > 0 ? seconds * 1e6 / exchanges : 0; }
};

// Asks page after page. The first request of a read starts over (page mode 1);
// the terminal's cursor runs dry after its last record, so a short page makes
// the next request start over again.
class PageReader {
public:
    // Builds both requests once, so the timed loop only sends them. The second data byte is 25
    // (0x19). The first data byte is the page mode: 1 starts over, 0 asks for the next page.
    PageReader(LinkTransport &link, std::uint32_t terminalId)
        : m_link(link),
          m_first(TerminalFrame::buildRequest(terminalId, Cmd::ReadRecords, QByteArray("\x01\x19", 2))),
          m_next(TerminalFrame::buildRequest(terminalId, Cmd::ReadRecords, QByteArray("\x00\x19", 2)))
    {
    }

    // One exchange; the records of the page, or -1 when the exchange failed.
    int readPage()
    {
        // The start-over request is sent first and after any short page; every other request asks
        // for the next page.
        const QByteArray &request = m_startOver ? m_first : m_next;
        // A transport failure or a reply that is not a success for ReadRecords both count as a
        // failed exchange.
        if (!m_link.exchange(request, m_response) || !m_response.isSuccessfulReplyTo(Cmd::ReadRecords))
            return -1;
        // The first data byte is the page's record count; an empty data part counts as 0 records.
        const int count = m_response.dataLength() > 0 ? m_response.data()[0] : 0;
        // The data must be exactly the count byte plus 14 bytes per record. A full page is 1 + 25
        // * 14 = 351 bytes; any other length fails the exchange.
        if (m_response.dataLength() != 1 + count * kRecordBytes)
            return -1;
        // With 100,000 records, 4,000 full pages come first, then a page with 0 records. That
        // short page makes the next request start over, so a run can go on past the terminal's
        // last record.
        m_startOver = count < kPageRecords;
        // Request and response lengths of this exchange only; a failed exchange leaves the earlier
        // value.
        m_lastWireBytes = static_cast<int>(request.size()) + m_response.length;
        return count;
    }

    int lastWireBytes() const { return m_lastWireBytes; }
    const ResponseBuffer &lastResponse() const { return m_response; }

private:
    LinkTransport &m_link;
    const QByteArray m_first;
    const QByteArray m_next;
    ResponseBuffer m_response;
    bool m_startOver = true;
    int m_lastWireBytes = 0;
};

// Warm-up exchanges are sent first and are not timed or counted. A failure in the warm-up returns
// a Measurement with no exchanges and ok false. A failure in the timed loop returns what was
// counted so far, also with ok false.
Measurement measure(const QString &transport, LinkTransport &link, std::uint32_t terminalId, int warmup,
                    int exchanges)
{
    Measurement m;
    m.transport = transport;
    PageReader reader(link, terminalId);
    for (int i = 0; i < warmup && !g_interrupted; ++i) {
        if (reader.readPage() < 0) {
            std::fprintf(stderr, "%s: warm-up exchange %d failed\n", qPrintable(transport), i + 1);
            return m;
        }
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < exchanges && !g_interrupted; ++i) {
        const int records = reader.readPage();
        if (records < 0) {
            std::fprintf(stderr, "%s: exchange %d failed (%d response bytes)\n", qPrintable(transport), i + 1,
                         reader.lastResponse().length);
            return m;
        }
        m.records += records;
        m.wireBytes += reader.lastWireBytes();
        ++m.exchanges;
    }
    // Set only when the loop ran to its end or was interrupted; an early return leaves seconds at
    // 0.
    m.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    m.ok = !g_interrupted && m.exchanges == exchanges;
    return m;
}

// The serial link probes for a USB terminal on every port the system lists;
// here only the mapped pseudo-terminal is a port, so the probe goes nowhere else.
class MappedPortsOnly final : public SerialPortProvider {
public:
    // Opens ports through the system provider, while systemPorts lists none, so the serial link
    // opens only the mapped path.
    std::unique_ptr<SerialPortDevice> create() override { return SerialPortProvider::system().create(); }
    QStringList systemPorts() const override { return {}; }
};

// ---------------------------------------------------------------------------
// The runs.

struct Options {
    QString simPath;
    int tcpExchanges = 2000;
    int ptyExchanges = 2000;
    int warmup = 50;
    int records = 100000;
    std::uint32_t terminalId = 1;
    // Link mode 0 (USB serial); --serial-mode can choose 2 instead.
    LinkMode serialMode = LinkMode::UsbSerial;
    bool tcp = true;
    bool pty = true;
};

QStringList simArguments(const Options &o)
{
    return {QStringLiteral("--records"), QString::number(o.records), QStringLiteral("--id"),
            QString::number(o.terminalId)};
}

// Sums the sizes of the files directly in the folder; subfolders are not counted.
qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &f : QDir(path).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

// TCP without and with the communication log; both against one terminal process.
bool runTcp(const Options &o, QList<Measurement> &results, qint64 *logBytes, int *logFailures)
{
    // One terminal process serves both TCP runs. "--tcp 0" lets the terminal take any free port.
    // The line it prints after "tcp " gives the address as host:port.
    SimProcess sim(o.simPath);
    QString error;
    const QString hostPort =
        sim.start(simArguments(o) << QStringLiteral("--tcp") << QStringLiteral("0"), QStringLiteral("tcp "), &error);
    const int colon = static_cast<int>(hostPort.lastIndexOf(QLatin1Char(':')));
    const int port = colon > 0 ? hostPort.mid(colon + 1).toInt() : 0;
    if (port <= 0) {
        std::fprintf(stderr, "tcp: %s\n", qPrintable(error.isEmpty() ? QStringLiteral("no port in \"%1\"").arg(hostPort) : error));
        return false;
    }

    LinkTimeouts timeouts;
    timeouts.netPort = port;
    TerminalEndpoint terminal;
    terminal.linkMode = LinkMode::Tcp;
    terminal.address = hostPort.left(colon);
    terminal.terminalId = o.terminalId;

    {
        // Passing no log measures the link alone.
        TcpClientLink link(nullptr, timeouts);
        if (!link.open(terminal)) {
            std::fprintf(stderr, "tcp: cannot connect to %s\n", qPrintable(hostPort));
            return false;
        }
        results.append(measure(QStringLiteral("tcp"), link, o.terminalId, o.warmup, o.tcpExchanges));
        link.close();
        // A failed plain run returns before the logged run starts.
        if (!results.last().ok)
            return false;
    }
    {
        QTemporaryDir dir;
        if (!dir.isValid()) {
            std::fprintf(stderr, "tcp+log: cannot make a temporary folder\n");
            return false;
        }
        // The log writes into a temporary folder that is removed when dir leaves scope, after its
        // size has been read.
        CommLog log(dir.path());
        TcpClientLink link(&log, timeouts);
        if (!link.open(terminal)) {
            std::fprintf(stderr, "tcp+log: cannot connect to %s\n", qPrintable(hostPort));
            return false;
        }
        results.append(measure(QStringLiteral("tcp+log"), link, o.terminalId, o.warmup, o.tcpExchanges));
        link.close();
        *logBytes = folderBytes(dir.path());
        *logFailures = log.takeFailedWrites();
        if (!results.last().ok)
            return false;
    }
    sim.stop();
    return true;
}

// The terminal process opens a pseudo-terminal and prints its path after "pty ". That path is then
// used as a serial port.
bool runPty(const Options &o, QList<Measurement> &results)
{
    SimProcess sim(o.simPath);
    QString error;
    const QString path = sim.start(simArguments(o) << QStringLiteral("--pty"), QStringLiteral("pty "), &error);
    if (path.isEmpty()) {
        std::fprintf(stderr, "pty: %s\n", qPrintable(error));
        return false;
    }

    LinkTimeouts timeouts;
    timeouts.delayTimeMs = 0;  // no RS485 pause: only the exchange itself is measured
    SerialPortMap ports;
    // Maps COM1 to the pseudo-terminal; the endpoint's address "1" selects that port.
    ports.setMapped(1, path);
    MappedPortsOnly provider;
    TerminalEndpoint terminal;
    terminal.linkMode = o.serialMode;
    terminal.address = QStringLiteral("1");
    terminal.terminalId = o.terminalId;

    SerialLink link(nullptr, timeouts, ports, provider);
    if (!link.open(terminal)) {
        std::fprintf(stderr, "pty: cannot open %s as COM1 in link mode %d\n", qPrintable(path),
                     static_cast<int>(o.serialMode));
        return false;
    }
    results.append(measure(QStringLiteral("pty"), link, o.terminalId, o.warmup, o.ptyExchanges));
    link.close();
    sim.stop();
    return results.last().ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-bench-link"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Exchanges per second of one page of 25 attendance records (12-byte request, 362-byte response) "
        "over TCP loopback and over a pseudo-terminal, against velora-terminal-sim."));
    cli.addHelpOption();
    cli.addOptions({
        {QStringLiteral("exchanges"), QStringLiteral("Measured exchanges per run, TCP and pty (default 2000)."), QStringLiteral("N")},
        {QStringLiteral("tcp-exchanges"), QStringLiteral("Measured exchanges of each TCP run."), QStringLiteral("N")},
        {QStringLiteral("pty-exchanges"), QStringLiteral("Measured exchanges of the pty run."), QStringLiteral("N")},
        {QStringLiteral("warmup"), QStringLiteral("Exchanges before each measured run (default 50)."), QStringLiteral("N")},
        {QStringLiteral("records"), QStringLiteral("Records the simulated terminal holds (default 100000)."), QStringLiteral("N")},
        {QStringLiteral("id"), QStringLiteral("Terminal id (default 1)."), QStringLiteral("ID")},
        {QStringLiteral("serial-mode"), QStringLiteral("Link mode of the pty run: 0 (USB serial, 57600 baud, default) or 2 (RS485, 9600 baud)."), QStringLiteral("MODE")},
        {QStringLiteral("sim"), QStringLiteral("Path of velora-terminal-sim (default: the one built with this benchmark)."), QStringLiteral("PATH")},
        {QStringLiteral("tcp-only"), QStringLiteral("Measure TCP only.")},
        {QStringLiteral("pty-only"), QStringLiteral("Measure the pseudo-terminal only.")},
    });
    cli.process(app);

    Options o;
    bool ok = true;
    o.simPath = cli.isSet(QStringLiteral("sim")) ? cli.value(QStringLiteral("sim")) : QStringLiteral(VELORA_TERMINAL_SIM_PATH);
    // The shared count is the default of both --tcp-exchanges and --pty-exchanges, so either can
    // override it on its own.
    const int both = numberOption(cli, QStringLiteral("exchanges"), 2000, 0, &ok);
    o.tcpExchanges = numberOption(cli, QStringLiteral("tcp-exchanges"), both, 0, &ok);
    o.ptyExchanges = numberOption(cli, QStringLiteral("pty-exchanges"), both, 0, &ok);
    o.warmup = numberOption(cli, QStringLiteral("warmup"), o.warmup, 0, &ok);
    o.records = numberOption(cli, QStringLiteral("records"), o.records, 0, &ok);
    o.terminalId = static_cast<std::uint32_t>(numberOption(cli, QStringLiteral("id"), 1, 0, &ok));
    const int serialMode = numberOption(cli, QStringLiteral("serial-mode"), 0, 0, &ok);
    if (serialMode != 0 && serialMode != 2) {
        std::fprintf(stderr, "--serial-mode: 0 or 2\n");
        ok = false;
    }
    // Converted only after the check above; a bad value has already cleared ok, so the program
    // returns 2 just below.
    o.serialMode = static_cast<LinkMode>(serialMode);
    o.tcp = !cli.isSet(QStringLiteral("pty-only"));
    o.pty = !cli.isSet(QStringLiteral("tcp-only"));
    // Giving both --tcp-only and --pty-only leaves nothing to measure, which is treated like a bad
    // option.
    if (!ok || (!o.tcp && !o.pty))
        return 2;
    if (o.records < kPageRecords)
        std::fprintf(stderr, "note: fewer than %d records, pages come back short\n", kPageRecords);

    // Ctrl-C ends the current run early; the terminal processes are still stopped.
    std::signal(SIGINT, [](int) { g_interrupted = true; });
    // Ctrl-C and a termination request are handled the same way.
    std::signal(SIGTERM, [](int) { g_interrupted = true; });

    // Used only for the line limit below: USB serial and RS485 each have their own rate.
    const int baud = o.serialMode == LinkMode::UsbSerial ? SerialLink::UsbSerialBaud : SerialLink::Rs485Baud;
    std::printf("page exchange: request %d bytes, response %d bytes (%d records x %d bytes + 1), "
                "warm-up %d, terminal records %d\n",
                kRequestBytes, kResponseBytes, kPageRecords, kRecordBytes, o.warmup, o.records);
    std::fflush(stdout);

    QList<Measurement> results;
    qint64 logBytes = 0;
    int logFailures = 0;
    bool allOk = true;
    if (o.tcp)
        allOk = runTcp(o, results, &logBytes, &logFailures) && allOk;
    if (o.pty && !g_interrupted)
        allOk = runPty(o, results) && allOk;

    std::printf("\n%-9s %10s %9s %13s %12s %12s %10s\n", "transport", "exchanges", "seconds", "exchanges/s",
                "records/s", "us/exchange", "bytes/exch");
    // Point into results for the ratio lines. Only complete runs are used, so an incomplete run
    // appears in the table but in no ratio.
    const Measurement *tcp = nullptr, *tcpLog = nullptr, *pty = nullptr;
    for (const Measurement &m : results) {
        std::printf("%-9s %10d %9.3f %13.1f %12.0f %12.1f %10.1f%s\n", qPrintable(m.transport), m.exchanges,
                    m.seconds, m.exchangesPerSecond(), m.recordsPerSecond(), m.microsPerExchange(),
                    m.exchanges > 0 ? double(m.wireBytes) / m.exchanges : 0.0, m.ok ? "" : "  (incomplete)");
        if (!m.ok)
            continue;
        if (m.transport == QLatin1String("tcp"))
            tcp = &m;
        else if (m.transport == QLatin1String("tcp+log"))
            tcpLog = &m;
        else if (m.transport == QLatin1String("pty"))
            pty = &m;
    }

    // An exchange takes (12 + 362) * 10 = 3,740 bits on the line. At 57,600 baud that is about
    // 15.40 exchanges/s and 385 records/s. At 9,600 baud it is about 2.57 exchanges/s.
    const double lineLimit = double(baud) / ((kRequestBytes + kResponseBytes) * kBitsPerByte);
    std::printf("\n");
    if (tcpLog) {
        std::printf("communication log: %lld bytes written, %d failed writes\n", static_cast<long long>(logBytes),
                    logFailures);
        // The ratio is printed only when the plain TCP run also completed. The second figure is
        // the extra time per exchange in microseconds.
        if (tcp)
            std::printf("tcp+log / tcp           = %.3f  (the log costs %+.1f us per exchange)\n",
                        tcpLog->exchangesPerSecond() / tcp->exchangesPerSecond(),
                        tcpLog->microsPerExchange() - tcp->microsPerExchange());
    }
    std::printf("line limit at %d baud 8N1: %d bits per exchange ((%d + %d) bytes x %d) -> %.2f exchanges/s, "
                "%.0f records/s\n",
                baud, (kRequestBytes + kResponseBytes) * kBitsPerByte, kRequestBytes, kResponseBytes, kBitsPerByte,
                lineLimit, lineLimit * kPageRecords);
    if (pty)
        std::printf("pty / line limit        = %.1f  (a pseudo-terminal does not pace bytes at the baud rate)\n",
                    pty->exchangesPerSecond() / lineLimit);
    if (tcp && pty)
        std::printf("tcp / pty               = %.2f\n", tcp->exchangesPerSecond() / pty->exchangesPerSecond());
    if (tcpLog && pty)
        std::printf("tcp+log / pty           = %.2f\n", tcpLog->exchangesPerSecond() / pty->exchangesPerSecond());

    // Exit code 1 when any run failed or was interrupted, even if every ratio printed.
    return allOk && !g_interrupted ? 0 : 1;
}
