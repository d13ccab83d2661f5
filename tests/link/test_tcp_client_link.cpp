/*
 * Tests TcpClientLink, which connects to a terminal's address and exchanges request and reply
 * frames over TCP, against a simulated terminal served on a loopback port. The cases cover logging
 * of each exchange, faults in the replies and a fresh connection afterwards, the read time-out
 * measured on a ManualClock, how the stored NET_RespTimeout is clamped and overridden, refused
 * connections, and a port written after the address. They also check the address and
 * serial-port-number rules the registry applies. Time moves only inside the pump hook a test
 * installs, and cleanup removes that hook.
 */
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/network_address.h"
#include "link/tcp_client_link.h"
#include "sim_transports.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::sim;

namespace {
// The server listens on a free port and that port becomes NETPort, so the endpoint's plain
// loopback address reaches the simulated terminal; replies are awaited for 1 s.
struct TcpFixture {
    SimTerminal terminal;
    SimTcpServer server{terminal};
    QTemporaryDir dir;
    CommLog log{dir.path()};
    LinkTimeouts timeouts;
    TcpClientLink link{&log, timeouts};
    TerminalEndpoint endpoint{LinkMode::Tcp, QStringLiteral("127.0.0.1"), 1};

    TcpFixture()
    {
        server.listen(0);
        timeouts.netPort = server.port();
        timeouts.netRespTimeoutSec = 1;
    }
    bool exchange(std::uint8_t command, ResponseBuffer &r)
    {
        return link.exchange(TerminalFrame::buildRequest(1, command), r);
    }
    QByteArray logText() const
    {
        // Looks the file up by the wall-clock date, matching a CommLog built without a
        // ManualClock; a missing file yields an empty array.
        QFile f(log.filePathFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
} // namespace

class TestTcpClientLink : public QObject {
    Q_OBJECT
private slots:
    void exchangesAndLogs()
    {
        TcpFixture f;
        QVERIFY(f.link.open(f.endpoint));
        ResponseBuffer r;
        QVERIFY(f.exchange(Cmd::ReadCounts, r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadCounts));
        // ReadCounts' reply is 11 bytes of framing and 18 data bytes, so 29 in all.
        QCOMPARE(r.length, 11 + 18);
        f.link.close();
        // The request line carries its time and two spaces; the reply line follows under it with
        // one leading space.
        QVERIFY(f.logText().contains("  A5 00 00 00 01 3C 00 00 49 A9\r\n A5 00 00 00 01 BC 00 00 12"));
    }

    void unwritableLogDoesNotFailTheExchange()
    {
        TcpFixture f;
        // The folder of this log does not exist, so the request and the response writes both fail
        // and are counted while the exchange itself still succeeds.
        CommLog broken(f.dir.filePath(QStringLiteral("missing/Log")));
        TcpClientLink link(&broken, f.timeouts);
        QVERIFY(link.open(f.endpoint));
        ResponseBuffer r;
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        link.close();
        QCOMPARE(broken.takeFailedWrites(), 2);
    }

    void faults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("param");
        QTest::addColumn<bool>("exchanged");
        // Unlike the serial cases, a dropped connection is one more way for the exchange to fail.
        QTest::newRow("unsolicited frame first") << int(FaultKind::UnsolicitedFirst) << 0 << true;
        QTest::newRow("trickled") << int(FaultKind::Trickle) << 2 << true;
        QTest::newRow("noise first") << int(FaultKind::NoiseFirst) << 30 << true;
        QTest::newRow("bad checksum") << int(FaultKind::BadChecksum) << 0 << false;
        QTest::newRow("oversized") << int(FaultKind::Oversized) << 1000 << false;
        QTest::newRow("dropped connection") << int(FaultKind::DropConnection) << 0 << false;
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, param);
        QFETCH(bool, exchanged);
        TcpFixture f;
        // The fault is tied to ReadModel, so the repeat of ReadModel after reconnecting shows it
        // is used up.
        f.terminal.addFault({FaultKind(kind), Cmd::ReadModel, 1, param});
        QVERIFY(f.link.open(f.endpoint));
        ResponseBuffer r;
        QCOMPARE(f.exchange(Cmd::ReadModel, r), exchanged);
        if (exchanged) {
            QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
            QCOMPARE(f.logText().count("\r\n A5"), 1);
            QVERIFY(!f.logText().contains(" DF "));
        }
        // Closing and reopening first means this checks that a new connection works after the
        // fault, not that the old one survived.
        f.link.close();
        // A fresh connection works again.
        QVERIFY(f.link.open(f.endpoint));
        QVERIFY(f.exchange(Cmd::ReadModel, r));
        f.link.close();
    }

    void cleanup() { setPumpHook({}); }

    // Each round of events moves the link's clock by a quarter second: a silent
    // terminal fails the exchange as soon as the clock passes the read
    // time-out, without the test waiting for it.
    void silentTerminalFailsWhenTheClockPassesTheReadTimeout_data()
    {
        QTest::addColumn<int>("stored");    // NET_RespTimeout
        QTest::addColumn<int>("override");  // a polling tick's time-out, 0: none
        QTest::addColumn<int>("limitMs");
        QTest::newRow("1 s") << 1 << 0 << 1000;
        QTest::newRow("0 acts as 1 s") << 0 << 0 << 1000;
        QTest::newRow("20 s") << 20 << 0 << 20000;
        QTest::newRow("polling tick under 20 s") << 20 << 3000 << 3000;
    }

    void silentTerminalFailsWhenTheClockPassesTheReadTimeout()
    {
        QFETCH(int, stored);
        QFETCH(int, override);
        QFETCH(int, limitMs);
        // At 250 ms a round the failure must land in the round that crosses the limit; an override
        // of 3000 ms takes the place of the 20 s stored time-out for this link.
        constexpr int kStepMs = 250;
        int stepMs = kStepMs;
        TcpFixture f;
        f.timeouts.netRespTimeoutSec = stored;
        f.terminal.addFault({FaultKind::Silence, Cmd::PollStatus, 1, 0});
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        TcpClientLink link(&f.log, f.timeouts, clock);
        LinkTransport &transport = link;
        // Set through the LinkTransport interface; 0 means no override.
        transport.setReadTimeoutMs(override);
        QVERIFY(link.open(f.endpoint));
        setPumpHook([&] {
            QCoreApplication::processEvents();
            clock.advanceMs(stepMs);
        });
        const QByteArray request = TerminalFrame::buildRequest(1, Cmd::PollStatus);
        const Stopwatch waited(clock);
        ResponseBuffer r;
        QVERIFY(!link.exchange(request, r));
        QVERIFY2(waited.elapsedMs() > limitMs && waited.elapsedMs() <= limitMs + kStepMs,
                 qPrintable(QString::number(waited.elapsedMs())));
        // The silent terminal saw just the one request; the link did not resend while waiting.
        QCOMPARE(f.terminal.requestLog().size(), 1);
        // Time runs at a millisecond a round again, so the next answer has all the rounds it needs.
        stepMs = 1;
        // The next request on the same connection is answered.
        QVERIFY(link.exchange(request, r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::PollStatus));
        transport.setReadTimeoutMs(0);
        // Clearing the override brings back the clamped stored value, for example 20 s stored
        // giving 20000 ms.
        QCOMPARE(link.readTimeoutMs(), clampNetRespTimeout(stored) * 1000);
    }

    void readTimeoutBounds_data()
    {
        // The stored value is clamped to 1..20 s and then turned into milliseconds: 0 becomes
        // 1000, while 30 and negative values become 20000.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("ms");
        QTest::newRow("0 acts as 1") << 0 << 1000;
        QTest::newRow("5") << 5 << 5000;
        QTest::newRow("20") << 20 << 20000;
        QTest::newRow("30 acts as 20") << 30 << 20000;
        QTest::newRow("negative acts as 20") << -3 << 20000;
    }

    void readTimeoutBounds()
    {
        QFETCH(int, stored);
        QFETCH(int, ms);
        LinkTimeouts timeouts;
        timeouts.netRespTimeoutSec = stored;
        // A null log and no connection are enough to read the time-out.
        TcpClientLink link(nullptr, timeouts);
        QCOMPARE(link.readTimeoutMs(), ms);
    }

    void refusedConnectionFailsToOpen()
    {
        // Listening and then closing leaves a loopback port with no listener; open must give up
        // within ConnectLimitMs plus 500 ms of slack, and exchange then fails with no connection.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 unused = probe.serverPort();
        probe.close();
        LinkTimeouts timeouts;
        timeouts.netPort = unused;
        TcpClientLink link(nullptr, timeouts);
        TerminalEndpoint endpoint{LinkMode::Tcp, QStringLiteral("127.0.0.1"), 1};
        QElapsedTimer t;
        t.start();
        QVERIFY(!link.open(endpoint));
        QVERIFY(t.elapsed() <= TcpClientLink::ConnectLimitMs + 500);
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
    }

    // A port written after the address takes the place of NETPort for that
    // terminal; without one, NETPort counts.
    void portAfterTheAddressOverridesNetPort()
    {
        TcpFixture f;
        // The terminal's real port is saved before NETPort is pointed at a port just closed, so
        // only the address carrying ":port" can connect.
        const quint16 terminalPort = f.timeouts.netPort;
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        f.timeouts.netPort = probe.serverPort();
        probe.close();  // nothing listens on NETPort now

        TerminalEndpoint plain{LinkMode::Tcp, QStringLiteral("127.0.0.1"), 1};
        QVERIFY(!f.link.open(plain));
        TerminalEndpoint withPort{LinkMode::Tcp, QStringLiteral("127.0.0.1:%1").arg(terminalPort), 1};
        QVERIFY(f.link.open(withPort));
        ResponseBuffer r;
        QVERIFY(f.exchange(Cmd::ReadModel, r));
        f.link.close();
    }

    void addressesAreChecked_data()
    {
        // For each text: the problem CheckNetworkAddress reports, and the host and port
        // SplitNetworkAddress gives with 5010 as the default port.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        const int none = int(AddressProblem::None);
        const int bad = int(AddressProblem::NotAnAddress);
        const int badPort = int(AddressProblem::BadPort);
        QTest::newRow("plain") << "192.168.1.20" << none << "192.168.1.20" << 5010;
        QTest::newRow("blanks around") << " 10.0.0.7 " << none << "10.0.0.7" << 5010;
        QTest::newRow("with port") << "127.0.0.1:5011" << none << "127.0.0.1" << 5011;
        QTest::newRow("highest port") << "127.0.0.1:65535" << none << "127.0.0.1" << 65535;
        QTest::newRow("empty") << "" << int(AddressProblem::Empty) << "" << 5010;
        QTest::newRow("letters after the address") << "127.0.0.1abc" << bad << "127.0.0.1abc" << 5010;
        QTest::newRow("a word") << "not-an-ip" << bad << "not-an-ip" << 5010;
        QTest::newRow("three numbers") << "192.168.1" << bad << "192.168.1" << 5010;
        QTest::newRow("number above 255") << "192.168.1.256" << bad << "192.168.1.256" << 5010;
        QTest::newRow("port 0") << "127.0.0.1:0" << badPort << "127.0.0.1:0" << 5010;
        QTest::newRow("port above 65535") << "127.0.0.1:70000" << badPort << "127.0.0.1:70000" << 5010;
        QTest::newRow("port not a number") << "127.0.0.1:http" << badPort << "127.0.0.1:http" << 5010;
        QTest::newRow("colon without port") << "127.0.0.1:" << badPort << "127.0.0.1:" << 5010;
    }

    // What the registry refuses, and where the link connects for what it holds
    // (an unchecked older entry keeps connecting as it did).
    void addressesAreChecked()
    {
        QFETCH(QString, text);
        QFETCH(int, problem);
        QFETCH(QString, host);
        QFETCH(int, port);
        // A refused text still splits: the whole trimmed text comes back as the host with the
        // default port, as the bad-port rows show with the colon kept.
        QCOMPARE(int(CheckNetworkAddress(text)), problem);
        const NetworkEndpointAddress to = SplitNetworkAddress(text, 5010);
        QCOMPARE(to.host, host);
        QCOMPARE(int(to.port), port);
    }

    void serialPortNumbers_data()
    {
        // Valid numbers are 1 to 255; zero, negatives, anything above 255, device paths and empty
        // text are refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("COM1") << "1" << true;
        QTest::newRow("a USB adapter's number") << "9" << true;
        QTest::newRow("highest") << "255" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("above 255") << "256" << false;
        QTest::newRow("a device path") << "/dev/ttyS0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void serialPortNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsSerialPortNumber(text), valid);
    }
};

QTEST_GUILESS_MAIN(TestTcpClientLink)
#include "test_tcp_client_link.moc"
