/*
 * Runs one page of a paged read: one request, then up to MaxPageAgain resends flagged Again while
 * damaged answers keep arriving.
 */
#include "terminal_config/paged_request.h"

#include "session/terminal_session.h"

namespace velora {

bool RequestPage(TerminalSession &session, std::uint8_t command, std::uint8_t flag,
                 const std::function<QByteArray(std::uint8_t flag)> &data, ResponseBuffer &reply)
{
    reply.clear();
    bool exchanged = session.request(command, data(flag), reply);
    // Byte 5 stays 0 when nothing came back at all.
    for (int again = 0; !exchanged && reply.responseCode() != 0 && again < MaxPageAgain; ++again) {
        // Cleared so each resend's final check sees only its own reply bytes.
        reply.clear();
        exchanged = session.resend(session.frame(command, data(PageFlag::Again)), reply);
    }
    return exchanged && reply.isSuccessfulReplyTo(command);
}

} // namespace velora
