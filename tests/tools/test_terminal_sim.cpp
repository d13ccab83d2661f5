// The simulated terminal is the fixture of every integration test: its paging
// and record marks are checked here against literal bytes.

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "sim_faults.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace velora;
using namespace velora::sim;
using velora::test::bytes;

namespace {
// Joins all chunks of the reply, so a reply sent in pieces compares as one frame; a silent
// terminal gives an empty array.
QByteArray ask(SimTerminal &t, std::uint8_t command, const QByteArray &data = {})
{
    const SimReply reply = t.handle(TerminalFrame::buildRequest(t.config().terminalId, command, data));
    QByteArray all;
    for (const auto &c : reply.chunks)
        all += c.bytes;
    return all;
}
// Drops the first 9 bytes and the last 2, leaving the data of a single frame.
QByteArray dataOf(const QByteArray &frame)
{
    return frame.mid(9, frame.size() - 11);
}
} // namespace

class TestTerminalSim : public QObject {
    Q_OBJECT
private slots:
    // Identify puts the terminal id 01 02 into header bytes 3 and 4. The model is padded with
    // zeros to 8 bytes. The 18 parameter bytes start with the 8-byte firmware text and end with
    // the version suffix.
    void identityModelAndParameters()
    {
        SimTerminal t;
        t.config().terminalId = 0x0102;
        t.config().model = "R8M";
        t.config().firmware = "V2.10.80";
        t.config().versionSuffix = 0x1A;
        QCOMPARE(ask(t, Cmd::Identify).left(9), bytes("A5 00 00 01 02 B8 00 00 06"));
        QCOMPARE(dataOf(ask(t, Cmd::ReadModel)), bytes("52 38 4D 00 00 00 00 00"));
        const QByteArray params = dataOf(ask(t, Cmd::ReadBasicParameters));
        QCOMPARE(params.size(), 18);
        QCOMPARE(params.left(8), QByteArray("V2.10.80"));
        QCOMPARE(params.at(17), '\x1A');
        // The station's server greets with id 0; other ids are not ours.
        QVERIFY(!t.handle(TerminalFrame::buildRequest(0, Cmd::Identify)).chunks.isEmpty());
        QVERIFY(t.handle(TerminalFrame::buildRequest(5, Cmd::ReadModel)).chunks.isEmpty());
        // Changing byte 9 of an otherwise valid request makes the terminal ignore it entirely.
        QByteArray damaged = TerminalFrame::buildRequest(0x0102, Cmd::ReadModel);
        damaged[9] = 0;
        QVERIFY(t.handle(damaged).chunks.isEmpty());
    }

    void pagingNewRecordsAndMarkingThemRead()
    {
        SimTerminal t;
        // After 26 records are generated, 1A (26) fills both of the last two count fields.
        t.generateRecords(26, QDateTime(QDate(2000, 1, 2), QTime(0, 1)));
        QCOMPARE(dataOf(ask(t, Cmd::ReadCounts)).right(6), bytes("00 00 1A 00 00 1A"));

        const QByteArray first = dataOf(ask(t, Cmd::ReadRecords, bytes("02 19")));
        // Asking for 19 (25) records returns a count byte plus 25 records of 14 bytes each. The 00
        // 01 request then returns only the 26th record: a count byte plus one record, 15 bytes.
        QCOMPARE(first.size(), 1 + 25 * 14);
        QCOMPARE(first.left(15), bytes("19 00 00 00 00 01 00 00 00 3C 01 00 00 00 00"));
        QCOMPARE(dataOf(ask(t, Cmd::ReadRecords, bytes("10 19"))), first);  // resend
        const QByteArray second = dataOf(ask(t, Cmd::ReadRecords, bytes("00 01")));
        QCOMPARE(second.size(), 15);
        QCOMPARE(second.left(1), bytes("01"));

        // Clearing the 25 records read leaves 1 new record, and the later clear with 01 leaves
        // that count at 1.
        QCOMPARE(ask(t, Cmd::ClearRecords, bytes("02 00 00 19")).left(9), bytes("A5 00 00 00 01 CE 00 00 00"));
        QCOMPARE(t.newRecordCount(), 1);
        QCOMPARE(dataOf(ask(t, Cmd::ReadRecords, bytes("02 19"))).left(1), bytes("01"));
        ask(t, Cmd::ClearRecords, bytes("01 00 00 00"));
        QCOMPARE(t.newRecordCount(), 1);

        // All records, then a record written by the station, then clearing all.
        QCOMPARE(dataOf(ask(t, Cmd::ReadRecords, bytes("01 19"))).left(1), bytes("19"));
        // The written 14-byte record carries 2A, which is 42, as its person id and becomes the
        // 27th record.
        QCOMPARE(ask(t, Cmd::WriteRecord, bytes("00 00 00 00 2A 00 00 01 00 01 00 00 00 00")).at(6), '\0');
        QCOMPARE(t.records().size(), 27);
        QCOMPARE(t.records().last().personId, std::uint64_t(42));
        ask(t, Cmd::ClearRecords, bytes("00 00 00 00"));
        QCOMPARE(dataOf(ask(t, Cmd::ReadCounts)).right(6), bytes("00 00 00 00 00 00"));
    }

    void faultRules()
    {
        QString error;
        // The three fields are kind, command and occurrence. An unknown kind such as melt, or a
        // command that is not a number, makes parseFault return nothing.
        const auto rule = parseFault(QStringLiteral("bad-crc:0x40:2"), &error);
        QVERIFY(rule);
        QCOMPARE(int(rule->kind), int(FaultKind::BadChecksum));
        QCOMPARE(int(rule->command), 0x40);
        QCOMPARE(rule->occurrence, 2);
        QVERIFY(!parseFault(QStringLiteral("melt"), &error));
        QVERIFY(!parseFault(QStringLiteral("trickle:x"), &error));

        SimTerminal t;
        t.generateRecords(30, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        t.addFault(*rule);
        // The rule breaks only the second reply: the first and third replies still pass
        // checksumOk, so the fault fires once.
        QVERIFY(TerminalFrame::checksumOk(ask(t, Cmd::ReadRecords, bytes("02 19"))));
        QVERIFY(!TerminalFrame::checksumOk(ask(t, Cmd::ReadRecords, bytes("00 05"))));
        QVERIFY(TerminalFrame::checksumOk(ask(t, Cmd::ReadRecords, bytes("10 05"))));
    }

    // A terminal started before the station listens keeps dialing, every
    // reconnect pause, until the station's port answers; without a pause it
    // dials once.
    void dialerDialsAgainUntilTheStationListens()
    {
        // Listening on port 0 yields a free port, which is closed again so that the first dials
        // are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        SimTerminal t;
        SimDialer dialer(t);
        // A 50 ms pause means the 200 ms wait covers several refused dials.
        dialer.setReconnectMs(50);
        dialer.connectTo(QStringLiteral("127.0.0.1"), port);
        QTest::qWait(200);  // several refused dials
        QVERIFY(!dialer.isConnected());

        QTcpServer station;
        QVERIFY(station.listen(QHostAddress::LocalHost, port));
        // Once the port listens, a retry must reach it within 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(station.hasPendingConnections(), 5000);
        QTRY_VERIFY(dialer.isConnected());
        dialer.disconnect();

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 secondPort = closed.serverPort();
        closed.close();
        // No reconnect pause is set here, so after the one refused dial the reopened port sees no
        // connection within 300 ms.
        SimDialer once(t);
        once.connectTo(QStringLiteral("127.0.0.1"), secondPort);
        QTest::qWait(200);
        QVERIFY(closed.listen(QHostAddress::LocalHost, secondPort));
        QTest::qWait(300);
        QVERIFY(!closed.hasPendingConnections());
    }
};

QTEST_GUILESS_MAIN(TestTerminalSim)
#include "test_terminal_sim.moc"
