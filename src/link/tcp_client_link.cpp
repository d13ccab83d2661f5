/*
 * Carries frames over a client TCP connection to one terminal. open connects and keeps the
 * connection while it stays up. send drains stale input into the surplus watch, stores the request
 * as in flight and writes it; receive reads byte by byte until a frame answers that stored request
 * or silence outlasts the read limit. exchange is send followed by receive, so receive needs a
 * send before it.
 */
#include "link/tcp_client_link.h"

#include "common/event_pump.h"
#include "link/comm_log.h"
#include "link/frame_assembler.h"
#include "link/network_address.h"

#include <QTcpSocket>

#include <optional>

namespace velora {

TcpClientLink::TcpClientLink(CommLog *log, const LinkTimeouts &timeouts, const Clock &clock)
    : m_log(log), m_timeouts(timeouts), m_clock(clock)
{
}

TcpClientLink::~TcpClientLink()
{
    if (m_socket)
        m_socket->abort();
}

int TcpClientLink::readTimeoutMs() const
{
    // Any positive override wins; zero or a negative value falls back to the clamped
    // NET_RespTimeout seconds.
    if (m_readTimeoutOverrideMs > 0)
        return m_readTimeoutOverrideMs;
    return clampNetRespTimeout(m_timeouts.netRespTimeoutSec) * 1000;
}

bool TcpClientLink::open(TerminalEndpoint &terminal)
{
    if (!m_socket)
        m_socket = std::make_unique<QTcpSocket>();
    // A live connection is reused as is, surplus record included; only a new connection resets it.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    m_socket->abort();
    m_surplus.reset();
    // The port falls back to NETPort when the address carries none or an unusable one.
    const NetworkEndpointAddress to = SplitNetworkAddress(terminal.address, static_cast<quint16>(m_timeouts.netPort));
    m_socket->connectToHost(to.host, to.port);
    const auto decided = [this] {
        return !m_socket || m_socket->state() == QAbstractSocket::ConnectedState ||
               m_socket->state() == QAbstractSocket::UnconnectedState;
    };
    // The connect is decided once the socket is connected or back to unconnected;
    // waitForConnected(5) only paces the rounds.
    waitUntil(decided, ConnectLimitMs, m_clock, [this] {
        if (m_socket)
            m_socket->waitForConnected(5);
    });
    if (!m_socket)
        return false;
    // A socket still connecting at the limit is aborted, so the next open starts over.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_socket->abort();
        return false;
    }
    return true;
}

bool TcpClientLink::exchange(const QByteArray &request, ResponseBuffer &response)
{
    response.clear();
    return send(request) && receive(response);
}

bool TcpClientLink::send(const QByteArray &request)
{
    // Stored before the connection check, so receive matches against the request last passed to
    // send, even one never written.
    m_inFlight = request;
    if (m_log)
        m_log->writeRequest(request);
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Whatever is still buffered belongs to an earlier answer (a surplus frame,
    // the rest of a damaged one): it must not be read as the answer to this request.
    // What the system holds for the socket counts too: an answer that arrived
    // behind the one taken is found now, not taken for this request's.
    m_socket->waitForReadyRead(0);
    m_surplus.strayBytes(m_socket->readAll());
    if (request.size() > 5)
        m_surplus.sent(static_cast<std::uint8_t>(request.at(5)));
    m_socket->write(request);
    m_socket->flush();
    return true;
}

bool TcpClientLink::receive(ResponseBuffer &response)
{
    response.clear();
    // receive answers whatever send stored last.
    const QByteArray &request = m_inFlight;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const int limitMs = readTimeoutMs();
    std::optional<FrameAssembler> assembler;
    assembler.emplace(response, FrameAssembler::Discard::SingleBytes);
    Stopwatch silence(m_clock);
    for (;;) {
        // Read byte by byte, so nothing after the answer is taken from the connection.
        char byte;
        bool got = false;
        while (m_socket->getChar(&byte)) {
            got = true;
            const auto b = static_cast<std::uint8_t>(byte);
            const auto result = assembler->feed(&b, 1);
            if (result == FrameAssembler::Result::NeedMore)
                continue;
            // Events are pumped only once a frame is complete or has failed, not for every byte.
            pumpEvents();
            if (result == FrameAssembler::Result::Failed)
                return false;
            if (!answersRequest(response, request)) {
                // A frame that answers some other request: not ours, wait on.
                m_surplus.strayFrame(response);
                response.clear();
                assembler.emplace(response, FrameAssembler::Discard::SingleBytes);
                if (!m_socket)
                    return false;
                continue;
            }
            m_surplus.accepted(response);
            if (m_log)
                m_log->writeResponse(response.bytes.data(), response.length);
            return true;
        }
        // Silence restarts only after a round that brought bytes, so the limit is the longest gap,
        // read on m_clock; the short socket waits below only pace the loop.
        if (got)
            silence.restart();
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (silence.elapsedMs() > limitMs)
            return false;
        pumpEvents();
        if (!m_socket)
            return false;
        // Pumping may have taken the answer in already; then there is nothing to wait for.
        if (m_socket->bytesAvailable() == 0)
            m_socket->waitForReadyRead(2);
    }
}

void TcpClientLink::settle()
{
    waitForQuiet(SettleQuietMs, false);
}

void TcpClientLink::awaitQuiet()
{
    waitForQuiet(QuietCheckMs, true);
}

void TcpClientLink::waitForQuiet(int quietMs, bool countSurplus)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const auto connected = [this] { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; };
    Stopwatch quiet(m_clock);
    // Any arrival restarts the quiet stopwatch; bytes are counted as surplus only for awaitQuiet.
    const auto letGo = [&] {
        const QByteArray arrived = m_socket->readAll();
        if (arrived.isEmpty())
            return;
        quiet.restart();
        if (countSurplus)
            m_surplus.strayBytes(arrived);
    };
    const auto lineQuiet = [&] {
        // A lost connection ends the wait at once.
        if (!connected())
            return true;
        letGo();
        return quiet.elapsedMs() >= quietMs;
    };
    waitUntil(lineQuiet, SettleLimitMs, m_clock, [&] {
        if (connected())
            m_socket->waitForReadyRead(5);
    });
    // One last drain takes what came in during the final pacing wait.
    if (connected())
        letGo();
}

void TcpClientLink::close()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // Unread input is dropped uncounted, the peer gets up to 100 ms to disconnect cleanly,
        // then abort closes it; the socket object is kept for the next open.
        m_socket->readAll();
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(100);
    }
    m_socket->abort();
}

} // namespace velora
