/*
 * Carries simulated terminal traffic over three kinds of line: a TCP server the station connects
 * to, a TCP client that dials the station, and a pseudo-terminal. Each line passes its incoming
 * bytes to a SimEndpoint. The endpoint uses RequestParser to cut them into request frames, asks
 * SimTerminal for a reply to each, and queues the reply chunks. playNext then writes the chunks
 * one at a time, waiting out each chunk's delay on a single-shot timer, so replies keep their
 * order even when more requests arrive during playback. A chunk with delay -1 ends playback and
 * calls the line's hang-up callback.
 */
#include "sim_transports.h"

#include "link/terminal_frame.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace velora::sim {

using namespace velora::TerminalFrame;

QList<QByteArray> RequestParser::feed(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    m_buf.append(bytes);
    for (;;) {
        // The start byte is how the parser finds frames again: bytes before it are dropped, and a
        // buffer with no start byte at all is cleared.
        const int start = static_cast<int>(m_buf.indexOf(static_cast<char>(StartByte)));
        if (start < 0) {
            m_buf.clear();
            break;
        }
        m_buf.remove(0, start);
        if (m_buf.size() < RequestHeaderSize)
            break;
        // The data length sits at header offset 6. A value above MaxData means this start byte did
        // not begin a real frame, so only that one byte is dropped and the search goes on from the
        // next start byte.
        const int length = readU16(reinterpret_cast<const std::uint8_t *>(m_buf.constData()) + 6);
        if (length > MaxData) {
            m_buf.remove(0, 1);
            continue;
        }
        // For example, a length of 10 makes the frame the header, then 10 data bytes, then the
        // checksum; a shorter buffer stays as it is until a later feed call.
        const int total = RequestHeaderSize + length + ChecksumSize;
        if (m_buf.size() < total)
            break;
        frames.append(m_buf.left(total));
        m_buf.remove(0, total);
    }
    return frames;
}

SimEndpoint::SimEndpoint(SimTerminal &terminal, std::function<void(const QByteArray &)> write,
                         std::function<void()> hangUp, QObject *parent)
    : QObject(parent), m_terminal(terminal), m_write(std::move(write)), m_hangUp(std::move(hangUp))
{
}

void SimEndpoint::received(const QByteArray &bytes)
{
    for (const QByteArray &request : m_parser.feed(bytes)) {
        const SimReply reply = m_terminal.handle(request);
        for (const auto &chunk : reply.chunks)
            m_pending.enqueue(chunk);
        // The marker is an empty chunk with delay -1; playNext treats it as the hang-up and
        // discards everything queued after it.
        if (reply.closeConnection)
            m_pending.enqueue({QByteArray(), -1});  // marks the hang-up
    }
    // While a playback chain is running, the new chunks just wait in the queue, and that chain
    // picks them up in turn.
    if (!m_playing)
        playNext();
}

void SimEndpoint::playNext()
{
    if (m_pending.isEmpty()) {
        m_playing = false;
        return;
    }
    m_playing = true;
    // The head is only peeked here so its delay can be read. It is dequeued inside send, which
    // keeps the queue non-empty while the timer waits.
    const SimReply::Chunk chunk = m_pending.head();
    auto send = [this] {
        const SimReply::Chunk c = m_pending.dequeue();
        if (c.delayMs < 0) {
            m_pending.clear();
            m_playing = false;
            m_hangUp();
            return;
        }
        m_write(c.bytes);
        playNext();
    };
    // A delay of 0 or -1 sends at once, so a run of undelayed chunks goes out through nested
    // playNext calls within this one call.
    if (chunk.delayMs > 0)
        QTimer::singleShot(chunk.delayMs, this, send);
    else
        send();
}

SimTcpServer::SimTcpServer(SimTerminal &terminal, QObject *parent)
    : QObject(parent), m_terminal(terminal), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Each endpoint is a child of its socket, so it is destroyed with the socket after
        // disconnect. m_connections counts every connection accepted, not the ones still open.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            auto *endpoint = new SimEndpoint(
                m_terminal, [socket](const QByteArray &b) { socket->write(b); socket->flush(); },
                [socket] { socket->abort(); }, socket);
            connect(socket, &QTcpSocket::readyRead, endpoint, [socket, endpoint] { endpoint->received(socket->readAll()); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool SimTcpServer::listen(quint16 port, const QString &address)
{
    return m_server->listen(QHostAddress(address), port);
}

void SimTcpServer::close()
{
    m_server->close();
}

quint16 SimTcpServer::port() const
{
    return m_server->serverPort();
}

SimDialer::SimDialer(SimTerminal &terminal, QObject *parent) : QObject(parent), m_terminal(terminal) {}

void SimDialer::attach()
{
    // attach replaces any earlier line. The old socket goes through deleteLater rather than
    // delete, so it is not destroyed while its signals may still be in delivery.
    delete m_endpoint;
    if (m_socket)
        m_socket->deleteLater();
    m_socket = new QTcpSocket(this);
    QTcpSocket *socket = m_socket;
    m_endpoint = new SimEndpoint(
        m_terminal, [socket](const QByteArray &b) { socket->write(b); socket->flush(); },
        [socket] { socket->abort(); }, this);
    SimEndpoint *endpoint = m_endpoint;
    connect(socket, &QTcpSocket::readyRead, endpoint, [socket, endpoint] { endpoint->received(socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // The comparison ignores signals from a socket that a later attach has already replaced.
        if (m_reconnectMs > 0 && socket == m_socket)
            QTimer::singleShot(m_reconnectMs, this, [this] { connectTo(m_host, m_port); });
    });
    // A dial that finds no station listening (refused, unreachable) is tried
    // again after the same pause, as a terminal keeps dialing until a station
    // answers; a connection that stood and was lost is handled above.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        // Only a dial that never connected is retried here. A connection that stood is redialed by
        // the disconnected handler, and this check keeps the two from both scheduling a redial.
        if (m_reconnectMs > 0 && socket == m_socket && socket->state() != QAbstractSocket::ConnectedState &&
            socket->state() != QAbstractSocket::ClosingState && !m_everConnected)
            QTimer::singleShot(m_reconnectMs, this, [this, socket] {
                // Conditions are checked again when the timer fires, so a newer connectTo, or a
                // socket that has since moved on, cancels this retry.
                if (socket == m_socket && socket->state() == QAbstractSocket::UnconnectedState)
                    connectTo(m_host, m_port);
            });
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            m_everConnected = true;
    });
}

void SimDialer::connectTo(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
    // Resetting the flag lets failed dials to the new target be retried.
    m_everConnected = false;
    attach();
    m_socket->connectToHost(host, port);
}

void SimDialer::disconnect()
{
    // Zeroing the pause first stops the disconnected signal from abort from scheduling a redial.
    // Only setReconnectMs turns redialing back on.
    m_reconnectMs = 0;
    if (m_socket)
        m_socket->abort();
}

bool SimDialer::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

SimPty::SimPty(SimTerminal &terminal, QObject *parent) : QObject(parent), m_terminal(terminal) {}

SimPty::~SimPty()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool SimPty::open()
{
    char name[128] = {};
    // openpty writes the slave's device path into name.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw line: no echo, no translation. The station sets its own mode on open,
    // but bytes must pass untouched before that too.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    // Our own slave descriptor stays open, so the line survives the station
    // closing and reopening its end.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
    // The lambda captures the descriptor by value.
    const int master = m_master;
    // The pty has an empty hang-up callback, so a closing reply only drops the chunks still queued
    // and the line stays open.
    m_endpoint = new SimEndpoint(
        m_terminal,
        [master](const QByteArray &b) {
            qsizetype off = 0;
            // EAGAIN and EINTR are retried at once until every byte is written; any other error
            // abandons the rest of the chunk.
            while (off < b.size()) {
                const ssize_t n = ::write(master, b.constData() + off, static_cast<size_t>(b.size() - off));
                if (n > 0)
                    off += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
            }
        },
        [] {}, this);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[1024];
        for (;;) {
            // The loop drains the master until read returns 0 or fails, including EAGAIN on the
            // non-blocking descriptor.
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            m_endpoint->received(QByteArray(buf, static_cast<int>(n)));
        }
    });
    return true;
}

} // namespace velora::sim
