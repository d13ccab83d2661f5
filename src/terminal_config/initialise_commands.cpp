/*
 * Initialises a terminal. InitialiseRequest builds a frame without data and InitialiseAccepted
 * judges the reply. InitialiseTerminal sends it through RunOneShotCommand, which logs done or
 * failed. InitialiseBatch runs that step on every terminal of the batch.
 */
#include "terminal_config/initialise_commands.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "terminal_config/one_shot_command.h"

namespace velora {

QByteArray InitialiseRequest(std::uint32_t wireId)
{
    return TerminalFrame::buildRequest(wireId, Cmd::InitialiseTerminal);
}

bool InitialiseAccepted(const ResponseBuffer &reply)
{
    return reply.isSuccessfulReplyTo(Cmd::InitialiseTerminal);
}

bool InitialiseTerminal(TerminalSession &session)
{
    return RunOneShotCommand(session, {InitialiseRequest, InitialiseAccepted, Msg::InitialiseFailed, Msg::InitialiseDone});
}

BatchPlan InitialiseBatch()
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::Initialising);
    plan.endText = MessageText(Msg::InitialiseFinished);
    // Cancel is the default answer to the batch's start prompt.
    plan.cancelIsDefault = true;
    // No prepare step: the model is not read before the command is sent.
    plan.step = [](TerminalSession &s) { return InitialiseTerminal(s); };
    return plan;
}

} // namespace velora
