/*
 * Drives TerminalServer and NetClientLink over loopback TCP against simulated, scripted and
 * raw-socket terminals. The server greets each new connection with the Identify request. A
 * terminal can be opened by the link only through a connection that answered that greeting with an
 * identification frame (code 0xB8) while presence knew its id. ServerFixture wires presence,
 * server, log and link together, and waitUntil pumps events until a condition holds. The tests
 * cover identification, reconnection, response timeouts, stray, late or damaged frames, load,
 * random input and shutdown.
 */
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/net_client_link.h"
#include "link/terminal_server.h"
#include "scripted_terminal.h"
#include "sim_transports.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace velora;
using namespace velora::sim;
using velora::test::bytes;
using velora::test::RecordingPresence;
using velora::test::ScriptedTerminal;
using velora::test::waitUntil;

namespace {

// Members are built in declaration order. The server needs presence, the log writes into the
// temporary directory, and the link needs log, timeouts and server, so reordering them would hand
// over unbuilt objects.
struct ServerFixture {
    RecordingPresence presence;
    TerminalServer server{&presence};
    QTemporaryDir dir;
    CommLog log{dir.path()};
    LinkTimeouts timeouts;
    NetClientLink link{&log, timeouts, server};

    ServerFixture()
    {
        // A one-second response timeout keeps failing exchanges short; several tests time their
        // failures against it.
        timeouts.netRespTimeoutSec = 1;
        // Port 0 lets the system choose a free port, which the tests read back through port().
        server.start(0);
    }
    bool exchange(std::uint32_t id, std::uint8_t command, ResponseBuffer &r)
    {
        return link.exchange(TerminalFrame::buildRequest(id, command), r);
    }
    bool open(std::uint64_t id)
    {
        TerminalEndpoint endpoint{LinkMode::NetClient, QString(), id};
        return link.open(endpoint);
    }
};

// A terminal dialing in, with its own state.
struct Dialer {
    SimTerminal terminal;
    SimDialer dialer{terminal};
    Dialer(std::uint32_t id, quint16 port)
    {
        // This id is what the simulated terminal reports when it answers the server's greeting.
        terminal.config().terminalId = id;
        dialer.connectTo(QStringLiteral("127.0.0.1"), port);
    }
};

} // namespace

class TestTerminalServer : public QObject {
    Q_OBJECT
private slots:
    void greetsEveryConnectionWithTheIdentityRequest()
    {
        ServerFixture f;
        QVERIFY(f.server.isListening());
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        QVERIFY(peer.waitForConnected(3000));
        QElapsedTimer t;
        t.start();
        QVERIFY(waitUntil([&] { return peer.bytesAvailable() >= 10; }));
        // The greeting is not sent at once: at least 5 ms pass between connecting and the arrival
        // of its ten bytes.
        QVERIFY(t.elapsed() >= 5);
        // These are the same ten bytes as the Identify request with id 0 from the frame tests.
        QCOMPARE(peer.readAll(), bytes("A5 00 00 00 00 38 00 00 93 D6"));
        QCOMPARE(f.server.connections().size(), 1);
        // A connection is listed before it identifies itself, with an empty terminal id.
        QVERIFY(f.server.connections().first()->terminalId.isEmpty());
    }

    void identifiedTerminalIsOpenedAndAnswers()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != nullptr; }));
        // Presence hears of the connection together with the peer's address. The connection's
        // terminal number comes from the presence entry for id 7.
        QCOMPARE(f.presence.calls.first().kind, QStringLiteral("connected"));
        QCOMPARE(f.presence.calls.first().peerAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.server.findByTerminalId(QStringLiteral("7"))->terminalNumber, QStringLiteral("3"));

        QVERIFY(f.open(7));
        ResponseBuffer r;
        QVERIFY(f.exchange(7, Cmd::ReadModel, r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.data()), 4), QByteArray("R16+"));
        f.link.close();
        QVERIFY(!f.server.current());

        // Only the request line is logged on this link.
        QFile logFile(f.log.filePathFor(QDate::currentDate()));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QByteArray text = logFile.readAll();
        // The logged request is preceded by two spaces; for ReadModel to id 7 its command byte
        // shows as 48.
        QVERIFY(text.contains("  A5 00 00 00 07 48 00 00"));
        // The received frame is not logged, so no line break followed by a frame appears.
        QVERIFY(!text.contains("\r\n A5"));
    }

    void unknownTerminalStaysAnonymousUntilItReconnects()
    {
        ServerFixture f;
        auto d = std::make_unique<Dialer>(8, f.server.port());
        QVERIFY(waitUntil([&] { return f.presence.count(QStringLiteral("connected")) == 1; }));
        // Presence still hears of this connection, but id 8 was unknown when the terminal
        // identified, so the link cannot open it.
        QVERIFY(!f.open(8));
        f.presence.addTerminal(QStringLiteral("8"), QStringLiteral("12"));
        // Registering the id afterwards does not change the connection that identified earlier.
        QVERIFY(!f.open(8));
        // Replacing the pointer destroys the first Dialer and dials again. The new connection
        // identifies with id 8 known, so it can be opened.
        d = std::make_unique<Dialer>(8, f.server.port());
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("8")) != nullptr; }));
        QVERIFY(f.open(8));
    }

    void reconnectingTerminalReplacesItsStaleConnection()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        auto first = std::make_unique<Dialer>(7, f.server.port());
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != nullptr; }));
        const auto old = f.server.findByTerminalId(QStringLiteral("7"));
        Dialer second(7, f.server.port());
        // findByTerminalId switches to the new record once the second dialer has identified.
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != old; }));
        QCOMPARE(f.server.connections().size(), 1);  // the stale record left the list at once

        first.reset();  // the old connection closes: the list hears the terminal is gone
        QVERIFY(waitUntil([&] { return f.presence.count(QStringLiteral("disconnected")) == 1; }));
        // The link opens terminal 7 through the newer connection, which still answers ReadCounts.
        QVERIFY(f.open(7));
        ResponseBuffer r;
        QVERIFY(f.exchange(7, Cmd::ReadCounts, r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadCounts));
    }

    void unsolicitedFrameIsDroppedWhileWaiting()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        // The simulated terminal sends an unsolicited frame ahead of its ReadModel answer. The
        // exchange must skip it and still return the 0xC8 reply.
        d.terminal.addFault({FaultKind::UnsolicitedFirst, Cmd::ReadModel, 0, 0});
        // open is retried until it succeeds, because identification may not be finished when the
        // dialer is built.
        QVERIFY(waitUntil([&] { return f.open(7); }));
        ResponseBuffer r;
        QVERIFY(f.exchange(7, Cmd::ReadModel, r));
        QCOMPARE(int(r.responseCode()), 0xC8);
    }

    // Qt Test runs cleanup after every test function. Clearing the hook stops a lambda that
    // captured a finished test's locals from running in later waits.
    void cleanup() { setPumpHook({}); }

    // Each round of events moves the link's clock by half a second: a dialed-in
    // terminal that stays silent fails the exchange as soon as the clock passes
    // NET_RespTimeout, and its connection serves the next request.
    void silentTerminalFailsWhenTheClockPassesTheTimeout_data()
    {
        QTest::addColumn<int>("stored");  // NET_RespTimeout
        QTest::addColumn<int>("limitMs");
        QTest::newRow("1 s") << 1 << 1000;
        QTest::newRow("20 s") << 20 << 20000;
        // A stored value above 20 s is capped, so 90 behaves like 20 and fails after 20000 ms.
        QTest::newRow("above 20 acts as 20") << 90 << 20000;
    }

    void silentTerminalFailsWhenTheClockPassesTheTimeout()
    {
        QFETCH(int, stored);
        QFETCH(int, limitMs);
        // At 500 ms per round, a 1 s timeout fails after two rounds and a 20 s one after forty;
        // the check allows one extra step.
        constexpr int kStepMs = 500;
        int stepMs = kStepMs;
        ServerFixture f;
        f.timeouts.netRespTimeoutSec = stored;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        d.terminal.addFault({FaultKind::Silence, Cmd::ReadModel, 1, 0});
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != nullptr; }));
        // The timeout is measured on this manual clock, so the 20 s row takes event rounds rather
        // than twenty real seconds.
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        // A second link shares the fixture's server and log, but it reads time from the manual
        // clock and is built after the timeout was set above.
        NetClientLink link(&f.log, f.timeouts, f.server, clock);
        TerminalEndpoint endpoint{LinkMode::NetClient, QString(), 7};
        QVERIFY(link.open(endpoint));
        // While the link waits, each round first delivers pending socket events and then moves the
        // manual clock forward.
        setPumpHook([&] {
            QCoreApplication::processEvents();
            clock.advanceMs(stepMs);
        });
        const Stopwatch waited(clock);
        ResponseBuffer r;
        // The fault silences a single ReadModel, so this exchange can only end by timeout.
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(7, Cmd::ReadModel), r));
        QVERIFY2(waited.elapsedMs() >= limitMs && waited.elapsedMs() <= limitMs + kStepMs,
                 qPrintable(QString::number(waited.elapsedMs())));
        // Time runs at a millisecond a round again, so the next answer has all the rounds it needs.
        stepMs = 1;
        // ReadCounts is answered normally, which shows the connection still serves requests after
        // the timed-out one.
        QVERIFY(link.exchange(TerminalFrame::buildRequest(7, Cmd::ReadCounts), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadCounts));
        link.close();
    }

    void lateAnswerIsNotTakenForTheNextOne()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        d.terminal.addFault({FaultKind::Trickle, Cmd::ReadModel, 1, 80});  // 19 bytes, about 1.5 s
        QVERIFY(waitUntil([&] { return f.open(7); }));
        ResponseBuffer r;
        QElapsedTimer t;
        t.start();
        // The trickled answer is still incomplete when the one-second timeout ends the exchange.
        QVERIFY(!f.exchange(7, Cmd::ReadModel, r));
        QVERIFY2(t.elapsed() >= 1000 && t.elapsed() < 1800, qPrintable(QString::number(t.elapsed())));
        QTest::qWait(900);  // the late answer arrives meanwhile
        QVERIFY(f.exchange(7, Cmd::ReadCounts, r));
        // 0xBC is the ReadCounts reply, so the trickled ReadModel bytes were not taken for this
        // answer.
        QCOMPARE(int(r.responseCode()), 0xBC);
    }

    void anotherConnectionCannotAnswer()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        f.presence.addTerminal(QStringLiteral("9"), QStringLiteral("4"));
        Dialer d(7, f.server.port());
        d.terminal.addFault({FaultKind::Silence, Cmd::ReadModel, 0, 0});
        QTcpSocket intruder;
        intruder.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        QVERIFY(intruder.waitForConnected(3000));
        QVERIFY(waitUntil([&] { return intruder.bytesAvailable() >= 10; }));
        intruder.readAll();
        // The intruder identifies as terminal 9, a registered id, using a 0xB8 frame of six zero
        // data bytes.
        intruder.write(TerminalFrame::buildResponse(9, 0xB8, 0, QByteArray(6, '\0')));
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("9")) != nullptr; }));
        QVERIFY(waitUntil([&] { return f.open(7); }));

        // 200 ms into the wait for terminal 7, the intruder sends a well-formed ReadModel reply of
        // its own.
        QTimer::singleShot(200, &intruder, [&] { intruder.write(TerminalFrame::buildResponse(9, 0xC8, 0, "FAKE")); });
        ResponseBuffer r;
        QVERIFY(!f.exchange(7, Cmd::ReadModel, r));
        // Nothing was copied into the buffer: a frame from another connection never reaches this
        // exchange, which ends by timeout.
        QCOMPARE(r.length, 0);
    }

    void oversizedFrameDropsTheConnection()
    {
        ServerFixture f;
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        QVERIFY(peer.waitForConnected(3000));
        peer.write(bytes("A5 00 00 00 07 C8 00 02 4E"));  // announces 590 data bytes
        peer.write(QByteArray(700, '\x11'));
        // The server closes the unidentified peer on this header and removes it from its list.
        QVERIFY(waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(waitUntil([&] { return f.server.connections().isEmpty(); }));
    }

    void servesTwoHundredTerminalsAtOnce()
    {
        ServerFixture f;
        constexpr int kTerminals = 200;
        std::vector<std::unique_ptr<Dialer>> dialers;
        for (int i = 1; i <= kTerminals; ++i) {
            f.presence.addTerminal(QString::number(i), QString::number(1000 + i));
            dialers.push_back(std::make_unique<Dialer>(static_cast<std::uint32_t>(i), f.server.port()));
        }
        // Two hundred simultaneous dial-ins may be slow on a loaded machine, so the bound is 60 s.
        QVERIFY(waitUntil([&] { return f.presence.count(QStringLiteral("connected")) == kTerminals; }, 60000));
        QCOMPARE(f.server.connections().size(), kTerminals);
        for (int id : {1, 77, 200}) {
            QVERIFY(f.open(id));
            ResponseBuffer r;
            QVERIFY(f.exchange(id, Cmd::ReadModel, r));
            // The id in the reply shows the request reached the right one of the 200 connections:
            // first, middle and last are tried.
            QCOMPARE(r.terminalId(), std::uint32_t(id));
            f.link.close();
        }
    }

    void randomBytesFromPeersDoNoHarm()
    {
        ServerFixture f;
        QRandomGenerator rng(4711);
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 20; ++i) {
            auto peer = std::make_unique<QTcpSocket>();
            peer->connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
            QVERIFY(peer->waitForConnected(3000));
            QByteArray junk(static_cast<int>(rng.bounded(1, 5000)), Qt::Uninitialized);
            for (auto &c : junk)
                c = static_cast<char>(rng.bounded(256));
            // The junk is salted with start bytes, with identification or ReadModel-reply codes at
            // offset 5, and with small high length bytes at offset 7. The server therefore parses
            // many plausible frames.
            for (int k = 0; k + 9 < junk.size(); k += static_cast<int>(rng.bounded(1, 100))) {
                junk[k] = static_cast<char>(0xA5);
                junk[k + 5] = static_cast<char>(rng.bounded(2) ? 0xB8 : 0xC8);
                junk[k + 7] = static_cast<char>(rng.bounded(3));
            }
            peer->write(junk);
            peers.push_back(std::move(peer));
        }
        QTest::qWait(300);
        // Destroying the sockets closes all twenty junk connections before the real terminal dials
        // in.
        peers.clear();
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        QVERIFY(waitUntil([&] { return f.open(7); }));
        ResponseBuffer r;
        QVERIFY(f.exchange(7, Cmd::ReadModel, r));
        // Junk from unidentified peers must not cause any fault report to presence.
        QCOMPARE(f.presence.count(QStringLiteral("fault")), 0);
    }

    void stopDisconnectsEveryone()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        Dialer d(7, f.server.port());
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != nullptr; }));
        // stop closes the listener and the open connection; after that, no terminal can be opened.
        f.server.stop();
        QVERIFY(!f.server.isListening());
        QVERIFY(waitUntil([&] { return !d.dialer.isConnected(); }));
        QVERIFY(!f.open(7));
    }

    // Each row: what the terminal sends unasked once identified, in front of its
    // first answer, and right behind it. Two exchanges of the same command
    // follow; each must receive its own genuine answer and nothing else.
    void repliesOutOfStepNeverReachTheExchange_data()
    {
        QTest::addColumn<QByteArray>("unasked");
        QTest::addColumn<QByteArray>("inFront");
        QTest::addColumn<QByteArray>("behind");

        const auto frame = [](std::uint8_t code, const QByteArray &data) {
            return TerminalFrame::buildResponse(7, code, 0, data);
        };
        QByteArray damaged = frame(0xC8, "BAD!");
        // Flipping one bit of the second-to-last byte, a checksum byte, damages the frame without
        // changing its length.
        damaged[damaged.size() - 2] = static_cast<char>(damaged.at(damaged.size() - 2) ^ 0x40);
        const QByteArray duplicate = frame(0xC8, "ANS1");
        const QByteArray none;

        QTest::newRow("wrong response code") << none << frame(0xBC, "BAD!") << none;
        QTest::newRow("unsolicited 0xDF and 0xFF") << none << frame(0xDF, "EV") + frame(0xFF, "BAD!") << none;
        QTest::newRow("second identification") << none << frame(0xB8, QByteArray(6, '\0')) << none;
        QTest::newRow("noise") << none << bytes("00 11 A6 5A") << none;
        QTest::newRow("duplicated reply") << none << none << duplicate;
        QTest::newRow("duplicated reply, damaged") << none << none << damaged;
        QTest::newRow("frame arriving unasked") << frame(0xC8, "OLD!") << none << none;
        // Only the first seven header bytes arrive unasked; the genuine answer that follows must
        // still be recognized.
        QTest::newRow("partial frame left over") << frame(0xC8, "OLD!").left(7) << none << none;
        QTest::newRow("reply behind, half of it") << none << none << frame(0xC8, "BAD!").left(12);
    }

    void repliesOutOfStepNeverReachTheExchange()
    {
        QFETCH(QByteArray, unasked);
        QFETCH(QByteArray, inFront);
        QFETCH(QByteArray, behind);

        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        ScriptedTerminal t(7);
        // index counts requests from 1, and genuine builds the correct reply, whose data the
        // checks expect as ANS1 and then ANS2.
        t.answer = [&](const QByteArray &request, int index) {
            const QByteArray genuine = t.genuine(request, index);
            // Only the first answer is wrapped in the row's extra bytes. The second exchange must
            // not pick up what arrived behind the first.
            return index == 1 ? inFront + genuine + behind : genuine;
        };
        QVERIFY(t.connectTo(f.server.port()));
        QVERIFY(waitUntil([&] { return f.open(7); }));
        // Unasked bytes are written and given 100 ms to arrive before any request is sent.
        if (!unasked.isEmpty()) {
            t.socket.write(unasked);
            QTest::qWait(100);
        }
        for (int n = 1; n <= 2; ++n) {
            ResponseBuffer r;
            QVERIFY(f.exchange(7, Cmd::ReadModel, r));
            QCOMPARE(r.frame(), TerminalFrame::buildResponse(7, 0xC8, 0, "ANS" + QByteArray::number(n)));
            QTest::qWait(100);  // what follows the answer arrives while nobody waits
        }
        // Exactly two requests were sent: the link never resent a request to get past the stray
        // bytes.
        QCOMPARE(t.requests, 2);
    }

    // A damaged answer ends the wait at once, as a failure that leaves the
    // damaged frame in the buffer (a caller can tell it from silence and ask
    // again); the next exchange gets its own sound answer.
    void damagedAnswerFailsAtOnce()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        ScriptedTerminal t(7);
        t.answer = [&](const QByteArray &request, int index) {
            QByteArray answer = t.genuine(request, index);
            if (index == 1)
                answer[answer.size() - 2] = static_cast<char>(answer.at(answer.size() - 2) ^ 0x40);
            return answer;
        };
        QVERIFY(t.connectTo(f.server.port()));
        QVERIFY(waitUntil([&] { return f.open(7); }));
        ResponseBuffer r;
        QElapsedTimer took;
        took.start();
        QVERIFY(!f.exchange(7, Cmd::ReadModel, r));
        // A checksum failure ends the wait well before the one-second timeout.
        QVERIFY2(took.elapsed() < 900, qPrintable(QString::number(took.elapsed())));  // not the 1 s time-out
        // The damaged frame stays in the buffer with ReadModel's reply code, unlike the empty
        // buffer that silence leaves.
        QCOMPARE(r.responseCode(), Cmd::replyCodeOf(Cmd::ReadModel));
        QVERIFY(f.exchange(7, Cmd::ReadModel, r));
        QCOMPARE(r.frame(), TerminalFrame::buildResponse(7, 0xC8, 0, "ANS2"));
    }

    // A frame that comes too late for its request is not taken for the answer of
    // the next one, even with the same command.
    void answerAfterTheTimeOutIsDiscarded()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        ScriptedTerminal t(7);
        t.answer = [&](const QByteArray &request, int index) {
            if (index == 1)
                QTimer::singleShot(1200, &t.socket, [&t, late = t.genuine(request, 1)] { t.socket.write(late); });
            return index == 1 ? QByteArray() : t.genuine(request, index);
        };
        QVERIFY(t.connectTo(f.server.port()));
        QVERIFY(waitUntil([&] { return f.open(7); }));
        ResponseBuffer r;
        QVERIFY(!f.exchange(7, Cmd::ReadModel, r));
        // A timed-out exchange leaves the buffer empty.
        QCOMPARE(r.length, 0);
        QTest::qWait(400);  // the late answer arrives while nobody waits
        // The second exchange must return ANS2, not the late ANS1 that arrived while nobody
        // waited.
        QVERIFY(f.exchange(7, Cmd::ReadModel, r));
        QCOMPARE(r.frame(), TerminalFrame::buildResponse(7, 0xC8, 0, "ANS2"));
    }

    // One identification per connection, and only as the answer to the greeting.
    void identificationOnlyAnswersTheGreeting()
    {
        ServerFixture f;
        f.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        f.presence.addTerminal(QStringLiteral("9"), QStringLiteral("4"));
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        QVERIFY(peer.waitForConnected(3000));
        // This identification arrives before the greeting and is ignored, so presence hears of no
        // connection.
        peer.write(TerminalFrame::buildResponse(9, 0xB8, 0, QByteArray(6, '\0')));  // before the greeting
        QVERIFY(waitUntil([&] { return peer.bytesAvailable() >= 10; }));
        // The short wait lets the early frame be processed before the count is checked.
        QTest::qWait(50);
        QCOMPARE(f.presence.count(QStringLiteral("connected")), 0);
        peer.write(TerminalFrame::buildResponse(7, 0xB8, 0, QByteArray(6, '\0')));
        // A second identification on the same connection, even for another registered id, must be
        // ignored.
        peer.write(TerminalFrame::buildResponse(9, 0xB8, 0, QByteArray(6, '\0')));
        QVERIFY(waitUntil([&] { return f.server.findByTerminalId(QStringLiteral("7")) != nullptr; }));
        QTest::qWait(100);
        QCOMPARE(f.presence.count(QStringLiteral("connected")), 1);
        QVERIFY(!f.server.findByTerminalId(QStringLiteral("9")));
    }

    // Connections that never answer the greeting are closed after the time allowed.
    void silentConnectionIsClosed()
    {
        RecordingPresence presence;
        TerminalServer server(&presence);
        // The limit is set before start; a connection that stays silent is then closed well within
        // the 3 s wait.
        server.setIdentifyTimeoutMs(300);
        QVERIFY(server.start(0));
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(silent.waitForConnected(3000));
        QVERIFY(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 3000));
        QVERIFY(waitUntil([&] { return server.connections().isEmpty(); }));
    }

    void busyPortIsReported()
    {
        ServerFixture f;
        RecordingPresence presence;
        TerminalServer second(&presence);
        // The fixture's server already holds this port, so the second start fails and leaves the
        // server not listening.
        QVERIFY(!second.start(f.server.port()));
        QVERIFY(!second.isListening());
    }
};

QTEST_GUILESS_MAIN(TestTerminalServer)
#include "test_terminal_server.moc"
