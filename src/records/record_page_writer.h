#pragma once

#include "records/record_store.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velora {

class Clock;
class StatusCache;

// CheckType of each of the 256 statuses a record can carry, as UTF-8 (null
// when CheckType stays empty), filled as statuses are met or all at once.
class CheckTypeTable {
public:
    const QByteArray &of(const StatusCache &statuses, std::uint8_t status);
    void fillAll(const StatusCache &statuses);
    // For a status filled before (by of or fillAll): reads nothing but the table.
    const QByteArray &filled(std::uint8_t status) const { return m_text[status]; }

private:
    std::array<QByteArray, 256> m_text;
    std::array<bool, 256> m_known{};
};

// The one insert of records into an SQLite Checkinout that has the unique key:
// a prepared single-row insert, stepped per record, the library called
// directly. Used on one thread at a time.
class NativeRecordInsert {
public:
    ~NativeRecordInsert();
    // Stores the page; `inserted` (when given) gets the records the database
    // did not hold before, `count` how many. Every status of the page must be
    // filled in `checkTypes`; `keepTimeText` fills each record's timeText. On
    // failure SQLite's result code is in `rc`; nothing is rolled back here.
    bool insert(sqlite3 *db, std::vector<StoredRecord> &page, const QByteArray &sensor, bool newTimeFormat,
                bool keepTimeText, const CheckTypeTable &checkTypes,
                std::vector<const StoredRecord *> *inserted, int *count, int *rc);
    void release();

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Stores a download's pages on a thread of its own while the reader fetches
// the next ones from the terminal (SQLite with the unique key only). The
// writer keeps the group's transaction: BEGIN IMMEDIATE at its first page,
// COMMIT when commitEveryMs have passed since it began (or after pageLimit
// pages), and at finish(). A failure rolls back what was not committed yet,
// and every page after it is let go of; the reader sees it at its next page.
// Only finish() without a failure in its outcome means that every page queued
// is committed.
class RecordPageWriter {
public:
    struct Setup {
        sqlite3 *db = nullptr;
        const Clock *clock = nullptr;
        qint64 commitEveryMs = 0;
        int pageLimit = 0;  // 0: commits by time only
        CheckTypeTable checkTypes;  // filled whole before the writer starts
    };
    // What the writer met.
    struct Outcome {
        bool failed = false;
        int resultCode = 0;     // SQLite's, when failed
        QString message;        // SQLite's words, when failed
        int rolledBack = 0;     // records of earlier, uncommitted pages that the failure rolled back
        int inserted = 0;       // records stored that the database did not hold before
        int uncommitted = 0;    // records stored in the open transaction
    };

    explicit RecordPageWriter(Setup setup);
    // Rolls back what is not committed and lets go of what is queued.
    ~RecordPageWriter();
    RecordPageWriter(const RecordPageWriter &) = delete;
    RecordPageWriter &operator=(const RecordPageWriter &) = delete;

    // Hands a page's record bytes (count × record size, the count byte not
    // included) over; waits only while many pages are queued. False when the
    // writer has failed: the page is not stored.
    bool queue(QByteArray records, int count, const QByteArray &sensor, bool newTimeFormat, int recStatus);
    // Waits until every queued page is stored and committed.
    Outcome commit();
    // Commits what is queued and ends the thread.
    Outcome finish();
    // Ends the thread without the pages not committed yet: they are rolled
    // back (those queued are let go of). Earlier commits stay.
    Outcome discard();
    Outcome outcome() const;

private:
    struct Page {
        QByteArray records;
        int count = 0;
        QByteArray sensor;
        bool newTimeFormat = false;
        int recStatus = 0;
    };
    void run();
    void runQueue();
    bool store(Page &page);
    bool exec(const char *sql);
    void fail(int rc);
    Outcome end(bool discarding);

    static constexpr std::size_t MaxQueuedPages = 64;

    Setup m_setup;
    NativeRecordInsert m_insert;
    std::vector<StoredRecord> m_page;

    mutable std::mutex m_lock;
    std::condition_variable m_work;  // the writer waits on it for pages and requests
    std::condition_variable m_room;  // callers wait on it for room in the queue, a commit, a failure
    std::deque<Page> m_queue;
    bool m_writerIdle = false;     // the writer waits for work
    bool m_callerWaiting = false;  // a caller waits for room
    bool m_busy = false;           // pages taken from the queue are being stored
    bool m_commitAsked = false;
    bool m_stopAsked = false;
    bool m_discardAsked = false;
    std::atomic<bool> m_discarding{false};  // read by the writer between the pages of a batch
    Outcome m_outcome;
    bool m_transactionOpen = false;  // the writer thread's alone
    int m_pagesInTransaction = 0;    // the writer thread's alone
    qint64 m_transactionStartMs = 0; // the writer thread's alone
    std::thread m_thread;
};

} // namespace velora
