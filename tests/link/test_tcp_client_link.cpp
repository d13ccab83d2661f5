#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/tcp_client_link.h"
#include "sim_transports.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::sim;

namespace {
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
        QCOMPARE(r.length, 11 + 18);
        f.link.close();
        QVERIFY(f.logText().contains("  A5 00 00 00 01 3C 00 00 49 A9\r\n A5 00 00 00 01 BC 00 00 12"));
    }

    void unwritableLogDoesNotFailTheExchange()
    {
        TcpFixture f;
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
        QTest::newRow("unsolicited frame first") << int(FaultKind::UnsolicitedFirst) << 0 << true;
        QTest::newRow("trickled") << int(FaultKind::Trickle) << 2 << true;
        QTest::newRow("noise first") << int(FaultKind::NoiseFirst) << 30 << true;
        QTest::newRow("bad checksum") << int(FaultKind::BadChecksum) << 0 << false;
        QTest::newRow("oversized") << int(FaultKind::Oversized) << 1000 << false;
        QTest::newRow("silence") << int(FaultKind::Silence) << 0 << false;
        QTest::newRow("dropped connection") << int(FaultKind::DropConnection) << 0 << false;
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, param);
        QFETCH(bool, exchanged);
        TcpFixture f;
        f.terminal.addFault({FaultKind(kind), Cmd::ReadModel, 1, param});
        QVERIFY(f.link.open(f.endpoint));
        ResponseBuffer r;
        QCOMPARE(f.exchange(Cmd::ReadModel, r), exchanged);
        if (exchanged) {
            QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
            QCOMPARE(f.logText().count("\r\n A5"), 1);
            QVERIFY(!f.logText().contains(" DF "));
        }
        f.link.close();
        // A fresh connection works again.
        QVERIFY(f.link.open(f.endpoint));
        QVERIFY(f.exchange(Cmd::ReadModel, r));
        f.link.close();
    }

    void pollingTickGivesUpAfterItsOwnTimeout()
    {
        TcpFixture f;
        f.timeouts.netRespTimeoutSec = 20;
        f.terminal.addFault({FaultKind::Silence, Cmd::PollStatus, 0, 0});
        f.link.setReadTimeoutMs(300);
        QVERIFY(f.link.open(f.endpoint));
        ResponseBuffer r;
        QElapsedTimer t;
        t.start();
        QVERIFY(!f.exchange(Cmd::PollStatus, r));
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        f.link.setReadTimeoutMs(0);
        QCOMPARE(f.link.readTimeoutMs(), 20000);
    }

    void readTimeoutBounds_data()
    {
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
        TcpClientLink link(nullptr, timeouts);
        QCOMPARE(link.readTimeoutMs(), ms);
    }

    void refusedConnectionFailsToOpen()
    {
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
};

QTEST_GUILESS_MAIN(TestTcpClientLink)
#include "test_tcp_client_link.moc"
