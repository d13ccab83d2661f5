#include "records/record_store.h"

#include "session/terminal_session.h"
#include "records/record_commands.h"
#include "records/record_time.h"
#include "store/db/db_values.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace velora {

namespace {

// A record stored before is no failure: the unique key refuses it and the
// statement goes on, which keeps the page's transaction alive on every engine.
const QString InsertRecordSql = QStringLiteral(
    "Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
    "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag) ON CONFLICT DO NOTHING");
// A table an older station made without the unique key (its rows stored twice
// keep it out) is asked first, so a record is still stored only once.
const QString InsertUnkeyedRecordSql = QStringLiteral(
    "Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
    "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag)");
const QString FindRecordSql = QStringLiteral("Select count(*) from Checkinout where Userid=:Userid and CheckTime=:CheckTime");

constexpr int LongestCheckType = 2;

} // namespace

QVariant CheckTypeForStatus(const StatusCache &statuses, int status)
{
    if (const StatusEntry *entry = statuses.find(status))
        return entry->StatusChar;
    const QString number = QString::number(status);
    if (number.size() <= LongestCheckType)
        return number;
    return QVariant(QMetaType::fromType<QString>());
}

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
    m_recStatus.clear();
    QSqlQuery q = m_dm.QryRecStatus();
    if (!q.isActive())
        return false;
    while (q.next()) {
        bool ok = false;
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

PageStoreResult RecordStore::StoreRecordPage(TerminalSession &session, const ResponseBuffer &reply, int asked)
{
    PageStoreResult result;
    result.records = PageRecordCount(reply);
    if (result.records == 0) {
        result.ok = true;
        return result;
    }

    const int recStatus = recStatusOf(session.current.terminalId);
    std::vector<StoredRecord> page(static_cast<size_t>(result.records));
    for (int i = 0; i < result.records; ++i) {
        StoredRecord &s = page[static_cast<size_t>(i)];
        s.record = AttendanceRecord::decode(reply.data() + 1 + i * AttendanceRecord::Size);
        s.time = RecordTime(s.record.timeSeconds, session.current.newTimeFormat);
        s.status = StatusAfterOverride(recStatus, s.record.status);
    }

    QSqlDatabase db = m_dm.database();
    if (!db.transaction()) {
        result.error = m_dm.explain(db.lastError());
        return result;
    }
    std::vector<const StoredRecord *> inserted;
    // Kept until the transaction ends: PostgreSQL cannot free a failed statement
    // inside the transaction it broke.
    QSqlQuery insert(db);
    QSqlQuery find(db);
    const bool keyed = m_dm.hasRecordKey();
    bool failed = !insert.prepare(keyed ? InsertRecordSql : InsertUnkeyedRecordSql) || (!keyed && !find.prepare(FindRecordSql));
    for (size_t i = 0; !failed && i < page.size(); ++i) {
        const StoredRecord &s = page[i];
        if (!keyed) {
            find.addBindValue(QString::number(s.record.personId));
            find.addBindValue(dateTimeParam(s.time));
            if (!find.exec() || !find.next()) {
                result.error = m_dm.explain(find.lastError());
                failed = true;
                break;
            }
            const bool storedBefore = find.value(0).toInt() > 0;
            find.finish();
            if (storedBefore)
                continue;
        }
        insert.addBindValue(QString::number(s.record.personId));
        insert.addBindValue(dateTimeParam(s.time));
        insert.addBindValue(CheckTypeForStatus(m_statuses, s.status));
        insert.addBindValue(session.current.numberText);
        insert.addBindValue(static_cast<int>(s.record.workCode));
        insert.addBindValue(static_cast<int>(s.record.attFlag));
        if (!insert.exec()) {
            result.error = m_dm.explain(insert.lastError());
            failed = true;
        }
        else if (insert.numRowsAffected() > 0)
            inserted.push_back(&s);
    }
    if (!failed) {
        insert.finish();
        find.finish();
    }
    if (!failed && !db.commit()) {
        result.error = m_dm.explain(db.lastError());
        failed = true;
    }
    if (failed) {
        if (result.error.isEmpty())
            result.error = m_dm.explain(insert.lastError());
        db.rollback();
        return result;
    }
    result.ok = true;
    result.inserted = static_cast<int>(inserted.size());
    if (session.monitoring && m_hook) {
        for (const StoredRecord *s : inserted)
            m_hook(*s, asked);
    }
    return result;
}

} // namespace velora
