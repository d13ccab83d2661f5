#pragma once

#include "records/attendance_record.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace velora {

class CheckTypeTable;
class Clock;
class NativeRecordInsert;
class RecordPageWriter;
class RelaxedCommits;
class StatusCache;
class TDM;
class TerminalSession;
struct ResponseBuffer;

// A record of a page as it went into Checkinout.
struct StoredRecord {
    AttendanceRecord record;  // as the terminal sent it
    QDateTime time;           // decoded by the terminal's time format (filled for the monitoring hook)
    QString timeText;         // the same as stored, "yyyy-MM-dd HH:mm:ss"
    int status = 0;           // after the terminal's RecStatus override
};

// Called for every record a page newly stored while real-time monitoring is on,
// after the page was committed, with the number of records asked for in that page.
using StoredRecordHook = std::function<void(const StoredRecord &record, int asked)>;

struct PageStoreResult {
    bool ok = false;    // false: nothing of the page is in the database
    int records = 0;    // records the page carried
    int inserted = 0;   // of them, stored now (the others were stored before); 0 while
                        // a writer stores the page beside the wire (see groupInserted)
    QString error;      // when not ok: why, in the operator's words (disk full, read-only, damaged)
    int rolledBack = 0; // when not ok: records of earlier pages of the group that went with it
};

// What CheckType a status gets: the StatusChar of its StatusCache entry. A
// status without an entry (above 15) keeps its number as text where that fits
// the two characters of CheckType, the way statuses without a name of their own
// are written; above 99 nothing fits and CheckType stays empty (NULL).
QVariant CheckTypeForStatus(const StatusCache &statuses, int status);

// RecStatus of a terminal ("考勤状态"): 1 forces every record to clock-in, 2 to
// clock-out; anything else keeps the record's status.
int StatusAfterOverride(int recStatus, int status);

// Record storage: pages of records into Checkinout, with the status the
// terminal is configured to force.
class RecordStore {
public:
    // Takes the RecStatus snapshot at once.
    RecordStore(const TDM &dm, const StatusCache &statuses);
    // Rolls back a group left open (its records are still new on the terminal).
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    const TDM &dm() const { return m_dm; }
    const StatusCache &statuses() const { return m_statuses; }

    // Retakes the snapshot of "Select Clientid,ClientName,RecStatus,Clientnumber
    // from FingerClient" (after a terminal was added, changed or deleted).
    bool reloadTerminalStatus();
    // The RecStatus of a terminal id in the snapshot; -1 when it is not there.
    int recStatusOf(std::uint64_t terminalId) const;

    void setMonitoringHook(StoredRecordHook hook) { m_hook = std::move(hook); }

    // Stores every record of a 0x40 reply for the current terminal; a record
    // already stored is dropped by the unique key of (Userid, CheckTime) and not
    // counted. Outside a group the page is its own transaction. Any failure
    // rolls back the page, and within a group the whole open group with it:
    // then `rolledBack` tells how many records of earlier pages went too.
    //
    // Within a group on SQLite (with the unique key, and not announcing to a
    // monitoring hook) the page is handed to a writer thread that stores it
    // while the caller fetches the next page: ok then means the page is
    // queued. A failure of the writer is told by the next page's result, or by
    // endGroup when no page came after it; either way the group's later pages
    // are not stored, and only endGroup's true means every page is committed.
    PageStoreResult StoreRecordPage(TerminalSession &session, const ResponseBuffer &reply, int asked);
    // Stores pages on the calling thread only (on by default: beside the wire).
    void setStoreBesideTheWire(bool on) { m_besideTheWire = on; }

    // Group commit for a download. Between beginGroup and endGroup the pages
    // share one transaction, committed when GroupCommitMs have passed on the
    // clock since it began (however many pages that was), and whenever a page
    // arrives while real-time monitoring is on (its records are shown and
    // announced only once they are committed). The insert statement is
    // prepared once for the whole group. A commit costs a lock and a write of
    // the log's pages; by time rather than by pages, a fast terminal pays it
    // about once a second and a slow line no more often than before.
    //
    // This is as safe as a commit per page: a terminal forgets nothing until it
    // is told to mark its records read (0x4E) or to clear them, and the reader
    // commits the group before either command goes out. Whatever a crash, a
    // lost line or a database failure takes with an uncommitted group is still
    // new on the terminal and comes again with the next download, where the
    // unique key stores it exactly once.
    //
    // For the same reason only the last commit has to reach the disk: on an
    // SQLite database in WAL mode the commits within the group are written but
    // not synced (synchronous NORMAL), and endGroup syncs the log once, before
    // it returns and so before anything can be marked read. PostgreSQL commits
    // the group's transactions without waiting for its log (synchronous_commit
    // off) and endGroup ends with one transaction that waits, which flushes the
    // log up to there, every earlier commit with it. A power cut may take the
    // unsynced commits, never the database's consistency, and what it takes is
    // still new on the terminal.
    static constexpr qint64 GroupCommitMs = 1000;
    // Also commits after this many pages (0: no limit), for a caller that
    // needs the groups' bounds not to depend on the machine's speed.
    void setGroupPageLimit(int pages) { m_groupPageLimit = pages; }
    void beginGroup(const Clock &clock);
    // Commits what the group holds. False (with the operator's sentence) when
    // the database refuses: the group is rolled back then.
    bool commitGroup(QString *error = nullptr);
    // Commits (commitGroup), makes every commit of the group durable, and lets
    // go of the prepared statements. Only after true may records be marked read.
    bool endGroup(QString *error = nullptr);
    // Ends the group without the pages stored since its last commit (they
    // cannot be trusted); earlier commits are made durable as endGroup does.
    bool endGroupDiscarding(QString *error = nullptr);
    bool grouping() const { return m_clock != nullptr; }
    // Records of the last (or running) group that the database did not hold
    // before; complete once endGroup returned true.
    int groupInserted() const { return m_groupInserted; }

private:
    bool openTransaction(QString *error);
    void rollback();
    // The prepared insert of a page of `rows` records; null (and why) when the database refuses it.
    QSqlQuery *insertStatement(int rows, bool returning, QString *error);
    bool insertKeyed(TerminalSession &session, const std::vector<StoredRecord> &page, bool returning,
                     std::vector<const StoredRecord *> *inserted, int *count, QString *error);
    bool insertUnkeyed(TerminalSession &session, const std::vector<StoredRecord> &page,
                       std::vector<const StoredRecord *> *inserted, int *count, QString *error);
    // SQLite with the unique key: the page straight through the library, one
    // prepared single-row insert stepped per record.
    bool insertNative(TerminalSession &session, std::vector<StoredRecord> &page,
                      std::vector<const StoredRecord *> *inserted, int *count, QString *error);
    PageStoreResult queueOnWriter(TerminalSession &session, const ResponseBuffer &reply, PageStoreResult result);
    // Waits for the writer to store and commit what it holds, and ends it.
    // False (with the operator's sentence) when it failed and no page's result told so yet.
    bool endWriter(QString *error);
    QString sqliteFailure(int resultCode, const QString &message) const;
    void releaseStatements();

    const TDM &m_dm;
    const StatusCache &m_statuses;
    QHash<std::uint64_t, int> m_recStatus;
    StoredRecordHook m_hook;

    const Clock *m_clock = nullptr;  // set while a group runs
    bool m_transactionOpen = false;
    int m_pagesInTransaction = 0;
    int m_groupPageLimit = 0;
    int m_uncommitted = 0;
    qint64 m_transactionStartMs = 0;
    // Prepared inserts by rows per statement and whether they return the rows
    // they stored; kept until the transaction they ran in has ended (PostgreSQL
    // cannot free a statement inside a transaction a failure broke).
    std::map<std::pair<int, bool>, std::unique_ptr<QSqlQuery>> m_inserts;
    std::unique_ptr<QSqlQuery> m_find;
    std::unique_ptr<QSqlQuery> m_insertOne;
    std::unique_ptr<NativeRecordInsert> m_nativeInsert;
    bool m_besideTheWire = true;
    std::unique_ptr<RecordPageWriter> m_writer;
    bool m_writerFailureTold = false;
    int m_groupInserted = 0;
    // The group's commits are synced once, before endGroup returns.
    std::unique_ptr<RelaxedCommits> m_relaxed;
    QString m_serverCommitLevel;  // PostgreSQL: synchronous_commit to go back to; empty when not relaxed
    bool relaxServerCommits();
    bool makeServerCommitsDurable(QString *error);
};

} // namespace velora
