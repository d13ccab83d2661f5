/*
 * Stores downloaded attendance pages into the SQLite Checkinout table on a thread of its own, so
 * the reader can keep fetching from the terminal while earlier pages are written. The caller hands
 * raw record bytes to queue(). The writer thread takes everything queued at once, decodes each
 * page and inserts it through one persistent prepared statement. It groups pages in a transaction
 * that it commits by time or page count. All shared state (queue, request flags, outcome) sits
 * under m_lock: m_work wakes the writer, and m_room wakes callers waiting for room, a commit or a
 * failure. The first failure sticks, and every later queue() returns false; finish() or discard()
 * (the destructor) must end the thread.
 */
#include "records/record_page_writer.h"

#include "common/clock.h"
#include "records/record_time.h"

#include <charconv>

#include <sqlite3.h>

namespace velora {

// Looks a status up at most once, and m_known marks it as looked up. A null QByteArray is kept
// when the status has no CheckType, so the insert binds NULL for it rather than an empty text.
const QByteArray &CheckTypeTable::of(const StatusCache &statuses, std::uint8_t status)
{
    if (!m_known[status]) {
        const QVariant checkType = CheckTypeForStatus(statuses, status);
        m_text[status] = checkType.isNull() ? QByteArray() : checkType.toString().toUtf8();
        m_known[status] = true;
    }
    return m_text[status];
}

// Filling all 256 entries lets the writer thread use filled() alone, without touching the
// StatusCache.
void CheckTypeTable::fillAll(const StatusCache &statuses)
{
    for (int status = 0; status < 256; ++status)
        of(statuses, static_cast<std::uint8_t>(status));
}

NativeRecordInsert::~NativeRecordInsert()
{
    release();
}

// sqlite3_finalize accepts a null statement, so release() can run twice (from runQueue and the
// destructor). The next insert() then prepares the statement again.
void NativeRecordInsert::release()
{
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

// The statement is prepared on the first call and kept across pages. ON CONFLICT DO NOTHING makes
// a record already held step to SQLITE_DONE with no change, instead of failing on the unique key.
bool NativeRecordInsert::insert(sqlite3 *db, std::vector<StoredRecord> &page, const QByteArray &sensor,
                                bool newTimeFormat, bool keepTimeText, const CheckTypeTable &checkTypes,
                                std::vector<const StoredRecord *> *inserted, int *count, int *rc)
{
    if (!m_statement) {
        *rc = sqlite3_prepare_v3(db,
                                 "Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                 "values(?,?,?,?,?,?) ON CONFLICT DO NOTHING",
                                 -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
        if (*rc != SQLITE_OK)
            return false;
    }
    sqlite3_stmt *statement = m_statement;
    *count = 0;
    for (StoredRecord &s : page) {
        char userid[24];
        // 24 bytes hold the decimal digits and sign of any 64-bit integer; the text is bound by
        // its length, with no terminator.
        const auto idEnd = std::to_chars(userid, userid + sizeof userid, s.record.personId).ptr;
        char time[RecordTimeTextLength];
        RecordTimeChars(s.record.timeSeconds, newTimeFormat, time);
        // The kept text is the very same text written to Checktime.
        if (keepTimeText)
            s.timeText = QString::fromLatin1(time, RecordTimeTextLength);
        // filled() does no lookup, so a status never passed to of() or fillAll() binds as NULL.
        const QByteArray &checkType = checkTypes.filled(static_cast<std::uint8_t>(s.status));
        sqlite3_bind_text(statement, 1, userid, static_cast<int>(idEnd - userid), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, time, RecordTimeTextLength, SQLITE_STATIC);
        if (checkType.isNull())
            sqlite3_bind_null(statement, 3);
        else
            sqlite3_bind_text(statement, 3, checkType.constData(), static_cast<int>(checkType.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 4, sensor.constData(), static_cast<int>(sensor.size()), SQLITE_STATIC);
        sqlite3_bind_int(statement, 5, static_cast<int>(s.record.workCode));
        sqlite3_bind_int(statement, 6, static_cast<int>(s.record.attFlag));
        *rc = sqlite3_step(statement);
        // Resetting lets the statement be reused. Rows this call already inserted stay in the
        // caller's transaction, and the caller rolls them back.
        if (*rc != SQLITE_DONE) {
            sqlite3_reset(statement);
            return false;
        }
        // A record stored before (or twice in this page) changes nothing.
        if (sqlite3_changes(db) > 0) {
            ++*count;
            if (inserted)
                inserted->push_back(&s);
        }
        // Reset after each row so the next record's step starts afresh; the bindings are replaced
        // on the next pass.
        sqlite3_reset(statement);
    }
    *rc = SQLITE_OK;
    return true;
}

// The thread starts last, after m_setup and the other members exist, and run() uses them from then
// on.
RecordPageWriter::RecordPageWriter(Setup setup) : m_setup(std::move(setup))
{
    m_thread = std::thread([this] { run(); });
}

// A writer that was already finished has no joinable thread, so this call only returns the
// outcome.
RecordPageWriter::~RecordPageWriter()
{
    discard();
}

// At 64 queued pages the caller waits until the writer swaps the whole queue out, or until the
// writer fails. A page refused after a failure, finish() or discard() is simply dropped.
bool RecordPageWriter::queue(QByteArray records, int count, const QByteArray &sensor, bool newTimeFormat,
                             int recStatus)
{
    std::unique_lock lock(m_lock);
    if (m_queue.size() >= MaxQueuedPages && !m_outcome.failed) {
        // Woken only once the writer took the queue: no hand-over per page.
        m_callerWaiting = true;
        m_room.wait(lock, [this] { return m_queue.size() < MaxQueuedPages || m_outcome.failed; });
        m_callerWaiting = false;
    }
    if (m_outcome.failed || m_stopAsked || m_discardAsked)
        return false;
    m_queue.push_back(Page{std::move(records), count, sensor, newTimeFormat, recStatus});
    // The writer is notified only when it is idle. While busy, it finds the page on its next pass,
    // because it checks the queue before it waits again.
    const bool wake = m_writerIdle;
    lock.unlock();
    if (wake)
        m_work.notify_one();
    return true;
}

// After finish() or discard() was asked, this returns at once. Otherwise the writer clears
// m_commitAsked only once the queue is empty and no batch is being stored, and it does so even
// after a failure, so this wait always ends.
RecordPageWriter::Outcome RecordPageWriter::commit()
{
    std::unique_lock lock(m_lock);
    if (m_stopAsked || m_discardAsked)
        return m_outcome;
    m_commitAsked = true;
    m_work.notify_one();
    m_room.wait(lock, [this] { return m_queue.empty() && !m_busy && !m_commitAsked; });
    return m_outcome;
}

RecordPageWriter::Outcome RecordPageWriter::finish()
{
    return end(false);
}

RecordPageWriter::Outcome RecordPageWriter::discard()
{
    return end(true);
}

// The atomic lets the writer leave a batch between pages without taking the lock. The outcome is
// read after join(), once the thread can no longer change it.
RecordPageWriter::Outcome RecordPageWriter::end(bool discarding)
{
    {
        std::lock_guard lock(m_lock);
        (discarding ? m_discardAsked : m_stopAsked) = true;
    }
    if (discarding)
        m_discarding.store(true, std::memory_order_relaxed);
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    return outcome();
}

RecordPageWriter::Outcome RecordPageWriter::outcome() const
{
    std::lock_guard lock(m_lock);
    return m_outcome;
}

namespace {

// The page cache a writer's connection keeps while it stores (KiB). A page
// touches an index leaf per person; with the library's default of 2 MiB a
// station of a few thousand persons reads most of them back from the file for
// every record. The connection gets its own size back when the writer ends.
constexpr int WriterCacheKiB = 32 * 1024;

int cacheSize(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

// A negative value sets the size in KiB, as the writer uses it; a failure is ignored.
void setCacheSize(sqlite3 *db, int size)
{
    const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(size);
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

// A positive size counts pages, a negative one KiB.
bool smallerThanWriterCache(sqlite3 *db, int size)
{
    // Worked numbers: -2000 gives 2000 KiB, which is smaller, so the cache grows. 2000 pages of
    // 4096 bytes give 8000 KiB, also smaller. A failed page_size read falls back to 4096, and a
    // read of 0 counts as smaller.
    if (size < 0)
        return -static_cast<qint64>(size) < WriterCacheKiB;
    int pageSize = 4096;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        pageSize = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return static_cast<qint64>(size) * pageSize / 1024 < WriterCacheKiB;
}

} // namespace

// The cache is changed on the writer's own thread, on the same connection it stores with, and set
// back after the queue loop ends.
void RecordPageWriter::run()
{
    const int cacheBefore = cacheSize(m_setup.db);
    const bool grow = smallerThanWriterCache(m_setup.db, cacheBefore);
    if (grow)
        setCacheSize(m_setup.db, -WriterCacheKiB);
    runQueue();
    if (grow)
        setCacheSize(m_setup.db, cacheBefore);
}

void RecordPageWriter::runQueue()
{
    std::unique_lock lock(m_lock);
    std::deque<Page> batch;
    for (;;) {
        // The writer waits only when it has nothing to do. A request that arrived while it was
        // storing is handled without waiting.
        if (m_queue.empty() && !m_commitAsked && !m_stopAsked && !m_discardAsked) {
            m_writerIdle = true;
            m_work.wait(lock, [this] { return !m_queue.empty() || m_commitAsked || m_stopAsked || m_discardAsked; });
            m_writerIdle = false;
        }
        // Discard is checked before the queue, so queued pages are never stored once it is asked.
        // The rollback runs outside the lock so that callers are not held by it.
        if (m_discardAsked) {
            m_queue.clear();
            lock.unlock();
            if (m_transactionOpen)
                exec("ROLLBACK");
            m_transactionOpen = false;
            lock.lock();
            m_outcome.uncommitted = 0;
            break;
        }
        if (!m_queue.empty()) {
            // Every page queued so far at once: the caller is woken once per batch, not per page.
            batch.swap(m_queue);
            // Once a failure is seen, the rest of the batch is skipped; fail() has already rolled
            // back the transaction.
            bool failed = m_outcome.failed;
            m_busy = true;
            const bool wakeCaller = m_callerWaiting;
            lock.unlock();
            if (wakeCaller)
                m_room.notify_all();
            for (Page &page : batch) {
                // Pages not stored yet when the caller lets go of the group are not stored at all.
                if (failed || m_discarding.load(std::memory_order_relaxed))
                    break;
                failed = !store(page);
            }
            batch.clear();
            lock.lock();
            m_busy = false;
            // A caller blocked in queue() is woken so that it sees the failure and returns false.
            if (m_outcome.failed)
                m_room.notify_all();
            // Commit and stop are handled only once the queue is empty, so finish() stores every
            // page queued before it.
            continue;
        }
        // Nothing queued: a commit or the end was asked for.
        const bool failed = m_outcome.failed;
        lock.unlock();
        // When COMMIT itself fails, exec() goes through fail(), which rolls back and records the
        // failure.
        if (m_transactionOpen && !failed && exec("COMMIT")) {
            m_transactionOpen = false;
            m_pagesInTransaction = 0;
        }
        lock.lock();
        if (!m_outcome.failed)
            m_outcome.uncommitted = 0;
        // Clearing the flag and notifying releases commit(). When stop was asked, the loop ends
        // after this last commit.
        m_commitAsked = false;
        m_room.notify_all();
        if (m_stopAsked)
            break;
    }
    // The prepared statement is finalized on the writer thread before that thread ends.
    m_insert.release();
    lock.unlock();
    m_room.notify_all();
}

bool RecordPageWriter::store(Page &page)
{
    // m_page is reused from page to page. Record i starts i × AttendanceRecord::Size bytes into
    // the page, and the page's status override is applied to it.
    m_page.resize(static_cast<std::size_t>(page.count));
    for (int i = 0; i < page.count; ++i) {
        StoredRecord &s = m_page[static_cast<std::size_t>(i)];
        s.record = AttendanceRecord::decode(reinterpret_cast<const std::uint8_t *>(page.records.constData()) +
                                            i * AttendanceRecord::Size);
        s.status = StatusAfterOverride(page.recStatus, s.record.status);
    }
    if (!m_transactionOpen) {
        // Taking the write lock at the start lets the writer wait its turn
        // (busy time-out) behind another download instead of failing.
        if (!exec("BEGIN IMMEDIATE"))
            return false;
        m_transactionOpen = true;
        m_pagesInTransaction = 0;
        m_transactionStartMs = m_setup.clock->monotonicMs();
    }
    int count = 0;
    int rc = 0;
    // The writer needs neither the time text nor the list of inserted records.
    if (!m_insert.insert(m_setup.db, m_page, page.sensor, page.newTimeFormat, false, m_setup.checkTypes, nullptr, &count, &rc)) {
        // fail() rolls back the whole open transaction, including the earlier pages it holds.
        fail(rc);
        return false;
    }
    ++m_pagesInTransaction;
    {
        std::lock_guard lock(m_lock);
        m_outcome.inserted += count;
        m_outcome.uncommitted += count;
    }
    // With pageLimit 10 and commitEveryMs 2000, the commit comes after the tenth page, or after
    // the first page stored 2000 ms or more after BEGIN. A pageLimit of 0 leaves only the time
    // test.
    const bool due = (m_setup.pageLimit > 0 && m_pagesInTransaction >= m_setup.pageLimit) ||
                     m_setup.clock->monotonicMs() - m_transactionStartMs >= m_setup.commitEveryMs;
    if (due) {
        if (!exec("COMMIT"))
            return false;
        m_transactionOpen = false;
        m_pagesInTransaction = 0;
        std::lock_guard lock(m_lock);
        m_outcome.uncommitted = 0;
    }
    return true;
}

// Every failing statement goes through fail(), so the outcome records the first one.
bool RecordPageWriter::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_setup.db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    fail(rc);
    return false;
}

// The message is read before ROLLBACK, which would replace it. Later failures still roll back but
// leave the first recorded outcome untouched.
void RecordPageWriter::fail(int rc)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_setup.db));
    // What the transaction held goes with it; those records are still new on the terminal.
    if (m_transactionOpen)
        sqlite3_exec(m_setup.db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_transactionOpen = false;
    m_pagesInTransaction = 0;
    std::lock_guard lock(m_lock);
    if (m_outcome.failed)
        return;
    m_outcome.failed = true;
    m_outcome.resultCode = rc;
    m_outcome.message = message;
    m_outcome.rolledBack = m_outcome.uncommitted;
    m_outcome.uncommitted = 0;
}

} // namespace velora
