#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QSqlDriver>

#include <functional>

class QTimer;
struct sqlite3;

namespace velora {

class TDM;

// Notices what other connections change in the station's database: velora-cli,
// a second station on the same PostgreSQL database, an older station on the
// same file. What this connection writes itself is never reported; the
// window already shows it.
//
// SQLite: every tick asks the connection's data_version, which moves only when
// another connection commits; only then are the watched tables read and
// compared with what they held before, so that records stored by another
// process do not reload the persons. PostgreSQL: the watched tables tell
// commits on the channel "velora_changes" (triggers made by the schema
// upgrade), and the notices of other sessions are collected.
//
// Changes are told at a tick, at most one signal per tick, and held back while
// the hold predicate is true (an operation runs, a dialog edits): they are
// told together at the first tick after it.
class DatabaseChangeWatch : public QObject {
    Q_OBJECT
public:
    enum Area {
        Terminals = 0x1,    // FingerClient
        Persons = 0x2,      // Userinfo, UserPower
        Departments = 0x4,  // Dept
        Settings = 0x8,     // BasePara, Status
    };
    Q_DECLARE_FLAGS(Areas, Area)
    static constexpr Areas AllAreas{Terminals | Persons | Departments | Settings};

    static constexpr const char *Channel = "velora_changes";
    static constexpr int DefaultIntervalMs = 1000;

    explicit DatabaseChangeWatch(const TDM &dm, QObject *parent = nullptr);
    ~DatabaseChangeWatch() override;

    // Takes what the database holds now as seen and starts ticking. False when
    // the database is not open (nothing is watched then).
    bool start(int intervalMs = DefaultIntervalMs);
    void stop();
    bool isWatching() const;

    void setHold(std::function<bool()> hold) { m_hold = std::move(hold); }
    // One tick now: what the timer does.
    void check();

    // The area a watched table belongs to (names in any case); none for others.
    static Areas areaOfTable(const QString &table);

signals:
    void changed(velora::DatabaseChangeWatch::Areas areas);

private:
    void notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    Areas sqliteChanges();
    static void ownRowChanged(void *watch, int operation, const char *database, const char *table, long long rowid);
    QHash<Area, quint64> fingerprints(Areas areas) const;
    quint64 fingerprintOf(const QString &table) const;

    const TDM &m_dm;
    QTimer *m_timer;
    std::function<bool()> m_hold;
    Areas m_pending;
    bool m_listening = false;
    QString m_schema;  // PostgreSQL: the schema whose tables this station uses
    // SQLite: the last data_version seen, the areas this connection wrote
    // since the last tick, and the tables' fingerprints as last seen.
    qint64 m_dataVersion = -1;
    Areas m_ownWrites;
    QHash<Area, quint64> m_seen;
    sqlite3 *m_hooked = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DatabaseChangeWatch::Areas)

// PostgreSQL: the watched tables tell each committed change on the channel of
// DatabaseChangeWatch. Made once, at the schema upgrade, for every station
// sharing the database; nothing on SQLite. False (with why) when the database
// refused, e.g. a user who does not own the tables.
bool EnsureChangeNotices(const TDM &dm, QString *error = nullptr);

} // namespace velora
