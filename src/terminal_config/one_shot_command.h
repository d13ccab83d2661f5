#pragma once

#include "link/link_transport.h"
#include "text/messages.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace velora {

class TerminalSession;

// A command whose answer only says whether the terminal did it: the pause the
// link wants, the request built right after it, the exchange, then one InfoLog
// line (caption + done or failed text).
struct OneShotCommand {
    // Built after the pause, so a request carrying the time carries the time it leaves.
    std::function<QByteArray(std::uint32_t wireId)> request;
    bool (*accepted)(const ResponseBuffer &reply);
    MessageKey failed;
    MessageKey done;
};

bool RunOneShotCommand(TerminalSession &session, const OneShotCommand &command);

} // namespace velora
