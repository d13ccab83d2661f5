/*
 * Runs a OneShotCommand: pause, build the request with the endpoint's wire id, exchange it, check
 * the reply, and log the done or failed text.
 */
#include "terminal_config/one_shot_command.h"

#include "session/terminal_session.h"

namespace velora {

bool RunOneShotCommand(TerminalSession &session, const OneShotCommand &command)
{
    session.pauseBeforeRequest();
    ResponseBuffer reply;
    const bool ok = session.exchange(command.request(session.current.endpoint.wireId()), reply) &&
                    command.accepted(reply);
    session.log(MessageText(ok ? command.done : command.failed));
    return ok;
}

} // namespace velora
