#pragma once

#include "common/clock.h"
#include "link/frame_assembler.h"
#include "link/surplus_watch.h"
#include "link/terminal_frame.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QThread;

namespace velora {

class TerminalPresence;
class ServerWorker;

// The receive side of one dial-in connection, without its socket: bytes in,
// complete frames with a good checksum out. A damaged frame or an unsolicited
// 0xDF frame is dropped and reassembly goes on with the bytes after it; a header
// announcing more than the 600-byte buffer holds ends the connection.
class ConnectionReceiver {
public:
    // Calls onFrame(const ResponseBuffer &) for every complete frame. False when
    // the peer announced a frame too large for the buffer: it is not speaking
    // the terminals' protocol.
    template <typename OnFrame> bool feed(const std::uint8_t *data, int count, OnFrame &&onFrame)
    {
        return feed(data, count, std::forward<OnFrame>(onFrame), [](const ResponseBuffer &) {});
    }
    // The same, and onDamaged(const ResponseBuffer &) for every complete frame
    // whose checksum is wrong, before it is dropped.
    template <typename OnFrame, typename OnDamaged>
    bool feed(const std::uint8_t *data, int count, OnFrame &&onFrame, OnDamaged &&onDamaged)
    {
        while (count > 0) {
            const auto result = m_assembler.feed(data, count);
            const int used = m_assembler.consumed();
            data += used;
            count -= used;
            if (result == FrameAssembler::Result::NeedMore)
                return true;
            if (result == FrameAssembler::Result::Accepted) {
                onFrame(static_cast<const ResponseBuffer &>(m_frame));
            } else if (m_assembler.announcedTooMuch()) {
                m_assembler.restart();
                return false;
            } else {
                onDamaged(static_cast<const ResponseBuffer &>(m_frame));
            }
            m_assembler.restart();
        }
        return true;
    }
    // Forgets a partial frame: the line starts clean.
    void reset() { m_assembler.restart(); }
    // Bytes of a frame begun but not complete.
    int pending() const { return m_frame.length; }
    QByteArray partial() const { return m_frame.frame(); }

private:
    ResponseBuffer m_frame;
    FrameAssembler m_assembler{m_frame, FrameAssembler::Discard::Stream};
};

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
    // Set (release) once terminalId is filled; read by the server thread without the lock.
    std::atomic<bool> identified{false};
    // Set by the server thread when the connection has closed.
    std::atomic<bool> closed{false};

    // Hand-over of a response to the main thread. Every request the main thread
    // sends is an exchange with its own number. The server thread marks the
    // exchange awaited (with the response code that answers it) right before it
    // writes the request; the first frame with that code takes the mark away,
    // is copied into the slot, and only then is readyExchange set (release). The
    // main thread reads the slot after seeing its own number there (acquire).
    // A frame finding no mark, or the wrong code, is dropped.
    std::atomic<std::uint32_t> awaitingExchange{0};
    std::atomic<std::uint8_t> expectedResponseCode{0};
    std::atomic<std::uint32_t> readyExchange{0};
    int responseCount = 0;
    std::array<std::uint8_t, TerminalFrame::ResponseBufferSize> response{};
    bool responseDamaged = false;    // the slot holds an answer whose checksum was wrong
    QSemaphore handedOver;           // released on every hand-over, wakes the waiting main thread
    std::uint32_t lastExchange = 0;  // main thread only

    // Server thread: copies the frame into the slot when it answers the awaited
    // request; false when it is dropped. Never waits.
    bool handOver(const ResponseBuffer &frame);
    // Server thread: a damaged frame with the awaited response code ends the
    // wait at once, marked damaged, so that the station can ask again instead
    // of waiting out its time-out. False when nobody waits for that code.
    bool handOverDamaged(const ResponseBuffer &frame);

    // Answers beyond one per request (server thread; the count is read by the main thread).
    SurplusWatch surplus;
    // A damaged answer was handed over (server thread): until the next request
    // goes out, what follows it is its rest or the answer behind a damaged
    // burst, dropped without being counted, since the request is asked again.
    bool damagedAnswerTaken = false;

    // Receive state, touched by the server thread only.
    ConnectionReceiver receiver;
    bool greeted = false;           // the identity request went out
    bool identityAnswered = false;  // the one identification of this connection arrived
    qint64 greetedAtMs = 0;         // monotonic milliseconds
};

// What the server does with a complete frame of a connection (server thread).
enum class FrameRoute { Dropped, HandedOver, Identification };
// Unsolicited 0xDF and 0xFF frames are dropped; a frame that answers the awaited
// request is handed over; the first 0xB8 after the greeting is the connection's
// identification; everything else is dropped.
FrameRoute routeFrame(ClientConnection &connection, const ResponseBuffer &frame);

// The station's TCP server for terminals in link mode 4. It listens on NETPort
// on every local address; each terminal that connects is asked to identify
// itself (command 0x38) and is then found by its id when the main thread opens
// a link to it. Connections are served by one server thread with its own event
// loop; handling of complete frames is serialised by the frame-handling lock.
// The server thread never waits for the main thread: identifications are posted
// to it, responses are copied into the waiting connection's slot.
//
// Connections that do not identify themselves within IdentifyTimeoutMs of the
// greeting are closed; at most UnidentifiedLimit of them are kept (the oldest
// makes room for a newcomer), and when the process runs out of file
// descriptors the oldest ones are closed and accepting resumes shortly after.
//
// Lives on the main thread; every public function is called from there.
class TerminalServer : public QObject {
    Q_OBJECT
public:
    // Terminals say nothing until greeted, so a connection the kernel drops when
    // the accept queue overflows leaves the terminal waiting on a dead line. The
    // queue is long enough for a whole fleet reconnecting at once.
    static constexpr int ListenBacklog = 256;
    static constexpr int IdentifyTimeoutMs = 5000;
    static constexpr int UnidentifiedLimit = 256;
    // Pause before accepting again after the process ran out of descriptors.
    static constexpr int AcceptRetryMs = 100;

    // The clock stamps connections and times the identification; the server's
    // thread reads it too.
    explicit TerminalServer(TerminalPresence *presence, const Clock &clock = Clock::system(),
                            QObject *parent = nullptr);
    ~TerminalServer() override;

    // Listens on the port (0: any free port). False when the port is busy;
    // listenError() then says why, as the system put it.
    bool start(quint16 port);
    QString listenError() const { return m_listenError; }
    // Disconnects every connection and stops listening.
    void stop();
    bool isListening() const;
    quint16 port() const { return m_port; }

    // Take effect at the next start.
    void setIdentifyTimeoutMs(int ms) { m_identifyTimeoutMs = ms; }
    void setUnidentifiedLimit(int count) { m_unidentifiedLimit = count; }

    // ConnectedTerminals: the identified connection of a terminal id, or null.
    std::shared_ptr<ClientConnection> findByTerminalId(const QString &terminalId) const;
    QList<std::shared_ptr<ClientConnection>> connections() const;

    // The connection responses are handed to (set by a mode-4 open, cleared by close).
    void setCurrent(std::shared_ptr<ClientConnection> connection);
    std::shared_ptr<ClientConnection> current() const;

    // Sends bytes over a connection (carried out by the server thread), after
    // letting go of input left over on it.
    void send(const std::shared_ptr<ClientConnection> &connection, const QByteArray &bytes);
    // Sends a request and marks its answer awaited; returns the exchange number
    // the answer will carry in readyExchange, 0 when the server is not running.
    std::uint32_t request(const std::shared_ptr<ClientConnection> &connection, const QByteArray &request);

    // Serialises the handling of complete frames across all connections. May be
    // held while taking the ConnectedTerminals lock, never the other way round.
    static QMutex &frameHandlingLock();

private:
    friend class ServerWorker;

    // Main thread: a connection answered the greeting with this id.
    void completeIdentification(const std::shared_ptr<ClientConnection> &record, const QString &idText,
                                const QDateTime &at);

    TerminalPresence *m_presence;
    const Clock &m_clock;
    QThread *m_thread = nullptr;
    ServerWorker *m_worker = nullptr;
    quint16 m_port = 0;
    QString m_listenError;
    int m_identifyTimeoutMs = IdentifyTimeoutMs;
    int m_unidentifiedLimit = UnidentifiedLimit;

    mutable QMutex m_listLock;  // ConnectedTerminals
    QList<std::shared_ptr<ClientConnection>> m_connected;

    mutable QMutex m_currentLock;
    std::shared_ptr<ClientConnection> m_current;

    std::atomic<bool> m_stopping{false};
};

} // namespace velora
