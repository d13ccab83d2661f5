#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace velora {

class RecordStore;
class Station;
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

    // One polling tick over the ticked terminals (nothing while another
    // operation runs). The network read time-out is 3000 ms meanwhile. A
    // terminal that drops or comes back gets one message-pane line.
    void tick();

    // Every record stored while monitoring, as its MemRecord row.
    std::function<void(const QVariantMap &row)> recorded;
    // Where announcements go (the popup and the voice).
    std::function<void(const Announcement &)> announce;
    // Pages of fewer records than this are announced record by record.
    static constexpr int AnnounceBelow = 10;

private:
    void stored(const StoredRecord &record, int asked);
    void tellReachability();

    Station &m_station;
    RecordStore &m_store;
    Counters m_counters;
    QHash<QString, bool> m_reachable;  // by terminal number, as last told
};

} // namespace velora
