#pragma once

#include <QString>

class QSqlDatabase;
struct sqlite3;

namespace velora {

// The SQLite connection under a QSqlDatabase of the SQLite driver, for the few
// places where the driver's per-value work is what the station waits for (the
// record download stores a page of records; the record query prints a year of
// them). Null for any other engine.
sqlite3 *SqliteHandle(const QSqlDatabase &db);

// Commits of a long write that do not all need to reach the disk: the write-
// ahead log is written at every commit but synced only when asked. Only a
// connection in WAL mode with synchronous FULL (or EXTRA) is relaxed, to
// NORMAL; anything else is left as it is. A crash loses at most the commits
// since the last sync, never the database's consistency (that is what WAL mode
// with synchronous NORMAL keeps).
class RelaxedCommits {
public:
    RelaxedCommits() = default;
    ~RelaxedCommits();
    RelaxedCommits(const RelaxedCommits &) = delete;
    RelaxedCommits &operator=(const RelaxedCommits &) = delete;

    // Outside a transaction only (SQLite refuses to change the level inside one).
    void relax(sqlite3 *db);
    bool relaxed() const { return m_db != nullptr; }
    // Syncs the write-ahead log, so that every commit made so far is on the
    // disk, and gives the connection its own level back. Outside a transaction.
    // False when the disk refused the sync, with SQLite's result code and its words.
    bool makeDurable(int *resultCode, QString *error);
    // Gives the level back without a sync (after a failure: nothing depends on it).
    void restore();

private:
    sqlite3 *m_db = nullptr;
    int m_level = 0;
};

} // namespace velora
