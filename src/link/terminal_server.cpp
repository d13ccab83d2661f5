#include "link/terminal_server.h"

#include "link/command_codes.h"
#include "link/terminal_presence.h"

#include <QHash>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <map>

namespace velora {

namespace {
constexpr int kIdentifyDelayMs = 10;
constexpr int kSocketReadBuffer = 4096;
constexpr int kMaxPeerAddress = 20;
constexpr int kMaxIdentityText = 10;
constexpr int kSweepMs = 250;
// Unidentified connections closed at once when the process runs out of descriptors.
constexpr int kEvictOnExhaustion = 16;
// At most this much left-over input is let go straight from the kernel before a request.
constexpr int kDrainLimit = 64 * 1024;
} // namespace

namespace {

bool handOverInto(ClientConnection &connection, const ResponseBuffer &frame, bool damaged)
{
    std::uint32_t exchange = connection.awaitingExchange.load(std::memory_order_acquire);
    if (exchange == 0 || frame.responseCode() != connection.expectedResponseCode.load(std::memory_order_relaxed))
        return false;
    // Taking the mark away makes a second answer (a duplicate) find none.
    if (!connection.awaitingExchange.compare_exchange_strong(exchange, 0, std::memory_order_acq_rel))
        return false;  // the main thread gave up meanwhile
    const int count = std::clamp(frame.length, 0, TerminalFrame::ResponseBufferSize);
    std::copy_n(frame.bytes.begin(), count, connection.response.begin());
    connection.responseCount = count;
    connection.responseDamaged = damaged;
    connection.damagedAnswerTaken = damaged;
    if (!damaged)
        connection.surplus.accepted(frame);
    connection.readyExchange.store(exchange, std::memory_order_release);
    connection.handedOver.release();
    return true;
}

} // namespace

bool ClientConnection::handOver(const ResponseBuffer &frame)
{
    return handOverInto(*this, frame, false);
}

bool ClientConnection::handOverDamaged(const ResponseBuffer &frame)
{
    return handOverInto(*this, frame, true);
}

FrameRoute routeFrame(ClientConnection &connection, const ResponseBuffer &frame)
{
    const std::uint8_t code = frame.responseCode();
    if (code == Cmd::UnsolicitedEvent || code == Cmd::UnsolicitedFF)
        return FrameRoute::Dropped;
    if (connection.handOver(frame))
        return FrameRoute::HandedOver;
    if (code == Cmd::replyCodeOf(Cmd::Identify) && connection.greeted && !connection.identityAnswered) {
        connection.identityAnswered = true;
        return FrameRoute::Identification;
    }
    // Nobody waits for it: a second answer to a request already answered, or
    // the answer a copy took the place of.
    if (!connection.damagedAnswerTaken)
        connection.surplus.strayFrame(frame);
    return FrameRoute::Dropped;
}

// Runs in the server thread: owns the listening socket and every connection.
class ServerWorker : public QObject {
public:
    ServerWorker(TerminalServer &server, int identifyTimeoutMs, int unidentifiedLimit)
        : m_server(server), m_identifyTimeoutMs(identifyTimeoutMs), m_unidentifiedLimit(std::max(1, unidentifiedLimit))
    {
    }

    bool listen(quint16 port)
    {
        m_listener = new QTcpServer(this);
        m_listener->setListenBacklogSize(TerminalServer::ListenBacklog);
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] { guarded([&] { acceptPending(); }); });
        QObject::connect(m_listener, &QTcpServer::acceptError, this,
                         [this](QAbstractSocket::SocketError) { guarded([&] { acceptFailed(); }); });
        if (!m_listener->listen(QHostAddress::Any, port)) {
            m_listenError = m_listener->errorString();
            return false;
        }
        m_port = m_listener->serverPort();
        m_sweep = new QTimer(this);
        m_sweep->setInterval(std::clamp(m_identifyTimeoutMs / 4, 10, kSweepMs));
        QObject::connect(m_sweep, &QTimer::timeout, this, [this] { guarded([&] { sweep(); }); });
        m_sweep->start();
        return true;
    }

    quint16 port() const { return m_port; }
    QString listenError() const { return m_listenError; }

    void shutdown()
    {
        if (m_sweep)
            m_sweep->stop();
        if (m_listener)
            m_listener->close();
        const auto sockets = m_records.keys();
        for (QTcpSocket *socket : sockets)
            socket->abort();
    }

    // Writes a request (or other bytes) on a connection from a clean line; with an
    // exchange number, its answer is awaited from now on.
    void write(std::uint64_t connectionId, const QByteArray &bytes, std::uint32_t exchange, std::uint8_t expectedCode)
    {
        QTcpSocket *socket = m_sockets.value(connectionId);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        const auto record = m_records.value(socket);
        if (!record)
            return;
        discardInput(socket, *record);
        record->damagedAnswerTaken = false;
        if (exchange != 0) {
            if (bytes.size() > 5)
                record->surplus.sent(static_cast<std::uint8_t>(bytes.at(5)));
            record->expectedResponseCode.store(expectedCode, std::memory_order_relaxed);
            record->awaitingExchange.store(exchange, std::memory_order_release);
        }
        socket->write(bytes);
    }

private:
    // Input left over from an earlier answer (the rest of a damaged frame, a
    // duplicate) must not be read as the answer to the next request.
    void discardInput(QTcpSocket *socket, ClientConnection &record)
    {
        // Surplus answers among it are counted, a frame begun before included.
        QByteArray leftOver = record.receiver.partial() + socket->readAll();
        const qintptr fd = socket->socketDescriptor();
        if (fd >= 0) {
            char scratch[4096];
            for (int drained = 0; drained < kDrainLimit;) {
                const auto n = ::recv(static_cast<int>(fd), scratch, sizeof scratch, MSG_DONTWAIT);
                if (n <= 0)
                    break;
                leftOver.append(scratch, static_cast<int>(n));
                drained += static_cast<int>(n);
            }
        }
        record.surplus.strayBytes(leftOver);
        record.receiver.reset();
    }

    void acceptPending()
    {
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
            makeRoom();
            socket->setReadBufferSize(kSocketReadBuffer);
            auto record = std::make_shared<ClientConnection>();
            QHostAddress peer = socket->peerAddress();
            bool isV4 = false;
            const quint32 v4 = peer.toIPv4Address(&isV4);  // dual-stack listening maps IPv4 peers
            if (isV4)
                peer = QHostAddress(v4);
            record->peerAddress = peer.toString().left(kMaxPeerAddress);
            record->connectedAt = m_server.m_clock.now();
            record->lastActivityMs = record->connectedAt.toMSecsSinceEpoch();
            record->connectionId = ++m_nextId;
            m_records.insert(socket, record);
            m_sockets.insert(record->connectionId, socket);
            m_unidentified.emplace(record->connectionId, socket);
            {
                QMutexLocker lock(&m_server.m_listLock);
                m_server.m_connected.append(record);
            }
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { guarded([&] { receive(socket); }); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { guarded([&] { closed(socket); }); });
            QTimer::singleShot(kIdentifyDelayMs, socket, [this, socket] { guarded([&] { greet(socket); }); });
        }
    }

    void greet(QTcpSocket *socket)
    {
        const auto record = m_records.value(socket);
        if (!record || socket->state() != QAbstractSocket::ConnectedState)
            return;
        static const QByteArray greeting = TerminalFrame::buildRequest(0, Cmd::Identify);
        socket->write(greeting);
        record->greeted = true;
        record->greetedAtMs = m_server.m_clock.monotonicMs();
    }

    // A newcomer at the limit of unidentified connections: the oldest one goes,
    // so a real terminal is never locked out by silent ones.
    void makeRoom()
    {
        if (static_cast<int>(m_unidentified.size()) < m_unidentifiedLimit)
            return;
        forgetIdentified();
        while (static_cast<int>(m_unidentified.size()) >= m_unidentifiedLimit)
            closeOldestUnidentified();
    }

    // Out of descriptors: accepting is paused. The oldest unidentified
    // connections are closed and accepting resumes shortly after.
    void acceptFailed()
    {
        forgetIdentified();
        const int count = std::max(kEvictOnExhaustion, static_cast<int>(m_unidentified.size()) / 4);
        for (int i = 0; i < count && !m_unidentified.empty(); ++i)
            closeOldestUnidentified();
        QTimer::singleShot(TerminalServer::AcceptRetryMs, this, [this] {
            if (m_listener && m_listener->isListening() && !m_server.m_stopping)
                m_listener->resumeAccepting();
        });
    }

    void closeOldestUnidentified()
    {
        const auto oldest = m_unidentified.begin();
        QTcpSocket *socket = oldest->second;
        m_unidentified.erase(oldest);
        socket->abort();
    }

    void forgetIdentified()
    {
        for (auto it = m_unidentified.begin(); it != m_unidentified.end();) {
            const auto record = m_records.value(it->second);
            if (!record || record->identified.load(std::memory_order_acquire))
                it = m_unidentified.erase(it);
            else
                ++it;
        }
    }

    // Closes connections that have not answered the greeting in time.
    void sweep()
    {
        const qint64 now = m_server.m_clock.monotonicMs();
        for (auto it = m_unidentified.begin(); it != m_unidentified.end();) {
            QTcpSocket *socket = it->second;
            const auto record = m_records.value(socket);
            if (!record || record->identified.load(std::memory_order_acquire)) {
                it = m_unidentified.erase(it);
            } else if (record->greeted && !record->identityAnswered &&
                       now - record->greetedAtMs >= m_identifyTimeoutMs) {
                it = m_unidentified.erase(it);
                socket->abort();
            } else {
                ++it;
            }
        }
    }

    // An error inside the server never reaches the peer or the loop; the running
    // operation is asked to stop instead.
    template <typename F> void guarded(F &&f)
    {
        try {
            f();
        } catch (...) {
            postToMain([presence = m_server.m_presence] {
                if (presence)
                    presence->serverFault();
            });
        }
    }

    void receive(QTcpSocket *socket)
    {
        const auto record = m_records.value(socket);
        if (!record || m_server.m_stopping)
            return;
        record->lastActivityMs = m_server.m_clock.now().toMSecsSinceEpoch();
        std::uint8_t chunk[kSocketReadBuffer];
        // What is buffered now, at most the read buffer: other connections get
        // their turn before this one is read again.
        for (;;) {
            const qint64 n = socket->read(reinterpret_cast<char *>(chunk), sizeof chunk);
            if (n <= 0)
                return;
            const bool sane = record->receiver.feed(
                chunk, static_cast<int>(n),
                [&](const ResponseBuffer &frame) {
                    if (socket->state() == QAbstractSocket::ConnectedState)
                        handleFrame(record, frame);
                },
                [&](const ResponseBuffer &frame) { record->handOverDamaged(frame); });
            if (!sane) {
                // A frame that would not fit the buffer: the peer is not speaking our protocol.
                socket->abort();
                return;
            }
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void handleFrame(const std::shared_ptr<ClientConnection> &record, const ResponseBuffer &frame)
    {
        QMutexLocker frameLock(&TerminalServer::frameHandlingLock());
        if (routeFrame(*record, frame) != FrameRoute::Identification)
            return;
        // The terminal list is asked on the main thread; frames of this
        // connection meanwhile are dropped (nobody can have sent it a request).
        const QString idText = QString::number(frame.terminalId());
        const QDateTime at = m_server.m_clock.now();
        postToMain([server = &m_server, record, idText, at] { server->completeIdentification(record, idText, at); });
    }

    void closed(QTcpSocket *socket)
    {
        const auto record = m_records.take(socket);
        if (record) {
            m_sockets.remove(record->connectionId);
            m_unidentified.erase(record->connectionId);
            record->closed.store(true, std::memory_order_release);
            record->handedOver.release();  // a waiting exchange sees the line is gone
            QString idText;
            {
                QMutexLocker lock(&m_server.m_listLock);
                idText = record->terminalId;
                m_server.m_connected.removeOne(record);
            }
            if (!idText.isEmpty()) {
                const QDateTime at = m_server.m_clock.now();
                postToMain([presence = m_server.m_presence, idText, at] {
                    if (presence)
                        presence->terminalDisconnected(idText, at);
                });
            }
        }
        socket->deleteLater();
    }

    template <typename F> void postToMain(F &&f)
    {
        QMetaObject::invokeMethod(&m_server, std::forward<F>(f), Qt::QueuedConnection);
    }

    TerminalServer &m_server;
    const int m_identifyTimeoutMs;
    const int m_unidentifiedLimit;
    QTcpServer *m_listener = nullptr;
    QTimer *m_sweep = nullptr;
    quint16 m_port = 0;
    QString m_listenError;
    std::uint64_t m_nextId = 0;
    QHash<QTcpSocket *, std::shared_ptr<ClientConnection>> m_records;
    QHash<std::uint64_t, QTcpSocket *> m_sockets;
    // Connections not (yet) known as a terminal of the list, oldest first.
    std::map<std::uint64_t, QTcpSocket *> m_unidentified;
};

TerminalServer::TerminalServer(TerminalPresence *presence, const Clock &clock, QObject *parent)
    : QObject(parent), m_presence(presence), m_clock(clock)
{
}

TerminalServer::~TerminalServer()
{
    stop();
}

QMutex &TerminalServer::frameHandlingLock()
{
    static QMutex lock;
    return lock;
}

bool TerminalServer::start(quint16 port)
{
    stop();
    m_listenError.clear();
    m_stopping = false;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TerminalServer"));
    m_worker = new ServerWorker(*this, m_identifyTimeoutMs, m_unidentifiedLimit);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        m_worker,
        [this, port, &listening] {
            listening = m_worker->listen(port);
            m_listenError = m_worker->listenError();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        stop();
        return false;
    }
    m_port = m_worker->port();
    return true;
}

void TerminalServer::stop()
{
    if (!m_thread)
        return;
    m_stopping = true;
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
    {
        QMutexLocker lock(&m_listLock);
        m_connected.clear();
    }
    setCurrent(nullptr);
}

bool TerminalServer::isListening() const
{
    return m_thread != nullptr;
}

void TerminalServer::completeIdentification(const std::shared_ptr<ClientConnection> &record, const QString &idText,
                                            const QDateTime &at)
{
    if (m_stopping)
        return;
    {
        QMutexLocker lock(&m_listLock);
        if (!m_connected.contains(record))
            return;  // closed before the list could be asked
    }
    std::optional<TerminalPresence::Entry> entry;
    if (m_presence)
        entry = m_presence->terminalConnected(idText, record->peerAddress, at);
    bool stillOpen = false;
    {
        // A terminal that reconnects replaces its stale connection at once; the
        // old record lives on with its socket until that closes.
        QMutexLocker lock(&m_listLock);
        const QString listedId = entry ? entry->terminalId.left(kMaxIdentityText) : QString();
        for (int i = m_connected.size() - 1; i >= 0; --i) {
            const auto &other = m_connected[i];
            if (other != record && !other->terminalId.isEmpty() &&
                (other->terminalId == idText || other->terminalId == listedId))
                m_connected.removeAt(i);
        }
        stillOpen = m_connected.contains(record);
        if (stillOpen && entry) {
            record->terminalNumber = entry->terminalNumber.left(kMaxIdentityText);
            record->terminalId = listedId;
            record->identified.store(true, std::memory_order_release);
        }
    }
    // Closed while the list was asked: the server saw no id to report, so the
    // list hears it here.
    if (!stillOpen && entry && m_presence)
        m_presence->terminalDisconnected(entry->terminalId, m_clock.now());
}

std::shared_ptr<ClientConnection> TerminalServer::findByTerminalId(const QString &terminalId) const
{
    QMutexLocker lock(&m_listLock);
    for (const auto &c : m_connected)
        if (!c->terminalId.isEmpty() && c->terminalId == terminalId)
            return c;
    return nullptr;
}

QList<std::shared_ptr<ClientConnection>> TerminalServer::connections() const
{
    QMutexLocker lock(&m_listLock);
    return m_connected;
}

void TerminalServer::setCurrent(std::shared_ptr<ClientConnection> connection)
{
    QMutexLocker lock(&m_currentLock);
    m_current = std::move(connection);
}

std::shared_ptr<ClientConnection> TerminalServer::current() const
{
    QMutexLocker lock(&m_currentLock);
    return m_current;
}

void TerminalServer::send(const std::shared_ptr<ClientConnection> &connection, const QByteArray &bytes)
{
    if (!m_worker || !connection)
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id = connection->connectionId, bytes] { worker->write(id, bytes, 0, 0); },
        Qt::QueuedConnection);
}

std::uint32_t TerminalServer::request(const std::shared_ptr<ClientConnection> &connection, const QByteArray &bytes)
{
    if (!m_worker || !connection)
        return 0;
    std::uint32_t exchange = ++connection->lastExchange;
    if (exchange == 0)
        exchange = ++connection->lastExchange;
    // Wake-ups of earlier exchanges are spent.
    while (connection->handedOver.tryAcquire()) {
    }
    // The answer's code is the one that answers the request's command (byte 5); a request too
    // short to carry one awaits nothing.
    const bool answerable = bytes.size() > 5;
    const std::uint8_t code = answerable ? Cmd::replyCodeOf(static_cast<std::uint8_t>(bytes.at(5))) : 0;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, id = connection->connectionId, bytes, mark = answerable ? exchange : 0u, code] {
            worker->write(id, bytes, mark, code);
        },
        Qt::QueuedConnection);
    return exchange;
}

} // namespace velora
