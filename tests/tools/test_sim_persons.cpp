// The simulated terminal's persons, seen from the wire: its own record bytes
// for a page, a partial StoredMask, empty slots and deletion.

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "sim_persons.h"
#include "sim_terminal.h"
#include "test_support.h"

#include <QTest>

using namespace velora;
using namespace velora::sim;
using velora::test::bytes;

namespace {

// The reply's data bytes and return code as "rc: hex".
QString ask(SimTerminal &t, std::uint8_t command, const QByteArray &data)
{
    const SimReply reply = t.handle(TerminalFrame::buildRequest(1, command, data));
    // A terminal that ignores the request sends no chunk at all.
    if (reply.chunks.isEmpty())
        return QStringLiteral("silent");
    const QByteArray frame = reply.chunks.first().bytes;
    // The data length is the big-endian 16-bit value in frame bytes 7 and 8, and the data begins
    // at byte 9. Byte 6 is printed as the return code.
    const int length = static_cast<std::uint8_t>(frame.at(7)) * 256 + static_cast<std::uint8_t>(frame.at(8));
    return QStringLiteral("%1: %2").arg(static_cast<std::uint8_t>(frame.at(6))).arg(QString::fromLatin1(frame.mid(9, length).toHex(' ').toUpper()));
}

} // namespace

class TestSimPersons : public QObject {
    Q_OBJECT
private slots:
    // With the 27-byte layout, the page holds a count byte 01 and then 27 record bytes. In those
    // bytes 01 E2 40 is 123456 and 41 42 is AB. The layout-72 read is refused with code 1 and no
    // data.
    void pagesCarryTheRecordSize()
    {
        SimTerminal t;
        SimPersons &p = t.group<SimPersons>();
        p.size = SimPersons::Size::Record27;
        p.enrol(0x0102030405, "AB", {1, 2, 10}, 123456, true);
        QCOMPARE(ask(t, Cmd::ReadPersonsLayout42, bytes("01 0C")),
                 QStringLiteral("0: 01 01 02 03 04 05 FF FF FF 01 E2 40 41 42 00 00 00 00 00 00 00 00 00 00 00 02 03 C0"));
        // Another record size's commands are refused.
        QCOMPARE(ask(t, Cmd::ReadPersonsLayout72, bytes("01 0C")), QStringLiteral("1: "));
        // Taking the first 14 characters keeps "0: " and the first four data bytes of the counts
        // reply.
        QCOMPARE(ask(t, Cmd::ReadCounts, {}).left(14), QStringLiteral("0: 00 00 01 00"));
    }

    void writesAnswerWithTheStoredMask()
    {
        SimTerminal t;
        SimPersons &p = t.group<SimPersons>();
        p.size = SimPersons::Size::Record30;
        // Person number 2 is refused, so of three records only two are stored. The reply carries
        // code 2 and the mask 00 05, whose bits 0 and 2 mark the first and third records.
        p.refuseNumbers = {2};
        QByteArray batch = bytes("03");
        // Each record is 30 bytes: four zero bytes, the person number, then 25 zero bytes.
        for (int n = 1; n <= 3; ++n)
            batch += bytes("00 00 00 00") + QByteArray(1, char(n)) + QByteArray(25, '\0');
        QCOMPARE(ask(t, Cmd::WritePersonsLayout72, batch), QStringLiteral("2: 00 05"));
        QCOMPARE(p.persons.size(), 2);
        QCOMPARE(ask(t, Cmd::ReadTemplate, bytes("00 00 00 00 01 01")), QStringLiteral("2: "));  // empty slot
        QCOMPARE(ask(t, Cmd::WriteTemplate, bytes("00 00 00 00 01 01") + QByteArray(338, '\x07')), QStringLiteral("0: "));
        // The template reads back as 338 bytes. "0: " is 3 characters, and each byte adds two hex
        // digits and a space, less the final space.
        QCOMPARE(ask(t, Cmd::ReadTemplate, bytes("00 00 00 00 01 01")).size(), 3 + 338 * 3 - 1);
        // The delete succeeds, and the stored persons drop from 2 to 1.
        QCOMPARE(ask(t, Cmd::DeletePerson, bytes("00 00 00 00 01 FF")), QStringLiteral("0: "));
        QCOMPARE(p.persons.size(), 1);
        QCOMPARE(ask(t, Cmd::StartEnrollment, bytes("00 00 00 00 01 01 00")), QStringLiteral("0: "));
        QCOMPARE(p.enrollmentRequests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSimPersons)
#include "test_sim_persons.moc"
