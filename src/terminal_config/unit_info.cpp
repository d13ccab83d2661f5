/*
 * Gathers the figures of the terminal information dialog over the open link of the current
 * terminal: six counts, the model, the basic parameters carrying the firmware version, and a
 * serial number. The firmware decides which command supplies the serial: older versions give their
 * machine number instead. ReadUnitInfo stores every figure as text in UnitInfo and marks the
 * current row reachable or unreachable as its steps succeed or fail. UnitInfoCommand only runs a
 * caller-supplied dialog with the link held.
 */
#include "terminal_config/unit_info.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/model_firmware.h"

namespace velora {

namespace {
constexpr int kSerialLength = 16;
} // namespace

// Six big-endian-free 3-byte fields at offsets 0, 3, 6, 9, 12 and 15, in the order persons,
// fingerprints, passwords, cards, all records, new records; the caller must supply at least Size
// bytes, which ReadTerminalCounts checks before decoding.
TerminalCounts TerminalCounts::decode(const std::uint8_t *b)
{
    TerminalCounts c;
    c.persons = TerminalFrame::readU24(b);
    c.fingerprints = TerminalFrame::readU24(b + 3);
    c.passwords = TerminalFrame::readU24(b + 6);
    c.cards = TerminalFrame::readU24(b + 9);
    c.allRecords = TerminalFrame::readU24(b + 12);
    c.newRecords = TerminalFrame::readU24(b + 15);
    return c;
}

bool ReadTerminalCounts(TerminalSession &session, TerminalCounts *counts)
{
    ResponseBuffer r;
    if (!session.request(Cmd::ReadCounts, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadCounts) ||
        r.dataLength() < TerminalCounts::Size) {
        session.log(MessageText(Msg::ReadCountsFailed));
        return false;
    }
    *counts = TerminalCounts::decode(r.data());
    return true;
}

bool ReadSerialNumber(TerminalSession &session, QString *serial)
{
    ResponseBuffer r;
    if (!session.request(Cmd::ReadSerialNumber, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadSerialNumber)) {
        session.log(MessageText(Msg::ReadUnitInfoFailed));
        return false;
    }
    QString text;
    // Reading stops at 16 characters, at the end of the answer or at the first 0 byte, each byte
    // taken as one Latin-1 character; an answer "AB", 0, "C" gives "AB".
    for (int i = 0; i < std::min(kSerialLength, r.dataLength()) && r.data()[i] != 0; ++i)
        text.append(QLatin1Char(static_cast<char>(r.data()[i])));
    *serial = text;
    return true;
}

bool SerialIsMachineNumber(const QString &firmware)
{
    // An unread version compares as two 0 characters.
    const QString digits = firmware.size() >= 8 ? firmware.mid(6, 2) : QString(2, QChar(0));
    // Characters 7 and 8 are compared as text: "01" sorts before "02" and selects the machine
    // number, while "02" or "10" selects command 0x24.
    return digits < QLatin1String("02");
}

bool ReadUnitInfo(TerminalSession &session, UnitInfo *info)
{
    *info = UnitInfo{};
    TerminalList &list = session.list();
    const int row = session.current.row;
    auto failed = [&] {
        session.surface().notice(MessageText(Msg::ReadUnitInfoFailed));
        list.markReachable(row, false);
    };
    TerminalCounts counts;
    if (!ReadTerminalCounts(session, &counts)) {
        failed();
        return false;
    }
    info->persons = QString::number(counts.persons);
    info->fingerprints = QString::number(counts.fingerprints);
    info->passwords = QString::number(counts.passwords);
    info->cards = QString::number(counts.cards);
    info->newRecords = QString::number(counts.newRecords);
    info->allRecords = QString::number(counts.allRecords);
    // Reachable as soon as the counts answer; any later failure sets the row back to unreachable
    // through failed.
    list.markReachable(row, true);
    if (!GetTerminalModel(session)) {
        failed();
        return false;
    }
    bool complete = true;
    QString firmware;
    // When this fails the firmware stays empty, so SerialIsMachineNumber picks the machine number
    // path.
    if (ReadBasicParameters(session)) {
        firmware = session.current.firmware;
        // The whole version, as the terminal list and the probe show it.
        info->firmware = firmware;
    } else {
        failed();
        complete = false;
    }
    bool serialRead = false;
    if (SerialIsMachineNumber(firmware)) {
        std::uint32_t number = 0;
        serialRead = ReadMachineNumberOld(session, &number);
        if (serialRead)
            info->serial = QString::number(number);
    } else {
        serialRead = ReadSerialNumber(session, &info->serial);
    }
    // A failed serial read does not end the reading; it only makes the result false.
    if (!serialRead) {
        failed();
        complete = false;
    }
    return complete;
}

bool UnitInfoCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog)
{
    // The lambda passed as the first step always succeeds, so the result depends only on
    // RunDialogOnTerminal reporting Succeeded.
    return RunDialogOnTerminal(session, row, [](TerminalSession &) { return true; }, dialog) ==
           TerminalOutcome::Succeeded;
}

} // namespace velora
