#include "link/net_client_link.h"

#include "common/event_pump.h"
#include "link/comm_log.h"
#include "link/terminal_server.h"

#include <algorithm>

namespace velora {

namespace {
// Longest wait between two looks at the window's events; a hand-over ends it at once.
constexpr int kPollMs = 5;
}

NetClientLink::NetClientLink(CommLog *log, const LinkTimeouts &timeouts, TerminalServer &server,
                             const Clock &clock)
    : m_log(log), m_timeouts(timeouts), m_server(server), m_clock(clock)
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
    const std::uint32_t exchange = m_server.request(connection, request);
    if (exchange == 0)
        return false;

    const auto answered = [&] { return connection->readyExchange.load(std::memory_order_acquire) == exchange; };
    const qint64 limitMs = qint64(clampNetRespTimeout(m_timeouts.netRespTimeoutSec)) * 1000;
    const auto ended = [&] { return answered() || connection->closed.load(std::memory_order_acquire); };
    waitUntil(ended, limitMs, m_clock, [&] { connection->handedOver.tryAcquire(1, kPollMs); });
    if (!answered()) {
        // Give up; an answer still on its way finds nobody waiting and is dropped.
        std::uint32_t mark = exchange;
        connection->awaitingExchange.compare_exchange_strong(mark, 0, std::memory_order_acq_rel);
        return false;
    }
    const int count = std::clamp(connection->responseCount, 0, TerminalFrame::ResponseBufferSize);
    std::copy_n(connection->response.begin(), count, response.bytes.begin());
    response.length = count;
    // A damaged answer stays in the buffer, so that a caller can tell it from
    // silence and ask again.
    return !connection->responseDamaged;
}

std::uint32_t NetClientLink::surplusAnswers() const
{
    return m_connection ? m_connection->surplus.count() : 0;
}

void NetClientLink::awaitQuiet()
{
    // The server thread counts what arrives meanwhile; an answer on its way
    // shows within the quiet time as on the other links.
    waitQuietly(QuietCheckMs);
}

void NetClientLink::settle()
{
    // The rest of a damaged answer arrives meanwhile; the server drops it
    // uncounted (ClientConnection::damagedAnswerTaken).
    waitQuietly(SettleQuietMs);
}

void NetClientLink::waitQuietly(int ms)
{
    const auto connection = m_connection;
    if (!connection)
        return;
    const auto closed = [&] { return connection->closed.load(std::memory_order_acquire); };
    waitUntil(closed, ms, m_clock, [&] { connection->handedOver.tryAcquire(1, kPollMs); });
}

void NetClientLink::close()
{
    m_connection.reset();
    m_server.setCurrent(nullptr);
}

} // namespace velora
