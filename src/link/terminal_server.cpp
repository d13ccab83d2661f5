#include "link/terminal_server.h"

#include "link/command_codes.h"
#include "link/terminal_presence.h"

#include <QHash>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace velora {

namespace {
constexpr int kIdentifyDelayMs = 10;
constexpr int kHandOverPollMs = 5;
constexpr int kSocketReadBuffer = 4096;
constexpr int kMaxPeerAddress = 20;
constexpr int kMaxIdentityText = 10;
} // namespace

// Runs in the server thread: owns the listening socket and every connection.
class ServerWorker : public QObject {
public:
    explicit ServerWorker(TerminalServer &server) : m_server(server) {}

    bool listen(quint16 port)
    {
        m_listener = new QTcpServer(this);
        m_listener->setListenBacklogSize(TerminalServer::ListenBacklog);
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] { acceptPending(); });
        if (!m_listener->listen(QHostAddress::Any, port))
            return false;
        m_port = m_listener->serverPort();
        return true;
    }

    quint16 port() const { return m_port; }
    bool isListening() const { return m_listener && m_listener->isListening(); }

    void shutdown()
    {
        if (m_listener)
            m_listener->close();
        const auto sockets = m_records.keys();
        for (QTcpSocket *socket : sockets)
            socket->abort();
    }

    void write(std::uint64_t connectionId, const QByteArray &bytes)
    {
        if (QTcpSocket *socket = m_sockets.value(connectionId))
            socket->write(bytes);
    }

private:
    void acceptPending()
    {
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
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
            {
                QMutexLocker lock(&m_server.m_listLock);
                m_server.m_connected.append(record);
            }
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { guarded([&] { receive(socket); }); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { guarded([&] { closed(socket); }); });
            QTimer::singleShot(kIdentifyDelayMs, socket, [socket] {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(TerminalFrame::buildRequest(0, Cmd::Identify));
            });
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
        ClientConnection &c = *record;
        for (;;) {
            c.lastActivityMs = m_server.m_clock.now().toMSecsSinceEpoch();
            if (c.receivedCount < TerminalFrame::ResponseHeaderSize) {
                char byte;
                if (!socket->getChar(&byte))
                    return;
                if (c.receivedCount == 0 && static_cast<std::uint8_t>(byte) != TerminalFrame::StartByte)
                    continue;
                c.frameBuffer[static_cast<std::size_t>(c.receivedCount++)] = static_cast<std::uint8_t>(byte);
                if (c.receivedCount == TerminalFrame::ResponseHeaderSize) {
                    const int dataLength = c.frameBuffer[7] * 256 + c.frameBuffer[8];
                    if (dataLength > TerminalFrame::MaxResponseData) {
                        // Would not fit the frame buffer: the peer is not speaking our protocol.
                        socket->abort();
                        return;
                    }
                    c.expectedRest = dataLength + TerminalFrame::ChecksumSize;
                }
                continue;
            }
            const int total = TerminalFrame::ResponseHeaderSize + c.expectedRest;
            const qint64 n = socket->read(reinterpret_cast<char *>(c.frameBuffer.data()) + c.receivedCount,
                                          total - c.receivedCount);
            if (n <= 0)
                return;
            c.receivedCount += static_cast<int>(n);
            if (c.receivedCount < total)
                continue;
            {
                QMutexLocker frameLock(&TerminalServer::frameHandlingLock());
                if (socket->state() == QAbstractSocket::ConnectedState)
                    handleFrame(record);
            }
            c.receivedCount = 0;
            c.expectedRest = 0;
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void handleFrame(const std::shared_ptr<ClientConnection> &record)
    {
        const std::uint8_t code = record->frameBuffer[5];
        if (code == Cmd::UnsolicitedEvent || code == Cmd::UnsolicitedFF)
            return;
        if (code == Cmd::responseTo(Cmd::Identify))
            identify(record);
        else
            handOver(record);
    }

    void identify(const std::shared_ptr<ClientConnection> &record)
    {
        const QString idText = QString::number(TerminalFrame::readU32(record->frameBuffer.data() + 1));
        {
            // A terminal that reconnects replaces its stale connection at once; the
            // old record lives on with its socket until that closes.
            QMutexLocker lock(&m_server.m_listLock);
            auto &list = m_server.m_connected;
            for (int i = list.size() - 1; i >= 0; --i)
                if (list[i] != record && list[i]->terminalId == idText)
                    list.removeAt(i);
        }
        const QString peer = record->peerAddress;
        const QDateTime at = m_server.m_clock.now();
        auto entry = std::make_shared<std::optional<TerminalPresence::Entry>>();
        callOnMainAndWait([entry, presence = m_server.m_presence, idText, peer, at] {
            if (presence)
                *entry = presence->terminalConnected(idText, peer, at);
        });
        if (*entry) {
            QMutexLocker lock(&m_server.m_listLock);
            record->terminalNumber = (*entry)->terminalNumber.left(kMaxIdentityText);
            record->terminalId = (*entry)->terminalId.left(kMaxIdentityText);
        }
    }

    void handOver(const std::shared_ptr<ClientConnection> &record)
    {
        // Only the connection the main thread is talking to may answer it, and
        // only while it waits; anything else is dropped at once.
        const auto current = m_server.current();
        if (current != record || !current->awaitingResponse.load(std::memory_order_acquire))
            return;
        current->responseCount = record->receivedCount;
        current->response = record->frameBuffer;
        current->responseReady.store(true, std::memory_order_release);
        while (current->responseReady.load(std::memory_order_acquire) &&
               current->awaitingResponse.load(std::memory_order_acquire) && m_server.current() == current &&
               !m_server.m_stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(kHandOverPollMs));
    }

    void closed(QTcpSocket *socket)
    {
        const auto record = m_records.take(socket);
        if (record) {
            m_sockets.remove(record->connectionId);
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

    // Runs f on the main thread and waits for it; gives up when the server
    // stops. f must own what it touches: it may run after the wait was given up.
    template <typename F> void callOnMainAndWait(F &&f)
    {
        auto done = std::make_shared<QSemaphore>(0);
        QMetaObject::invokeMethod(
            &m_server,
            [f = std::forward<F>(f), done]() mutable {
                f();
                done->release();
            },
            Qt::QueuedConnection);
        while (!done->tryAcquire(1, 10))
            if (m_server.m_stopping)
                return;
    }

    TerminalServer &m_server;
    QTcpServer *m_listener = nullptr;
    quint16 m_port = 0;
    std::uint64_t m_nextId = 0;
    QHash<QTcpSocket *, std::shared_ptr<ClientConnection>> m_records;
    QHash<std::uint64_t, QTcpSocket *> m_sockets;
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
    m_stopping = false;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TerminalServer"));
    m_worker = new ServerWorker(*this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        m_worker, [this, port, &listening] { listening = m_worker->listen(port); }, Qt::BlockingQueuedConnection);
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
        m_worker, [worker = m_worker, id = connection->connectionId, bytes] { worker->write(id, bytes); },
        Qt::QueuedConnection);
}

} // namespace velora
