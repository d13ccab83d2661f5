/*
 * Builds the clear-administrators request, judges its reply and runs it on one terminal once the
 * operator agrees. ClearAdministratorsCommand checks the row and asks the question. It then hands
 * a closure to RunSingleTerminal, which sends the request through RunOneShotCommand and records in
 * the list whether the terminal answered with success.
 */
#include "terminal_config/administrator_commands.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/batch_run.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "terminal_config/one_shot_command.h"

namespace velora {

QByteArray ClearAdministratorsRequest(std::uint32_t wireId)
{
    return TerminalFrame::buildRequest(wireId, Cmd::ClearAdministrators);
}

bool ClearAdministratorsAccepted(const ResponseBuffer &reply)
{
    return reply.isSuccessfulReplyTo(Cmd::ClearAdministrators);
}

bool ClearAdministrators(TerminalSession &session)
{
    return RunOneShotCommand(session, {ClearAdministratorsRequest, ClearAdministratorsAccepted,
                                       Msg::ClearAdministratorsFailed, Msg::ClearAdministratorsDone});
}

bool ClearAdministratorsCommand(TerminalSession &session, int row)
{
    // An out-of-range row returns false before any question is asked.
    if (row < 0 || row >= session.list().rowCount())
        return false;
    // The question names the terminal: the command runs on the selected row, not the ticked ones.
    if (!session.surface().confirm(session.list().row(row).caption() + QStringLiteral("\r\n") +
                                       MessageText(Msg::ConfirmClearAdministrators),
                                   true))
        return false;
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        const bool ok = ClearAdministrators(s);
        // The reachability mark follows the command's outcome, so a refused or unanswered request
        // marks the row as not reachable.
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

} // namespace velora
