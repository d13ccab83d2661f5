#pragma once

#include "common/clock.h"
#include "link/link_transport.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

namespace velora {

class CommLog;
class OperatorSurface;
class SerialPortProvider;
class ScsiDeviceProvider;
class SerialPortMap;
class TerminalList;
class TerminalServer;

// The transports of the five link modes.
struct LinkSet {
    std::unique_ptr<LinkTransport> serial;     // modes 0 and 2
    std::unique_ptr<LinkTransport> tcp;        // mode 1
    std::unique_ptr<LinkTransport> usb;        // mode 3
    std::unique_ptr<LinkTransport> netClient;  // mode 4

    LinkSet();
    LinkSet(LinkSet &&) noexcept;
    LinkSet &operator=(LinkSet &&) noexcept;
    ~LinkSet();

    // Every link reads its time limits on the clock given.
    static LinkSet standard(CommLog *log, const LinkTimeouts &timeouts, const SerialPortMap &ports,
                            TerminalServer &server, SerialPortProvider *serialPorts = nullptr,
                            ScsiDeviceProvider *drives = nullptr, const Clock &clock = Clock::system());
};

// The one current terminal: taken from a row of the terminal list, opened by
// its link mode, closed after each terminal. Also the station's busy flag
// (OperationRunning, which Stop clears) and whether real-time monitoring is on.
class TerminalSession {
public:
    struct Current {
        int row = -1;
        int number = 0;
        QString numberText;
        std::uint64_t terminalId = 0;
        QString name;
        QString caption;
        TerminalEndpoint endpoint;
        QString model;
        QString firmware;           // ten characters once known
        bool newTimeFormat = false;  // NewTimeFormatFlag
        bool retimingDone = false;
    };

    // The clock times the pause before RS485 requests; the links bring their own.
    TerminalSession(TerminalList &list, OperatorSurface &surface, const LinkTimeouts &timeouts, LinkSet links,
                    const Clock &clock = Clock::system());
    ~TerminalSession();

    // Copies the row's values into the current terminal.
    void select(int row);
    // Fails at once while a link is open (LinkInUse).
    bool open();
    bool exchange(const QByteArray &request, ResponseBuffer &response);
    // Asks again for the answer that came back damaged: the rest of that answer
    // (and anything behind it) is let go first, so the resend is not answered by it.
    bool resend(const QByteArray &request, ResponseBuffer &response);
    void close();

    // One command of a routine: the RS485 pause, the frame for the current
    // terminal, the exchange.
    bool request(std::uint8_t command, const QByteArray &data, ResponseBuffer &response);
    // A request in two halves, for work done while the terminal answers: the
    // pause and the frame as request() has them, sent now; receive() then
    // waits for its answer. A link that cannot keep a request in flight
    // exchanges it in receive().
    bool send(std::uint8_t command, const QByteArray &data);
    bool receive(ResponseBuffer &response);
    // Answers the terminal sent beyond one per request on the current link, a
    // running count (SurplusWatch): a transfer notes it before its first
    // request, and once it has moved nothing received since can be trusted to
    // answer the request it was taken for.
    std::uint32_t surplusAnswers() const;
    // Before the first request of a transfer: waits for the line to go quiet
    // (late answers to an earlier transfer arrive and are let go of) and
    // returns the count the transfer compares with.
    std::uint32_t quietSurplusMark();
    // After the last exchange of a transfer, before it marks anything done:
    // waits for the line to go quiet, then true when no surplus answer came
    // since `mark`.
    bool noSurplusSince(std::uint32_t mark);
    // Whether the current link keeps a sent request in flight (receive may then
    // wait again for a later frame without the request going out twice).
    bool keepsRequestInFlight() const;
    // An RS485 line needs DelayTime milliseconds of quiet before every request
    // (the window stays alive meanwhile); other links go on at once. Resends of
    // a damaged page do not wait.
    void pauseBeforeRequest();

    // A shorter wait for answers (a real-time polling tick), in milliseconds,
    // for every link that can shorten it; 0 returns to the settings' wait.
    void setReadTimeoutOverride(int ms);
    QByteArray frame(std::uint8_t command, const QByteArray &data = {}) const;

    // An InfoLog line about the current terminal: caption + message.
    void log(const QString &message);

    // A terminal command or a batch holds the station: nothing else may select
    // another terminal or open a link until it ends.
    bool busy() const { return commandRunning() || m_backgroundJobs > 0; }
    // A command or batch of this session itself, leaving aside the terminals
    // worker threads are busy with.
    bool commandRunning() const { return linkInUse || operationRunning || m_engineOperation; }
    // A batch of this session's that runs on worker threads holds the
    // station as a command does until it ended, also after Stop cleared
    // operationRunning: its workers finish their exchange first.
    void setEngineOperationRunning(bool running) { m_engineOperation = running; }
    // Terminals that worker threads are working on for this station (the
    // real-time polls): while there are any, no command or batch may start,
    // as one could reach the same terminal at the same time.
    void setBackgroundJobs(int count) { m_backgroundJobs = count; }
    int backgroundJobs() const { return m_backgroundJobs; }

    Current current;
    bool linkInUse = false;
    bool operationRunning = false;  // OperationRunning
    bool stopRequested = false;     // Stop was pressed during the running command
    bool monitoring = false;        // real-time monitoring is on
    // A session on a worker thread of a fleet download cannot see the calling
    // thread's OperationRunning; Stop reaches it through this flag.
    const std::atomic<bool> *fleetStop = nullptr;
    // Stop was pressed: the running operation ends before its next step.
    bool stopAsked() const { return !operationRunning || (fleetStop && fleetStop->load(std::memory_order_relaxed)); }

    TerminalList &list() { return m_list; }
    OperatorSurface &surface() { return m_surface; }
    const LinkTimeouts &timeouts() const { return m_timeouts; }
    const Clock &clock() const { return m_clock; }

private:
    LinkTransport *transport() const;

    TerminalList &m_list;
    OperatorSurface &m_surface;
    const LinkTimeouts &m_timeouts;
    LinkSet m_links;
    const Clock &m_clock;
    int m_backgroundJobs = 0;
    bool m_engineOperation = false;
};

} // namespace velora
