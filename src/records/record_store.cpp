/*
 * Stores pages of attendance records read from terminals into the Checkinout table.
 * StoreRecordPage decodes a reply and either queues it on a RecordPageWriter or inserts it here by
 * one of three paths: the native SQLite insert, one multi-row statement with ON CONFLICT DO
 * NOTHING, or a count-then-insert per record for a table without the unique key. Between
 * beginGroup and endGroup (or endGroupDiscarding), pages collect in one open transaction,
 * committed when a page limit, GroupCommitMs or monitoring calls for it, while commits are made
 * non-durable (RelaxedCommits on SQLite, synchronous_commit off on other engines) and made durable
 * again at the end. Prepared statements are cached across pages and released when a group ends,
 * after a rollback, and after each page outside a group.
 */
#include "records/record_store.h"

#include "common/clock.h"
#include "session/terminal_session.h"
#include "records/record_commands.h"
#include "records/record_page_writer.h"
#include "records/record_time.h"
#include "store/db/db_values.h"
#include "store/db/sqlite_native.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QStringList>

#include <array>
#include <charconv>
#include <vector>

#include <sqlite3.h>

namespace velora {

namespace {

// Used only by insertUnkeyed, one record per execution, and only after FindRecordSql found no row
// with the same Userid and CheckTime.
const QString InsertUnkeyedRecordSql = QStringLiteral(
    "Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
    "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag)");
// insertUnkeyed skips a record when this count is above zero.
const QString FindRecordSql = QStringLiteral("Select count(*) from Checkinout where Userid=:Userid and CheckTime=:CheckTime");

// Longest decimal text a status may be stored as when the status cache has no entry for it.
constexpr int LongestCheckType = 2;

} // namespace

// The CheckType value of a status: the cache's StatusChar, else the number's own text when it is
// at most LongestCheckType characters, else a null string so the column gets NULL. Example: 7
// gives "7", 42 gives "42", -5 gives "-5", and 123 gives null.
QVariant CheckTypeForStatus(const StatusCache &statuses, int status)
{
    if (const StatusEntry *entry = statuses.find(status))
        return entry->StatusChar;
    const QString number = QString::number(status);
    if (number.size() <= LongestCheckType)
        return number;
    return QVariant(QMetaType::fromType<QString>());
}

// recStatus 1 forces every record's status to 0 and 2 forces it to 1; any other value, including
// the -1 of a terminal without a row, keeps the recorded status. Example: recStatus 2 with status
// 4 gives 1.
int StatusAfterOverride(int recStatus, int status)
{
    if (recStatus == 1)
        return 0;
    if (recStatus == 2)
        return 1;
    return status;
}

RecordStore::RecordStore(const TDM &dm, const StatusCache &statuses) : m_dm(dm), m_statuses(statuses)
{
    reloadTerminalStatus();
}

bool RecordStore::reloadTerminalStatus()
{
    // Cleared first, so after a failed query every terminal reads -1 from recStatusOf.
    m_recStatus.clear();
    QSqlQuery q = m_dm.QryRecStatus();
    if (!q.isActive())
        return false;
    while (q.next()) {
        bool ok = false;
        // Column 0 is the terminal id as text; an id that is not a number is skipped, the first
        // row for an id wins, and a null column 2 counts as 0.
        const std::uint64_t id = q.value(0).toString().trimmed().toULongLong(&ok);
        if (ok && !m_recStatus.contains(id))
            m_recStatus.insert(id, q.value(2).isNull() ? 0 : q.value(2).toInt());
    }
    return true;
}

int RecordStore::recStatusOf(std::uint64_t terminalId) const
{
    return m_recStatus.value(terminalId, -1);
}

RecordStore::~RecordStore()
{
    // The writer goes first, then any open transaction is rolled back and the statements released;
    // the null error restores the server's commit level without forcing a durable commit.
    m_writer.reset();
    if (m_transactionOpen)
        rollback();
    releaseStatements();
    m_relaxed.reset();
    makeServerCommitsDurable(nullptr);
}

void RecordStore::releaseStatements()
{
    m_inserts.clear();
    m_find.reset();
    m_insertOne.reset();
    if (m_nativeInsert)
        m_nativeInsert->release();
}


// Returns true at once when a transaction is already open; otherwise resets the page and
// uncommitted counts and records the start time that StoreRecordPage compares with GroupCommitMs
// (0 when there is no clock).
bool RecordStore::openTransaction(QString *error)
{
    if (m_transactionOpen)
        return true;
    QSqlDatabase db = m_dm.database();
    if (m_dm.engine() == SqlEngine::Sqlite) {
        // Several downloads may write at once, each on its connection: taking
        // the write lock at the start lets a writer wait its turn (busy time-out)
        // instead of failing when another one committed meanwhile.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            if (error)
                *error = m_dm.explain(begin.lastError());
            return false;
        }
    } else if (!db.transaction()) {
        if (error)
            *error = m_dm.explain(db.lastError());
        return false;
    }
    m_transactionOpen = true;
    m_pagesInTransaction = 0;
    m_uncommitted = 0;
    m_transactionStartMs = m_clock ? m_clock->monotonicMs() : 0;
    return true;
}

void RecordStore::rollback()
{
    // The ROLLBACK's result is not checked: the flags and counts are reset either way.
    QSqlQuery(m_dm.database()).exec(QStringLiteral("ROLLBACK"));
    m_transactionOpen = false;
    m_pagesInTransaction = 0;
    m_uncommitted = 0;
    // A statement that failed inside the transaction can be let go of only now.
    releaseStatements();
}

// A group that starts inside an open transaction keeps the current commit settings; otherwise
// SQLite relaxes its own connection and other engines go through relaxServerCommits.
void RecordStore::beginGroup(const Clock &clock)
{
    m_clock = &clock;
    m_groupInserted = 0;
    m_writerFailureTold = false;
    if (m_transactionOpen)
        return;
    if (m_dm.engine() == SqlEngine::Sqlite) {
        m_relaxed = std::make_unique<RelaxedCommits>();
        m_relaxed->relax(SqliteHandle(m_dm.database()));
    } else {
        relaxServerCommits();
    }
}

// Turns synchronous_commit off for the session and remembers the earlier level only when this call
// changed it; when the level is already off or a query fails nothing is remembered, so
// makeServerCommitsDurable has nothing to undo.
bool RecordStore::relaxServerCommits()
{
    QSqlQuery level = m_dm.run(QStringLiteral("SHOW synchronous_commit"));
    if (!level.next())
        return false;
    const QString current = level.value(0).toString();
    // Ends the result before the next statement runs on the same connection.
    level.finish();
    if (current == QLatin1String("off"))
        return false;
    if (!m_dm.run(QStringLiteral("SELECT set_config('synchronous_commit', 'off', false)")).isActive())
        return false;
    m_serverCommitLevel = current;
    return true;
}

bool RecordStore::makeServerCommitsDurable(QString *error)
{
    // The level is cleared before the durable commit, so a second call returns true at once; the
    // restoring statement's own result is not checked.
    if (m_serverCommitLevel.isEmpty())
        return true;
    m_dm.run(QStringLiteral("SELECT set_config('synchronous_commit', :level, false)"), {m_serverCommitLevel});
    m_serverCommitLevel.clear();
    if (!error)
        return true;
    // A transaction with an id of its own writes a commit record and waits
    // until the log is on disk up to it, which takes every earlier commit along.
    QSqlDatabase db = m_dm.database();
    if (!db.transaction()) {
        *error = m_dm.explain(db.lastError());
        return false;
    }
    QSqlQuery id = m_dm.run(QStringLiteral("SELECT txid_current()"));
    if (!id.isActive()) {
        *error = m_dm.explain(id.lastError());
        db.rollback();
        return false;
    }
    id.finish();
    if (!db.commit()) {
        *error = m_dm.explain(db.lastError());
        return false;
    }
    return true;
}

bool RecordStore::commitGroup(QString *error)
{
    // A writer failure is reported only once per group: m_writerFailureTold stops later calls from
    // returning false for it again.
    if (m_writer) {
        const RecordPageWriter::Outcome outcome = m_writer->commit();
        if (outcome.failed && !m_writerFailureTold) {
            m_writerFailureTold = true;
            if (error)
                *error = sqliteFailure(outcome.resultCode, outcome.message);
            return false;
        }
    }
    if (!m_transactionOpen)
        return true;
    // Every cached statement is finished so none still holds a result when COMMIT runs.
    for (auto &statement : m_inserts)
        statement.second->finish();
    if (m_find)
        m_find->finish();
    if (m_insertOne)
        m_insertOne->finish();
    QSqlQuery commit(m_dm.database());
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        if (error)
            *error = m_dm.explain(commit.lastError());
        // A failed COMMIT leaves the transaction rolled back and its statements released.
        rollback();
        return false;
    }
    m_transactionOpen = false;
    m_pagesInTransaction = 0;
    m_uncommitted = 0;
    return true;
}

bool RecordStore::endGroup(QString *error)
{
    bool committed = endWriter(error);
    // The error text keeps the first failure: commitGroup gets the pointer only when the writer
    // ended well, but still commits either way.
    committed = commitGroup(committed ? error : nullptr) && committed;
    m_clock = nullptr;
    releaseStatements();
    if (m_relaxed) {
        QString why;
        int code = 0;
        // Durability is forced only when everything committed; the relaxed state is dropped in
        // every case.
        if (committed && !m_relaxed->makeDurable(&code, &why)) {
            committed = false;
            if (error)
                *error = m_dm.explain(QSqlError(QString(), why, QSqlError::TransactionError, QString::number(code)));
        }
        m_relaxed.reset();
    }
    if (!m_serverCommitLevel.isEmpty()) {
        QString why;
        // After a failure nothing depends on the earlier commits: the level only goes back.
        if (!makeServerCommitsDurable(committed ? &why : nullptr)) {
            committed = false;
            if (error)
                *error = why;
        }
    }
    return committed;
}

// The writer's queued pages are dropped and the open transaction rolled back first, so endGroup
// has nothing to commit and only restores durability.
bool RecordStore::endGroupDiscarding(QString *error)
{
    if (m_writer) {
        m_writer->discard();
        m_writer.reset();
    }
    if (m_transactionOpen)
        rollback();
    return endGroup(error);
}

bool RecordStore::endWriter(QString *error)
{
    if (!m_writer)
        return true;
    // finish drains the writer; the rows it did insert count toward the group even when it failed.
    const RecordPageWriter::Outcome outcome = m_writer->finish();
    m_writer.reset();
    m_groupInserted += outcome.inserted;
    if (!outcome.failed || m_writerFailureTold)
        return true;
    m_writerFailureTold = true;
    if (error)
        *error = sqliteFailure(outcome.resultCode, outcome.message);
    return false;
}

QString RecordStore::sqliteFailure(int resultCode, const QString &message) const
{
    return m_dm.explain(QSqlError(QString(), message, QSqlError::StatementError, QString::number(resultCode)));
}

PageStoreResult RecordStore::queueOnWriter(TerminalSession &session, const ResponseBuffer &reply, PageStoreResult result)
{
    if (!m_writer) {
        // Created on first use with the group's clock, commit interval and page limit, and a
        // CheckType table filled from every status.
        RecordPageWriter::Setup setup;
        setup.db = SqliteHandle(m_dm.database());
        setup.clock = m_clock;
        setup.commitEveryMs = GroupCommitMs;
        setup.pageLimit = m_groupPageLimit;
        setup.checkTypes.fillAll(m_statuses);
        m_writer = std::make_unique<RecordPageWriter>(std::move(setup));
    }
    // The records follow the reply's first byte: for 25 records, 25 * AttendanceRecord::Size bytes
    // copied from offset 1.
    QByteArray records(reinterpret_cast<const char *>(reply.data()) + 1, result.records * AttendanceRecord::Size);
    if (!m_writer->queue(std::move(records), result.records, session.current.numberText.toUtf8(),
                         session.current.newTimeFormat, recStatusOf(session.current.terminalId))) {
        const RecordPageWriter::Outcome outcome = m_writer->outcome();
        result.error = sqliteFailure(outcome.resultCode, outcome.message);
        result.rolledBack = outcome.rolledBack;
        // Marked as told so endWriter and commitGroup do not report the same failure again.
        m_writerFailureTold = true;
        return result;
    }
    // ok here means queued on the writer; inserted is not set.
    result.ok = true;
    return result;
}

QSqlQuery *RecordStore::insertStatement(int rows, bool returning, QString *error)
{
    // One statement per page size and RETURNING choice: a page of 25 gives 25 groups of six
    // placeholders, 150 in all.
    std::unique_ptr<QSqlQuery> &statement = m_inserts[{rows, returning}];
    if (statement)
        return statement.get();
    statement = std::make_unique<QSqlQuery>(m_dm.database());
    // A page goes in as one statement: on PostgreSQL one round trip instead of
    // 25. A record stored before is no failure: the unique key refuses it and
    // the statement goes on, which keeps the transaction alive on every engine.
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << QStringLiteral("(?,?,?,?,?,?)");
    QString sql = QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) values")
        + values.join(QLatin1Char(',')) + QStringLiteral(" ON CONFLICT DO NOTHING");
    if (returning)
        sql += QStringLiteral(" RETURNING Userid, CheckTime");
    if (!statement->prepare(sql)) {
        *error = m_dm.explain(statement->lastError());
        // Kept until the transaction ends, then let go of; the next page prepares again.
        return nullptr;
    }
    return statement.get();
}

namespace {

// Built from a RETURNING row, to be matched with the page's personId, a space and timeText.
QString recordKey(const QString &userid, const QVariant &checkTime)
{
    return userid + QLatin1Char(' ') + dateTimeParam(dateTimeFromDb(checkTime)).toString();
}

} // namespace

bool RecordStore::insertKeyed(TerminalSession &session, const std::vector<StoredRecord> &page, bool returning,
                              std::vector<const StoredRecord *> *inserted, int *count, QString *error)
{
    QSqlQuery *statement = insertStatement(static_cast<int>(page.size()), returning, error);
    if (!statement)
        return false;
    QSqlQuery &insert = *statement;
    // Six values per record, in the order of the statement's columns.
    for (const StoredRecord &s : page) {
        insert.addBindValue(QString::number(s.record.personId));
        insert.addBindValue(s.timeText);
        insert.addBindValue(CheckTypeForStatus(m_statuses, s.status));
        insert.addBindValue(session.current.numberText);
        insert.addBindValue(static_cast<int>(s.record.workCode));
        insert.addBindValue(static_cast<int>(s.record.attFlag));
    }
    if (!insert.exec()) {
        *error = m_dm.explain(insert.lastError());
        return false;
    }
    if (!returning) {
        // Only the count matters here; the rows themselves are not asked for.
        *count = insert.numRowsAffected();
        return true;
    }
    QSet<QString> fresh;
    while (insert.next())
        fresh.insert(recordKey(insert.value(0).toString(), insert.value(1)));
    if (insert.lastError().isValid()) {
        *error = m_dm.explain(insert.lastError());
        return false;
    }
    // A page record is reported as inserted only when the database returned its key.
    for (const StoredRecord &s : page) {
        // A page holding the same record twice stores and announces it once.
        if (fresh.remove(QString::number(s.record.personId) + QLatin1Char(' ') + s.timeText))
            inserted->push_back(&s);
    }
    *count = static_cast<int>(inserted->size());
    return true;
}

bool RecordStore::insertUnkeyed(TerminalSession &session, const std::vector<StoredRecord> &page,
                                std::vector<const StoredRecord *> *inserted, int *count, QString *error)
{
    // A table an older station made without the unique key (its rows stored
    // twice keep it out) is asked first, so a record is still stored only once.
    if (!m_find) {
        m_find = std::make_unique<QSqlQuery>(m_dm.database());
        if (!m_find->prepare(FindRecordSql)) {
            *error = m_dm.explain(m_find->lastError());
            return false;
        }
    }
    if (!m_insertOne) {
        m_insertOne = std::make_unique<QSqlQuery>(m_dm.database());
        if (!m_insertOne->prepare(InsertUnkeyedRecordSql)) {
            *error = m_dm.explain(m_insertOne->lastError());
            return false;
        }
    }
    QSqlQuery &insert = *m_insertOne;
    // Each record is counted, then inserted if absent; a record repeated in the page finds the
    // first copy, already inserted in the same transaction, and is skipped.
    for (const StoredRecord &s : page) {
        m_find->addBindValue(QString::number(s.record.personId));
        m_find->addBindValue(s.timeText);
        if (!m_find->exec() || !m_find->next()) {
            *error = m_dm.explain(m_find->lastError());
            return false;
        }
        const bool storedBefore = m_find->value(0).toInt() > 0;
        // Finished after reading, so the same prepared statement can run for the next record.
        m_find->finish();
        if (storedBefore)
            continue;
        insert.addBindValue(QString::number(s.record.personId));
        insert.addBindValue(s.timeText);
        insert.addBindValue(CheckTypeForStatus(m_statuses, s.status));
        insert.addBindValue(session.current.numberText);
        insert.addBindValue(static_cast<int>(s.record.workCode));
        insert.addBindValue(static_cast<int>(s.record.attFlag));
        if (!insert.exec()) {
            *error = m_dm.explain(insert.lastError());
            return false;
        }
        if (insert.numRowsAffected() > 0)
            inserted->push_back(&s);
    }
    *count = static_cast<int>(inserted->size());
    return true;
}

bool RecordStore::insertNative(TerminalSession &session, std::vector<StoredRecord> &page,
                               std::vector<const StoredRecord *> *inserted, int *count, QString *error)
{
    if (!m_nativeInsert)
        m_nativeInsert = std::make_unique<NativeRecordInsert>();
    // CheckType of each status, looked up once a page.
    CheckTypeTable checkTypes;
    for (const StoredRecord &s : page)
        checkTypes.of(m_statuses, static_cast<std::uint8_t>(s.status));
    int rc = 0;
    // The inserted list is asked for only when monitoring with a hook, matching the announce case
    // in StoreRecordPage.
    if (m_nativeInsert->insert(SqliteHandle(m_dm.database()), page, session.current.numberText.toUtf8(),
                               session.current.newTimeFormat, m_hook && session.monitoring, checkTypes, inserted,
                               count, &rc))
        return true;
    *error = sqliteFailure(rc, QString::fromUtf8(sqlite3_errmsg(SqliteHandle(m_dm.database()))));
    return false;
}

PageStoreResult RecordStore::StoreRecordPage(TerminalSession &session, const ResponseBuffer &reply, int asked)
{
    PageStoreResult result;
    result.records = PageRecordCount(reply);
    // An empty page succeeds without opening a transaction.
    if (result.records == 0) {
        result.ok = true;
        return result;
    }

    // The native path needs SQLite, the unique record key and a live connection handle.
    const bool native = m_dm.engine() == SqlEngine::Sqlite && m_dm.hasRecordKey() && SqliteHandle(m_dm.database());
    const bool announce = session.monitoring && m_hook;
    // The writer shares the connection with this thread, which the library allows only when built thread-safe.
    if (native && grouping() && !announce && m_besideTheWire && !m_transactionOpen && sqlite3_threadsafe() != 0)
        return queueOnWriter(session, reply, result);
    // A page stored here comes after what the writer holds.
    if (m_writer && !endWriter(&result.error))
        return result;
    const int recStatus = recStatusOf(session.current.terminalId);
    std::vector<StoredRecord> page(static_cast<size_t>(result.records));
    // Record i starts at byte 1 + i * AttendanceRecord::Size; the native insert does not need
    // timeText.
    for (int i = 0; i < result.records; ++i) {
        StoredRecord &s = page[static_cast<size_t>(i)];
        s.record = AttendanceRecord::decode(reply.data() + 1 + i * AttendanceRecord::Size);
        if (!native)
            s.timeText = RecordTimeText(s.record.timeSeconds, session.current.newTimeFormat);
        s.status = StatusAfterOverride(recStatus, s.record.status);
    }

    if (!openTransaction(&result.error))
        return result;
    // Times for the hook are worked out only when records will be announced.
    if (announce)
        for (StoredRecord &s : page)
            s.time = RecordTime(s.record.timeSeconds, session.current.newTimeFormat);
    std::vector<const StoredRecord *> inserted;
    int count = 0;
    // Native first; otherwise the keyed multi-row insert, asking for RETURNING only when
    // announcing, and the per-record path for a table without the key.
    const bool stored = native                ? insertNative(session, page, &inserted, &count, &result.error)
        : m_dm.hasRecordKey() ? insertKeyed(session, page, announce, &inserted, &count, &result.error)
                              : insertUnkeyed(session, page, &inserted, &count, &result.error);
    if (!stored) {
        // The records of earlier pages in this transaction are lost by the rollback; this page's
        // count was never added.
        result.rolledBack = m_uncommitted;
        rollback();
        return result;
    }
    ++m_pagesInTransaction;
    m_uncommitted += count;
    m_groupInserted += count;
    // Monitoring shows a record only once it is committed; outside a group
    // every page is committed on its own.
    const bool due = !grouping() || announce || (m_groupPageLimit > 0 && m_pagesInTransaction >= m_groupPageLimit)
        || m_clock->monotonicMs() - m_transactionStartMs >= GroupCommitMs;
    if (due) {
        // The earlier pages of this transaction: commitGroup has already rolled them back when it
        // fails, so they are reported as lost.
        const int before = m_uncommitted - count;
        if (!commitGroup(&result.error)) {
            result.rolledBack = before;
            return result;
        }
        if (!grouping())
            releaseStatements();
    }
    result.ok = true;
    result.inserted = count;
    if (announce) {
        // Called after the commit, once per newly stored record, with the asked value passed
        // through.
        for (const StoredRecord *s : inserted)
            m_hook(*s, asked);
    }
    return result;
}

} // namespace velora
