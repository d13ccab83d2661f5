#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace velora {

class RecordStore;
class RecordWorkers;
class Station;
struct TerminalRow;
class TerminalSession;
struct StoredRecord;

// Command 0x2F: 0 when the poll failed, 2 when the terminal's status bit is
// set, 1 otherwise.
int PollStatus(TerminalSession &session);

// What the window shows and says for a record that arrived while monitoring.
struct Announcement {
    QString personId;
    QString name;
    QString department;
    QString duty;
    QString popupText;  // five lines: number, name, department, duty, status and time
    QString picturePath;  // the person's photo, or NoPhoto.bmp; empty: no picture
    QString voiceText;  // department + " " + name; empty when speech is off
};

// Real-time monitoring: S_Start and S_End, the counters, the polling tick and
// what happens to each record stored meanwhile (a MemRecord row, the counters,
// and for small pages an announcement).
class RealTimeMonitor {
public:
    struct Counters {
        QDateTime start;
        QDateTime end;
        int persons = 0;
        int in = 0;
        int out = 0;
        int other = 0;
    };

    RealTimeMonitor(Station &station, RecordStore &store);
    ~RealTimeMonitor();

    // S_Start: refused (Msg111 line) while another operation runs. Without a
    // time, S_Start and S_End are the station's clock's.
    bool start();
    bool start(const QDateTime &now);
    // S_End.
    void stop();
    void stop(const QDateTime &now);
    bool isOn() const;
    const Counters &counters() const { return m_counters; }

    // Polls every ticked terminal whose turn has come (nothing while another
    // operation runs): each terminal PollEveryMs after its last poll ended, so
    // a terminal that does not answer holds up only itself (and on RS485 the
    // others of its port). Network and dial-in terminals are polled by worker
    // threads, side by side; RS485 terminals too, those of one port one after
    // the other on one worker, and a port's terminals that come due while it
    // is polled wait for the next tick. Their records reach `recorded` and
    // `announce` on this thread as they are stored. USB-serial terminals
    // (looked for on every port, so only while no RS485 poll holds one; no new
    // RS485 poll starts while one of them waits) and USB drives are polled
    // here, one after the other.
    // The read time-out of a poll is 3000 ms. A terminal that drops or comes
    // back gets one message-pane line. Call it often (every quarter second):
    // a tick with nothing due costs nothing.
    void tick();
    static constexpr int PollEveryMs = 3000;
    // No poll is running on a worker thread.
    bool idle() const { return m_inFlight == 0; }

    // Every record stored while monitoring, as its MemRecord row.
    std::function<void(const QVariantMap &row)> recorded;
    // Where announcements go (the popup and the voice).
    std::function<void(const Announcement &)> announce;
    // Pages of fewer records than this are announced record by record.
    static constexpr int AnnounceBelow = 10;

private:
    // The terminal a stored record came from, as MemRecord shows it.
    struct Source {
        QString number;
        QString terminalId;
        QString name;
    };
    void stored(const StoredRecord &record, int asked, const Source &source);
    void tellReachability(int row);
    RecordWorkers &workers();
    // On a worker's thread: one poll of the session's selected terminal.
    void pollSelected(TerminalSession &s, RecordStore *store, const QString &storeError, bool autoDelRec);
    void pollOnWorker(int row);
    void pollPortOnWorker(const QString &port, const QList<int> &rows);
    void polledOnWorker(const QString &number, const TerminalRow &after);
    void pollHere(const QList<int> &rows);
    void setInFlight(int count);

    struct Turn {
        bool inFlight = false;
        qint64 dueMs = 0;  // on the station's monotonic clock
    };

    Station &m_station;
    RecordStore &m_store;
    Counters m_counters;
    QHash<QString, bool> m_reachable;  // by terminal number, as last told
    QHash<QString, Turn> m_turns;      // by terminal number
    int m_inFlight = 0;
    QSet<QString> m_portsInFlight;     // RS485 ports a worker polls
    std::unique_ptr<QObject> m_context;  // where the workers' results arrive; outlives the workers
    std::unique_ptr<RecordWorkers> m_workers;
};

} // namespace velora
