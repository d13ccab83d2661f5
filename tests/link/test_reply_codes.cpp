// Which reply answers which request, written out from the command tables of
// the protocol rather than from either side's code, and held against both the
// station's pairing rule and the simulated terminal: a misreading shared by the
// two would pass every other test and fail on a real terminal.

#include "link/command_codes.h"
#include "link/link_transport.h"
#include "link/terminal_frame.h"
#include "sim_persons.h"
#include "sim_terminal.h"

#include <QTest>

using namespace velora;

namespace {

struct CommandRow {
    std::uint8_t command;
    int requestData;  // data bytes of the request; -1 where the layout decides
    std::uint8_t reply;
    const char *what;
};

// Every command the station sends, its request's data length and the response
// code it accepts. All but one answer with the command + 0x80: a page of
// operation logs comes back as 0xC0.
constexpr CommandRow kCommands[] = {
    {0x13, 2, 0xC0, "read a page of operation logs"},
    {0x14, 0, 0x94, "read the restart times"},
    {0x15, 9, 0x95, "write the restart times"},
    {0x1C, 0, 0x9C, "read model-specific settings"},
    {0x1D, 13, 0x9D, "write model-specific settings"},
    {0x20, 1, 0xA0, "read the status switch"},
    {0x21, 30, 0xA1, "write the status switch"},
    {0x22, 2, 0xA2, "read a page of 84-byte persons"},
    {0x23, -1, 0xA3, "write 84-byte persons"},
    {0x24, 0, 0xA4, "read the serial number"},
    {0x2A, 0, 0xAA, "read the photo count"},
    {0x2B, 2, 0xAB, "read a page of photo entries"},
    {0x2C, 10, 0xAC, "read a photo"},
    {0x2D, 9, 0xAD, "delete photos"},
    {0x2F, 0, 0xAF, "real-time status poll"},
    {0x30, 0, 0xB0, "read basic parameters"},
    {0x31, 10, 0xB1, "write basic parameters"},
    {0x32, 0, 0xB2, "read advanced parameters"},
    {0x33, 15, 0xB3, "write advanced parameters"},
    {0x38, 0, 0xB8, "identify"},
    {0x39, 6, 0xB9, "set the clock"},
    {0x3A, 0, 0xBA, "read network parameters"},
    {0x3B, 27, 0xBB, "write network parameters"},
    {0x3C, 0, 0xBC, "read the counts"},
    {0x3D, 0, 0xBD, "clear administrators"},
    {0x40, 2, 0xC0, "read a page of records"},
    {0x41, 14, 0xC1, "write a record"},
    {0x42, 2, 0xC2, "read a page of 27-byte persons"},
    {0x43, -1, 0xC3, "write 27-byte persons"},
    {0x44, 6, 0xC4, "read a template"},
    {0x45, 344, 0xC5, "write a template"},
    {0x46, 0, 0xC6, "read the machine number (older models)"},
    {0x47, 4, 0xC7, "write the machine number (older models)"},
    {0x48, 0, 0xC8, "read the model"},
    {0x4C, 6, 0xCC, "delete a person"},
    {0x4E, 4, 0xCE, "clear or mark records"},
    {0x4F, 0, 0xCF, "initialise"},
    {0x51, 29, 0xD1, "write a door time zone"},
    {0x53, 5, 0xD3, "write a door group"},
    {0x55, 4, 0xD5, "write a bell time"},
    {0x56, 1, 0xD6, "read a short message"},
    {0x57, 59, 0xD7, "add a short message"},
    {0x58, 0, 0xD8, "read the short-message index"},
    {0x59, 1, 0xD9, "delete short messages"},
    {0x5C, 7, 0xDC, "start enrollment"},
    {0x5E, 0, 0xDE, "open the door"},
    {0x70, 0, 0xF0, "read the status list"},
    {0x71, 161, 0xF1, "write the status list"},
    {0x72, 2, 0xF2, "read a page of 30- or 40-byte persons"},
    {0x73, -1, 0xF3, "write 30- or 40-byte persons"},
    {0x74, 0, 0xF4, "read the machine number"},
    {0x75, 4, 0xF5, "write the machine number"},
};

ResponseBuffer replyWithCode(std::uint8_t code, std::uint8_t returnCode = 0)
{
    const QByteArray frame = TerminalFrame::buildResponse(1, code, returnCode);
    ResponseBuffer r;
    std::copy(frame.cbegin(), frame.cend(), r.bytes.begin());
    r.length = static_cast<int>(frame.size());
    return r;
}

} // namespace

class TestReplyCodes : public QObject {
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("requestData");
        QTest::addColumn<int>("reply");
        for (const CommandRow &row : kCommands)
            QTest::newRow(qPrintable(QStringLiteral("0x%1 %2").arg(row.command, 2, 16, QLatin1Char('0')).arg(QLatin1String(row.what))))
                << int(row.command) << row.requestData << int(row.reply);
    }

    // The station pairs the reply with its request by this code on every link,
    // and its commands accept it with return code 0.
    void table()
    {
        QFETCH(int, command);
        QFETCH(int, reply);
        const auto code = static_cast<std::uint8_t>(command);
        QCOMPARE(int(Cmd::replyCodeOf(code)), reply);
        const QByteArray request = TerminalFrame::buildRequest(1, code);
        QVERIFY(answersRequest(replyWithCode(static_cast<std::uint8_t>(reply)), request));
        QVERIFY(replyWithCode(static_cast<std::uint8_t>(reply)).isSuccessfulReplyTo(code));
        QVERIFY(!replyWithCode(static_cast<std::uint8_t>(reply), 1).isSuccessfulReplyTo(code));
        // Any other code is not the answer, the plain command + 0x80 included where it differs.
        const auto other = static_cast<std::uint8_t>(reply == ((command + 0x80) & 0xFF) ? reply ^ 0x01 : command + 0x80);
        QVERIFY(!answersRequest(replyWithCode(other), request));
        QVERIFY(!replyWithCode(other).isSuccessfulReplyTo(code));
    }

    // The simulated terminal answers every command with that code, whatever
    // its answer's return code.
    void simulatedTerminal_data() { table_data(); }
    void simulatedTerminal()
    {
        QFETCH(int, command);
        QFETCH(int, requestData);
        QFETCH(int, reply);
        sim::SimTerminal terminal;
        terminal.group<sim::SimPersons>().enrol(1, "P1", {1});
        const QByteArray request =
            TerminalFrame::buildRequest(1, static_cast<std::uint8_t>(command), QByteArray(std::max(0, requestData), '\x01'));
        const sim::SimReply answer = terminal.handle(request);
        QVERIFY(!answer.chunks.isEmpty());
        const QByteArray frame = answer.chunks.first().bytes;
        QVERIFY(frame.size() >= 11);
        QCOMPARE(int(static_cast<std::uint8_t>(frame.at(5))), reply);
        QVERIFY(TerminalFrame::checksumOk(frame));
    }
};

QTEST_GUILESS_MAIN(TestReplyCodes)
#include "test_reply_codes.moc"
