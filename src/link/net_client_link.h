#pragma once

#include "common/clock.h"
#include "link/link_transport.h"

#include <memory>

namespace velora {

class CommLog;
class TerminalServer;
struct ClientConnection;

// Link mode 4: the terminal has dialed into the station's server. Opening finds
// its identified connection; an exchange sends over it and waits (pumping the
// window) for the server thread to hand the response over, at most
// NET_RespTimeout seconds on the link's clock. The server hands over only a frame with a good
// checksum whose code answers this request (Cmd::replyCodeOf), once; a frame that
// comes unasked, twice, or after the time-out is dropped, and counted as a
// surplus answer when it carries the code of a command sent. Only request lines
// are logged on this link.
class NetClientLink final : public LinkTransport {
public:
    NetClientLink(CommLog *log, const LinkTimeouts &timeouts, TerminalServer &server,
                  const Clock &clock = Clock::system());

    bool open(TerminalEndpoint &terminal) override;
    bool exchange(const QByteArray &request, ResponseBuffer &response) override;
    void close() override;
    std::uint32_t surplusAnswers() const override;
    void settle() override;
    void awaitQuiet() override;

private:
    // Waits ms (or until the connection closes) while the server thread routes what arrives.
    void waitQuietly(int ms);

    CommLog *m_log;
    const LinkTimeouts &m_timeouts;
    TerminalServer &m_server;
    const Clock &m_clock;
    std::shared_ptr<ClientConnection> m_connection;
};

} // namespace velora
