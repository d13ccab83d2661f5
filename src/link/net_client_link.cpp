#include "link/net_client_link.h"

#include "common/event_pump.h"
#include "link/comm_log.h"
#include "link/terminal_server.h"

#include <QElapsedTimer>
#include <algorithm>

namespace velora {

namespace {
constexpr int kPollMs = 5;
}

NetClientLink::NetClientLink(CommLog *log, const LinkTimeouts &timeouts, TerminalServer &server)
    : m_log(log), m_timeouts(timeouts), m_server(server)
{
}

bool NetClientLink::open(TerminalEndpoint &terminal)
{
    m_connection = m_server.findByTerminalId(QString::number(terminal.terminalId));
    m_server.setCurrent(m_connection);
    return m_connection != nullptr;
}

bool NetClientLink::exchange(const QByteArray &request, ResponseBuffer &response)
{
    response.clear();
    const auto connection = m_connection;
    if (!connection)
        return false;
    if (m_log)
        m_log->writeRequest(request);
    // A late answer to an earlier request may still be waiting: release it first.
    connection->responseReady.store(false, std::memory_order_release);
    connection->awaitingResponse.store(true, std::memory_order_release);
    m_server.send(connection, request);

    const qint64 limitMs = qint64(clampNetRespTimeout(m_timeouts.netRespTimeoutSec)) * 1000;
    QElapsedTimer waited;
    waited.start();
    while (!connection->responseReady.load(std::memory_order_acquire)) {
        pumpEvents();
        if (connection->responseReady.load(std::memory_order_acquire))
            break;
        sleepMs(kPollMs);
        if (waited.elapsed() > limitMs) {
            connection->awaitingResponse.store(false, std::memory_order_release);
            connection->responseReady.store(false, std::memory_order_release);
            return false;
        }
    }
    const int count = std::clamp(connection->responseCount, 0, TerminalFrame::ResponseBufferSize);
    std::copy_n(connection->response.begin(), count, response.bytes.begin());
    response.length = count;
    connection->awaitingResponse.store(false, std::memory_order_release);
    connection->responseReady.store(false, std::memory_order_release);
    return true;
}

void NetClientLink::close()
{
    m_connection.reset();
    m_server.setCurrent(nullptr);
}

} // namespace velora
