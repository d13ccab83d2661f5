/*
 * Exercises SerialLink, which sends request frames over a serial device and waits for the matching
 * reply, against a simulated terminal reached through a pseudo-terminal. The cases cover the
 * DelayTime gap between requests on an RS-485 line when driven through TerminalSession, faults
 * injected into the terminal's replies, the response time-out measured on a ManualClock, and the
 * search of listed ports for the terminal that answers an identify probe. Port numbers are
 * resolved through SerialPortMap, and ListedPorts stands in for the system's port list. Time
 * advances only inside the event-pump hook a test installs, and cleanup removes that hook.
 */
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/serial_link.h"
#include "recording_surface.h"
#include "session/terminal_session.h"
#include "sim_transports.h"
#include "store/terminal_list.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pty.h>
#include <unistd.h>

using namespace velora;
using namespace velora::sim;

namespace {

// The machine's serial ports as the test wants them listed.
class ListedPorts final : public SerialPortProvider {
public:
    explicit ListedPorts(QStringList ports) : m_ports(std::move(ports)) {}
    // Only the list of ports is replaced; devices still come from the system provider, so
    // pseudo-terminal paths open like real ports.
    std::unique_ptr<SerialPortDevice> create() override { return SerialPortProvider::system().create(); }
    QStringList systemPorts() const override { return m_ports; }

private:
    QStringList m_ports;
};

// A serial line with nothing behind it.
struct SilentLine {
    // Both ends come from openpty and stay open with nothing reading or writing behind them, so a
    // probe sent down this path never gets an answer; path stays empty if openpty fails.
    int master = -1, slave = -1;
    QString path;
    SilentLine()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~SilentLine()
    {
        ::close(master);
        ::close(slave);
    }
};

// Fixed starting point for the ManualClock instances, so no timing in these tests depends on the
// wall clock.
const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 0));

// Members are built in declaration order: the pty needs the terminal, the log needs the directory,
// and the link refers to the log, time-outs, map and ports declared above it.
struct Rs485Fixture {
    SimTerminal terminal;
    SimPty pty{terminal};
    QTemporaryDir dir;
    CommLog log{dir.path()};
    LinkTimeouts timeouts;
    SerialPortMap map;
    ListedPorts ports{{}};
    ManualClock clock{kStart};
    // Built without a clock argument; the tests that measure time build their own SerialLink with
    // the fixture's ManualClock.
    SerialLink link{&log, timeouts, map, ports};
    TerminalEndpoint endpoint;

    // comTimeout becomes comRespTimeoutSec, and mapping number 3 to the pty's path lets the
    // endpoint address "3" open the simulated terminal.
    explicit Rs485Fixture(int comTimeout = 1)
    {
        pty.open();
        map.setMapped(3, pty.devicePath());
        timeouts.comRespTimeoutSec = comTimeout;
        timeouts.delayTimeMs = 200;
        endpoint.linkMode = LinkMode::Rs485;
        endpoint.address = QStringLiteral("3");
        endpoint.terminalId = 1;
    }
    bool exchange(std::uint8_t command, ResponseBuffer &r)
    {
        return link.exchange(TerminalFrame::buildRequest(endpoint.wireId(), command), r);
    }
    QByteArray logText() const
    {
        // Looks the file up by the wall-clock date, matching a CommLog built without the
        // ManualClock; a missing file yields an empty array.
        QFile f(log.filePathFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    // Clears the hook after each test, because the lambdas installed below capture locals of a
    // test that has finished.
    void cleanup() { setPumpHook({}); }

    // Every round of events moves the clock by 10 ms: each request leaves only
    // once the session's clock has passed DelayTime since the last one.
    void rs485WaitsDelayTimeBeforeEachCommand()
    {
        // The session and its link share the fixture's ManualClock, so the 200 ms DelayTime set in
        // the fixture is counted in pump rounds: at 10 ms a round, at least 20 rounds pass before
        // the second request reaches the terminal.
        constexpr int kStepMs = 10;
        Rs485Fixture f;
        LinkSet links;
        links.serial = std::make_unique<SerialLink>(&f.log, f.timeouts, f.map, f.ports, f.clock);
        TerminalList list;
        test::RecordingSurface surface;
        TerminalSession session(list, surface, f.timeouts, std::move(links), f.clock);
        session.current.endpoint = f.endpoint;
        QVERIFY(session.open());
        QList<qint64> sentAt;  // the clock when the terminal saw each request
        // Each round delivers pending events, records the clock if the terminal's request log has
        // grown, then advances 10 ms, so each entry is within one step of the request's arrival.
        setPumpHook([&] {
            QCoreApplication::processEvents();
            if (f.terminal.requestLog().size() > sentAt.size())
                sentAt << f.clock.monotonicMs();
            f.clock.advanceMs(kStepMs);
        });
        ResponseBuffer r;
        for (std::uint8_t command : {Cmd::ReadModel, Cmd::ReadCounts}) {
            QVERIFY(session.request(command, {}, r));
            QVERIFY(r.isSuccessfulReplyTo(command));
        }
        session.close();
        QCOMPARE(sentAt.size(), 2);
        QVERIFY2(sentAt[0] >= 200, qPrintable(QString::number(sentAt[0])));
        // The gap between the two arrivals must be at least the 200 ms DelayTime.
        QVERIFY2(sentAt[1] - sentAt[0] >= 200, qPrintable(QString::number(sentAt[1] - sentAt[0])));
        // Request line with its time, response line under it.
        QVERIFY(f.logText().contains("  A5 00 00 00 01 48 00 00 F0 4A\r\n A5 00 00 00 01 C8 00 00 08 52 31 36 2B"));
    }

    void faults_data()
    {
        // param is handed to the fault unchanged; exchanged says whether the link should still
        // produce a good reply: it must skip an unsolicited frame or noise and reassemble a
        // trickled reply, but reject a bad checksum or an oversized frame.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("param");
        QTest::addColumn<bool>("exchanged");
        QTest::newRow("unsolicited frame first") << int(FaultKind::UnsolicitedFirst) << 0 << true;
        QTest::newRow("trickled") << int(FaultKind::Trickle) << 3 << true;
        QTest::newRow("trickled slower than the limit overall") << int(FaultKind::Trickle) << 60 << true;
        QTest::newRow("noise chunk first") << int(FaultKind::NoiseFirst) << 20 << true;
        QTest::newRow("bad checksum") << int(FaultKind::BadChecksum) << 0 << false;
        QTest::newRow("oversized") << int(FaultKind::Oversized) << 600 << false;
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, param);
        QFETCH(bool, exchanged);
        Rs485Fixture f;
        // The fault is tied to ReadBasicParameters, so the ReadModel exchange at the end gets a
        // clean answer and shows the line is usable again.
        f.terminal.addFault({FaultKind(kind), Cmd::ReadBasicParameters, 1, param});
        QVERIFY(f.link.open(f.endpoint));
        ResponseBuffer r;
        QCOMPARE(f.exchange(Cmd::ReadBasicParameters, r), exchanged);
        if (exchanged) {
            QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadBasicParameters));
            // The accepted reply must carry exactly its 18 data bytes, with no stray bytes merged
            // in.
            QCOMPARE(r.dataLength(), 18);
            // Only the answer is logged; no unsolicited frame, no noise.
            QCOMPARE(f.logText().count("\r\n A5"), 1);
            QVERIFY(!f.logText().contains(" DF "));
        } else {
            // A rejected reply leaves no response line in the log.
            QVERIFY(!f.logText().contains("\r\n A5"));
        }
        // The line recovers for the next command.
        QVERIFY(f.exchange(Cmd::ReadModel, r));
        f.link.close();
    }

    // Each round of events moves the link's clock by 100 ms: a silent terminal
    // fails the exchange as soon as the clock passes COM_RespTimeout.
    void silentTerminalFailsWhenTheClockPassesTheTimeout_data()
    {
        // Written to comRespTimeoutSec; the rows show 0 taken as 1 s while 30 s is kept, unlike
        // the network time-out, which the TCP tests cap at 20 s.
        QTest::addColumn<int>("stored");  // COM_RespTimeout
        QTest::addColumn<int>("limitMs");
        QTest::newRow("0 acts as 1 s") << 0 << 1000;
        QTest::newRow("1 s") << 1 << 1000;
        QTest::newRow("30 s") << 30 << 30000;
    }

    void silentTerminalFailsWhenTheClockPassesTheTimeout()
    {
        QFETCH(int, stored);
        QFETCH(int, limitMs);
        // At 100 ms a round the measured wait must fall in (limitMs, limitMs + 100]: for 1 s the
        // exchange fails after 1000 ms and no later than 1100 ms.
        constexpr int kStepMs = 100;
        int stepMs = kStepMs;
        Rs485Fixture f(stored);
        f.terminal.addFault({FaultKind::Silence, Cmd::ReadBasicParameters, 1, 0});
        // A second link on the same map and ports but with the ManualClock; the fixture's own link
        // is never opened in this test.
        SerialLink link(&f.log, f.timeouts, f.map, f.ports, f.clock);
        QVERIFY(link.open(f.endpoint));
        setPumpHook([&] {
            QCoreApplication::processEvents();
            f.clock.advanceMs(stepMs);
        });
        const Stopwatch waited(f.clock);
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadBasicParameters), r));
        QVERIFY2(waited.elapsedMs() > limitMs && waited.elapsedMs() <= limitMs + kStepMs,
                 qPrintable(QString::number(waited.elapsedMs())));
        // A timed-out exchange logs no response line.
        QVERIFY(!f.logText().contains("\r\n A5"));
        // Time runs at a millisecond a round again, so the next answer has all the rounds it needs.
        stepMs = 1;
        // The line recovers for the next command.
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        link.close();
    }

    void portSearchFindsTheSecondPort()
    {
        // The silent line is listed first, so the search must give up on it before probing the
        // simulated terminal, whose id 1234 the probe has to match.
        SilentLine silent;
        SimTerminal terminal;
        terminal.config().terminalId = 1234;
        SimPty pty(terminal);
        QVERIFY(pty.open());
        QTemporaryDir dir;
        CommLog log(dir.path());
        LinkTimeouts timeouts;
        SerialPortMap map;
        ListedPorts ports({silent.path, pty.devicePath()});
        ManualClock clock(kStart);
        SerialLink link(&log, timeouts, map, ports, clock);
        setPumpHook([&] {
            QCoreApplication::processEvents();
            clock.advanceMs(10);
        });

        // Starts in UsbSerial mode with no address; open searches the listed ports and writes the
        // found port's number into endpoint.address.
        TerminalEndpoint endpoint{LinkMode::UsbSerial, QString(), 1234};
        const Stopwatch t(clock);
        QVERIFY(link.open(endpoint));
        QVERIFY(t.elapsedMs() > 1000);  // the silent port was given a second
        QCOMPARE(endpoint.address, QStringLiteral("10"));  // unmapped ports count from 9 in the system's order
        ResponseBuffer r;
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1234, Cmd::ReadModel), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        link.close();
        // The probe itself is not logged.
        QFile f(log.filePathFor(QDate::currentDate()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains(" 38 00 00"));
    }

    void probeAnswerWithAnotherCodeIsNoTerminal()
    {
        SimTerminal terminal;
        // The terminal answers the identify probe under another reply code, so the port is not
        // taken for a terminal: FindTerminalPort returns 0 and open fails too.
        terminal.addFault({FaultKind::WrongCode, Cmd::Identify, 0, 0});
        SimPty pty(terminal);
        QVERIFY(pty.open());
        LinkTimeouts timeouts;
        SerialPortMap map;
        ListedPorts ports({pty.devicePath()});
        // A null log is accepted; nothing is written anywhere.
        SerialLink link(nullptr, timeouts, map, ports);
        QCOMPARE(link.FindTerminalPort(1), 0);
        TerminalEndpoint endpoint{LinkMode::UsbSerial, QString(), 1};
        QVERIFY(!link.open(endpoint));
        QCOMPARE(terminal.requestLog().size(), 2);  // one probe per search
    }

    void unknownOrNonNumericPortFailsToOpen()
    {
        LinkTimeouts timeouts;
        SerialPortMap map;
        ListedPorts ports({});
        SerialLink link(nullptr, timeouts, map, ports);
        TerminalEndpoint endpoint{LinkMode::Rs485, QStringLiteral("COM1x"), 1};
        QVERIFY(!link.open(endpoint));
        endpoint.address = QStringLiteral("99");
        QVERIFY(!link.open(endpoint));
        link.close();
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
