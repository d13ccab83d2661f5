/*
 * Sends single-frame commands to terminals (set clock, initialise, open door, clear
 * administrators) and wraps them as batch plans over the ticked terminals or as runs on one row.
 * simpleCommand holds the shared pattern: request, check the reply against the same command code,
 * log one done or failed line. SetClock builds its frame itself so the time is read only after the
 * pause. OpenDoorCommand reads the model before sending, so it can refuse models without
 * CapRemoteDoor. Each single-row command updates the row's reachable mark from its outcome.
 */
#include "terminal_config/terminal_commands.h"
#include "text/messages.h"

#include "link/command_codes.h"
#include "link/serial_link.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"

namespace velora {

namespace {

// A command counts as done only when the request went through and the reply is a successful reply
// to that same command code; exactly one line, done or failed, is logged either way.
bool simpleCommand(TerminalSession &session, std::uint8_t command, const QByteArray &data, const MessageKey &failed,
                   const MessageKey &done)
{
    ResponseBuffer r;
    const bool ok = session.request(command, data, r) && r.isSuccessfulReplyTo(command);
    session.log(MessageText(ok ? done : failed));
    return ok;
}

} // namespace

// Six bytes: the year since 2000 cut to its low byte, then month, day, hour, minute and second.
// Example: 2024-03-05 14:07:09 gives 24, 3, 5, 14, 7, 9.
QByteArray ClockData(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime time = t.time();
    QByteArray data;
    data.append(static_cast<char>((d.year() - 2000) & 0xFF));
    data.append(static_cast<char>(d.month()));
    data.append(static_cast<char>(d.day()));
    data.append(static_cast<char>(time.hour()));
    data.append(static_cast<char>(time.minute()));
    data.append(static_cast<char>(time.second()));
    return data;
}

bool SetClock(TerminalSession &session, const Clock &clock)
{
    // The pause comes first, so the time sent is the time the frame leaves.
    pauseBeforeRequest(session.current.endpoint, session.timeouts());
    ResponseBuffer r;
    // The frame is built here and sent with exchange rather than request, so clock.now() is read
    // only after pauseBeforeRequest has returned.
    const bool ok = session.exchange(session.frame(Cmd::SetClock, ClockData(clock.now())), r) &&
                    r.isSuccessfulReplyTo(Cmd::SetClock);
    session.log(ok ? MessageText(Msg::SyncTimeDone) : MessageText(Msg::SyncTimeFailed));
    return ok;
}

bool InitialiseTerminal(TerminalSession &session)
{
    return simpleCommand(session, Cmd::InitialiseTerminal, {}, Msg::InitialiseFailed, Msg::InitialiseDone);
}

bool OpenDoor(TerminalSession &session)
{
    return simpleCommand(session, Cmd::OpenDoor, {}, Msg::OpenDoorFailed, Msg::OpenDoorDone);
}

bool ClearAdministrators(TerminalSession &session)
{
    return simpleCommand(session, Cmd::ClearAdministrators, {}, Msg::ClearAdministratorsFailed,
                         Msg::ClearAdministratorsDone);
}

BatchPlan SyncTimeBatch(const Clock &clock)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::SyncingTime);
    plan.endText = MessageText(Msg::SyncTimeFinished);
    plan.stoppable = false;
    plan.prepare = [](TerminalSession &s) {
        // The model is read afresh: the family is derived from it afterwards.
        s.list().setModel(s.current.row, QString());
        return GetTerminalModel(s);
    };
    // The Clock is captured by reference, so the object passed in must stay alive for as long as
    // the returned plan is run.
    plan.step = [&clock](TerminalSession &s) { return SetClock(s, clock); };
    return plan;
}

BatchPlan InitialiseBatch()
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::Initialising);
    plan.endText = MessageText(Msg::InitialiseFinished);
    plan.cancelIsDefault = true;
    // Unlike the time sync, this plan has no prepare step, so the model is not read before the
    // terminal is initialised.
    plan.step = [](TerminalSession &s) { return InitialiseTerminal(s); };
    return plan;
}

bool OpenDoorCommand(TerminalSession &session, int row)
{
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        TerminalList &list = s.list();
        // The row is marked reachable before the model read and set back to unreachable only if
        // that read fails.
        list.markReachable(s.current.row, true);
        if (!GetTerminalModel(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        // The terminal answered the model read, so its row stays marked reachable even though no
        // door command is sent.
        if (!ModelHasCapability(s.current.model, CapRemoteDoor)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        const bool ok = OpenDoor(s);
        list.markReachable(s.current.row, ok);
        return ok;
    });
}

bool ClearAdministratorsCommand(TerminalSession &session, int row)
{
    // An out-of-range row or a declined confirmation returns false before RunSingleTerminal is
    // called.
    if (row < 0 || row >= session.list().rowCount())
        return false;
    if (!session.surface().confirm(MessageText(Msg::ConfirmClearAdministrators), true))
        return false;
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        const bool ok = ClearAdministrators(s);
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

} // namespace velora
