/*
 * Reads and writes a terminal's machine number, choosing between two command pairs by whether the
 * model has CapExtendedIdentity. The number travels as four bytes built by MachineNumberData and
 * read back with TerminalFrame::readU32. Both dialog commands do their work inside RunOnTerminal.
 * Reading fetches the model first and then the number by that model's command. Writing converts
 * the typed text, range-checks it for one-byte models, and marks the list row reachable or not by
 * the result.
 */
#include "terminal_config/machine_number.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/model_firmware.h"

namespace velora {

namespace {

// The request carries no data. The reply must be a successful answer to the same command with at
// least four data bytes; otherwise ReadUnitInfoFailed is logged and *number is left untouched.
bool readNumber(TerminalSession &session, std::uint8_t command, std::uint32_t *number)
{
    ResponseBuffer r;
    if (!session.request(command, {}, r) || !r.isSuccessfulReplyTo(command) || r.dataLength() < 4) {
        session.log(MessageText(Msg::ReadUnitInfoFailed));
        return false;
    }
    *number = TerminalFrame::readU32(r.data());
    return true;
}

// Logs exactly one line, done or failed, so callers need not log again.
bool writeNumber(TerminalSession &session, std::uint8_t command, std::uint32_t number)
{
    ResponseBuffer r;
    const bool ok = session.request(command, MachineNumberData(number), r) && r.isSuccessfulReplyTo(command);
    session.log(MessageText(ok ? Msg::SetMachineNumberDone : Msg::SetMachineNumberFailed));
    return ok;
}

// The comparison is exact and case-sensitive, so any other spelling is not treated as a one-byte
// model.
bool oneByteNumberModel(const QString &model)
{
    return model == QLatin1String("IM7666") || model == QLatin1String("IM9666");
}

} // namespace

QByteArray MachineNumberData(std::uint32_t number)
{
    QByteArray data;
    TerminalFrame::appendU32(data, number);
    return data;
}

bool ReadMachineNumber(TerminalSession &session, std::uint32_t *number)
{
    return readNumber(session, Cmd::ReadMachineNumber, number);
}

bool ReadMachineNumberOld(TerminalSession &session, std::uint32_t *number)
{
    return readNumber(session, Cmd::ReadMachineNumberOld, number);
}

bool WriteMachineNumber(TerminalSession &session, std::uint32_t number)
{
    return writeNumber(session, Cmd::WriteMachineNumber, number);
}

bool WriteMachineNumberOld(TerminalSession &session, std::uint32_t number)
{
    return writeNumber(session, Cmd::WriteMachineNumberOld, number);
}

// Whitespace is trimmed first; " 12 " gives 12, while "abc", "-3", empty or overflowing text give
// 1.
std::uint32_t MachineNumberFromText(const QString &text)
{
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    return ok ? number : 1;
}

bool MachineNumberFits(const QString &model, std::uint32_t number)
{
    // Other models accept any value, 0 included; for the pair, 1 and 255 pass while 0 and 256 are
    // refused.
    return !oneByteNumberModel(model) || (number >= 1 && number <= 255);
}

MachineNumberReading ReadMachineNumberCommand(TerminalSession &session, int row)
{
    MachineNumberReading reading;
    RunOnTerminal(session, row, [&](TerminalSession &s) {
        // A failed model read returns before dialogOpens is set, so the dialog stays closed.
        if (!ReadModel(s, &reading.model)) {
            s.list().markReachable(s.current.row, false);
            return false;
        }
        reading.dialogOpens = true;
        // Must pick the same command pair as WriteMachineNumberCommand, or a number is read
        // through one pair and written through the other.
        reading.numberRead = ModelHasCapability(reading.model, CapExtendedIdentity)
                                 ? ReadMachineNumberOld(s, &reading.number)
                                 : ReadMachineNumber(s, &reading.number);
        if (!reading.numberRead) {
            s.surface().notice(MessageText(Msg::ReadUnitInfoFailed));
            s.list().markReachable(s.current.row, false);
        }
        return reading.numberRead;
    });
    return reading;
}

bool WriteMachineNumberCommand(TerminalSession &session, int row, const QString &model, const QString &typed,
                               bool *linkOpened)
{
    const std::uint32_t number = MachineNumberFromText(typed);
    const TerminalOutcome outcome = RunOnTerminal(session, row, [&](TerminalSession &s) {
        bool ok = false;
        // Only the extended-identity branch checks the range. An out-of-range number sends nothing
        // and logs the failure, and ok stays false, so the row is marked unreachable.
        if (!ModelHasCapability(model, CapExtendedIdentity))
            ok = WriteMachineNumber(s, number);
        else if (MachineNumberFits(model, number))
            ok = WriteMachineNumberOld(s, number);
        else
            s.log(MessageText(Msg::SetMachineNumberFailed));
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
    // Failed and Succeeded both mean the lambda ran on an open link.
    if (linkOpened)
        *linkOpened = outcome == TerminalOutcome::Failed || outcome == TerminalOutcome::Succeeded;
    return outcome == TerminalOutcome::Succeeded;
}

} // namespace velora
