#pragma once

#include "common/clock.h"
#include "link/terminal_frame.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QThread;

namespace velora {

class TerminalPresence;
class ServerWorker;

// One connection of a terminal that dialed into the station's server.
struct ClientConnection {
    // Set when the connection is accepted, never changed.
    QString peerAddress;  // at most 20 characters
    QDateTime connectedAt;
    std::uint64_t connectionId = 0;

    // Milliseconds since the epoch; updated whenever the server looks at the connection.
    std::atomic<qint64> lastActivityMs{0};

    // Filled on identification, under the ConnectedTerminals lock; empty while anonymous.
    QString terminalNumber;  // at most 10 characters
    QString terminalId;      // decimal, at most 10 characters

    // Hand-over of a response to the main thread. The server thread writes the
    // count and the buffer, then sets the ready flag (release); the main thread
    // reads them after seeing the flag (acquire) and clears it.
    std::atomic<bool> responseReady{false};
    std::atomic<bool> awaitingResponse{false};
    int responseCount = 0;
    std::array<std::uint8_t, TerminalFrame::ResponseBufferSize> response{};

    // Receive state, touched by the server thread only.
    std::array<std::uint8_t, TerminalFrame::ResponseBufferSize> frameBuffer{};
    int expectedRest = 0;
    int receivedCount = 0;
};

// The station's TCP server for terminals in link mode 4. It listens on NETPort
// on every local address; each terminal that connects is asked to identify
// itself (command 0x38) and is then found by its id when the main thread opens
// a link to it. Connections are served by one server thread with its own event
// loop; handling of complete frames is serialised by the frame-handling lock.
//
// Lives on the main thread; every public function is called from there.
class TerminalServer : public QObject {
    Q_OBJECT
public:
    // Terminals say nothing until greeted, so a connection the kernel drops when
    // the accept queue overflows leaves the terminal waiting on a dead line. The
    // queue is long enough for a whole fleet reconnecting at once.
    static constexpr int ListenBacklog = 256;

    explicit TerminalServer(TerminalPresence *presence, const Clock &clock = Clock::system(),
                            QObject *parent = nullptr);
    ~TerminalServer() override;

    // Listens on the port (0: any free port). False when the port is busy.
    bool start(quint16 port);
    // Disconnects every connection and stops listening.
    void stop();
    bool isListening() const;
    quint16 port() const { return m_port; }

    // ConnectedTerminals: the identified connection of a terminal id, or null.
    std::shared_ptr<ClientConnection> findByTerminalId(const QString &terminalId) const;
    QList<std::shared_ptr<ClientConnection>> connections() const;

    // The connection responses are handed to (set by a mode-4 open, cleared by close).
    void setCurrent(std::shared_ptr<ClientConnection> connection);
    std::shared_ptr<ClientConnection> current() const;

    // Sends bytes over a connection (carried out by the server thread).
    void send(const std::shared_ptr<ClientConnection> &connection, const QByteArray &bytes);

    // Serialises the handling of complete frames across all connections. May be
    // held while taking the ConnectedTerminals lock, never the other way round.
    static QMutex &frameHandlingLock();

private:
    friend class ServerWorker;

    TerminalPresence *m_presence;
    const Clock &m_clock;
    QThread *m_thread = nullptr;
    ServerWorker *m_worker = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_listLock;  // ConnectedTerminals
    QList<std::shared_ptr<ClientConnection>> m_connected;

    mutable QMutex m_currentLock;
    std::shared_ptr<ClientConnection> m_current;

    std::atomic<bool> m_stopping{false};
};

} // namespace velora
