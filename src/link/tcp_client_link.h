#pragma once

#include "common/clock.h"
#include "link/link_transport.h"

#include <memory>

class QTcpSocket;

namespace velora {

class CommLog;

// Link mode 1: the station connects to the terminal's address on NETPort (or
// on the port written after the address, "host:port") for the time one
// terminal is served. Connecting may take 3000 ms; a read waits at
// most the read time-out (NET_RespTimeout seconds, 3000 ms during a real-time
// polling tick). Lives on the main thread; its limits are read on the clock it
// is given, the socket waits only pace the rounds.
class TcpClientLink final : public LinkTransport {
public:
    static constexpr int ConnectLimitMs = 3000;

    TcpClientLink(CommLog *log, const LinkTimeouts &timeouts, const Clock &clock = Clock::system());
    ~TcpClientLink() override;

    bool open(TerminalEndpoint &terminal) override;
    bool exchange(const QByteArray &request, ResponseBuffer &response) override;
    bool send(const QByteArray &request) override;
    bool receive(ResponseBuffer &response) override;
    bool keepsRequestInFlight() const override { return true; }
    void close() override;
    void settle() override;
    void awaitQuiet() override;

    // The read time-out; 0 returns to NET_RespTimeout × 1000 ms.
    void setReadTimeoutMs(int ms) override { m_readTimeoutOverrideMs = ms; }
    int readTimeoutMs() const;

private:
    // Waits until nothing arrived for quietMs; what arrives meanwhile is let go of.
    void waitForQuiet(int quietMs, bool countSurplus);

    CommLog *m_log;
    const LinkTimeouts &m_timeouts;
    const Clock &m_clock;
    std::unique_ptr<QTcpSocket> m_socket;
    int m_readTimeoutOverrideMs = 0;
};

} // namespace velora
