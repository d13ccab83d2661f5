#pragma once

#include "link/link_transport.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "link/terminal_server.h"
#include "platform/serial_port_map.h"
#include "recording_surface.h"
#include "records/record_store.h"
#include "sim_transports.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"
#include "store/terminal_list.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velora::test {

// How the station reaches a simulated terminal.
enum class SimLink {
    Tcp,       // link mode 1, on 127.0.0.n
    Rs485Pty,  // link mode 2, a pseudo-terminal mapped as COMn
    DialIn,    // link mode 4, the terminal dials into the station's server
};

// Every transport a table of wire faults runs over, named for the table's rows.
struct NamedSimLink {
    const char *name;
    SimLink link;
};
inline constexpr NamedSimLink EverySimLink[] = {
    {"tcp", SimLink::Tcp}, {"pseudo-terminal", SimLink::Rs485Pty}, {"dialed in", SimLink::DialIn}};

// A station for the record tests: its database brought up to date, the record
// store, a terminal list whose rows are simulated terminals, and the session.
class RecordStation {
public:
    // SQLite in a folder of its own.
    RecordStation();
    explicit RecordStation(const DbConnection &db);
    ~RecordStation();
    RecordStation(const RecordStation &) = delete;
    RecordStation &operator=(const RecordStation &) = delete;

    // Non-empty when the database could not be prepared.
    const QString &error() const { return m_error; }

    // Terminal n (counted from 1): number n, name "Tn", id 100 + n, ticked.
    // Without a simulated terminal behind it when absent; null then.
    sim::SimTerminal *addTerminal(SimLink link = SimLink::Tcp, bool present = true);
    sim::SimTerminal &sim(int n) { return *m_sims.at(static_cast<size_t>(n - 1)).terminal; }

    // The data of every request of a command terminal n received, as hex ("02 19").
    QStringList requests(int n, std::uint8_t command) const;

    // The terminal's FingerClient row with its RecStatus; the store reloads its snapshot.
    bool registerTerminal(int n, int recStatus);

    bool run(const BatchPlan &plan) { return BatchRun(*session, plan); }

    // A new session whose own clock is the one given (it times a download's
    // group commits and the RS485 pause); the links keep the system clock for
    // their time limits. Not while a link is open.
    void useSessionClock(const Clock &clock);

    // Checkinout rows as "Userid CheckTime CheckType Sensorid WorkType AttFlag", by Userid and time.
    QStringList stored(const QString &where = QString(), const QVariantList &values = {}) const;
    int count(const QString &table) const;

    RecordingSurface surface;
    TerminalList list;
    LinkTimeouts timeouts;
    SerialPortMap ports;
    TerminalServer server{&list};
    TDM dm;
    StatusCache statuses;
    std::unique_ptr<RecordStore> store;

private:
    struct Sim {
        std::unique_ptr<sim::SimTerminal> terminal;
        std::unique_ptr<sim::SimTcpServer> tcp;
        std::unique_ptr<sim::SimPty> pty;
        std::unique_ptr<sim::SimDialer> dialer;
    };
    void open(const DbConnection &db);
    bool attach(Sim &s, SimLink link, TerminalRow &row, int n);

    QTemporaryDir m_dir;
    QString m_error;
    std::vector<Sim> m_sims;

public:
    // Last, so that it goes first: its links point at the transports above.
    std::unique_ptr<TerminalSession> session;
};

// One attendance record as a terminal sends it.
AttendanceRecord record(std::uint64_t personId, std::uint32_t seconds, std::uint8_t status = 0,
                        std::uint8_t attFlag = 1, std::uint32_t workCode = 0);
// A 0x40 reply carrying the records, in a response buffer as a link leaves it.
ResponseBuffer pageReply(const QList<AttendanceRecord> &records);

QDateTime at(const char *yyyyMMddHHmmss);

} // namespace velora::test
