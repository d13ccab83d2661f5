/*
 * Sets a terminal's clock. ClockData packs the local date and time into six bytes and
 * SetClockRequest frames them. SetClockAccepted judges the reply. SetClock passes both to
 * RunOneShotCommand, which logs the done or failed line. SyncTimeBatch wraps SetClock for every
 * terminal and clears the stored model first, so it is read again.
 */
#include "terminal_config/clock_commands.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/one_shot_command.h"

namespace velora {

QByteArray ClockData(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime time = t.time();
    QByteArray data;
    // Only the low byte of year − 2000 is kept, so 2024 gives 24 and 2300 wraps to 44. A year
    // before 2000 gives a negative value whose low byte is sent, for example 1999 gives 0xFF.
    data.append(static_cast<char>((d.year() - 2000) & 0xFF));
    data.append(static_cast<char>(d.month()));
    data.append(static_cast<char>(d.day()));
    data.append(static_cast<char>(time.hour()));
    data.append(static_cast<char>(time.minute()));
    data.append(static_cast<char>(time.second()));
    return data;
}

QByteArray SetClockRequest(std::uint32_t wireId, const QDateTime &localTime)
{
    return TerminalFrame::buildRequest(wireId, Cmd::SetClock, ClockData(localTime));
}

bool SetClockAccepted(const ResponseBuffer &reply)
{
    return reply.isSuccessfulReplyTo(Cmd::SetClock);
}

bool SetClock(TerminalSession &session, const Clock &clock)
{
    // The request lambda calls clock.now() when it builds the request. clock is captured by
    // reference and must outlive the call.
    return RunOneShotCommand(session, {[&clock](std::uint32_t wireId) { return SetClockRequest(wireId, clock.now()); },
                                       SetClockAccepted, Msg::SyncTimeFailed, Msg::SyncTimeDone});
}

BatchPlan SyncTimeBatch(const Clock &clock)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::SyncingTime);
    plan.endText = MessageText(Msg::SyncTimeFinished);
    // Not stoppable: once started, the batch goes through every terminal.
    plan.stoppable = false;
    plan.prepare = [](TerminalSession &s) {
        // The model is read afresh: the family is derived from it afterwards.
        s.list().setModel(s.current.row, QString());
        return GetTerminalModel(s);
    };
    // The clock is captured by reference, so the Clock passed in must outlive every run of this
    // plan.
    plan.step = [&clock](TerminalSession &s) { return SetClock(s, clock); };
    return plan;
}

} // namespace velora
