/*
 * Reads pages of attendance records for the API in Logid order, each page bounded by a high-water
 * mark, so that a client that keeps the returned next sees every record once. RecordHighWater
 * finds the mark: directly on SQLite, and on other engines under a short SHARE lock, falling back
 * to the last mark read on the same connection when the lock does not come. ReadRecordPage builds
 * one parameterised query with optional filters. It reads the query through the SQLite C library
 * when the connection yields a native handle, and through the Qt driver otherwise. Both readers
 * fill FeedRecord from the same column order and give times as ISO text.
 */
#include "api/record_feed.h"

#include "store/db/db_values.h"
#include "store/db/sqlite_native.h"
#include "store/db/tdm.h"

#include <QHash>
#include <QSqlQuery>

#include <sqlite3.h>

namespace velora {

namespace {

// Per connection name: the last mark read under the lock.
QHash<QString, qint64> &lastMarks()
{
    // Shared by every TDM in the process and keyed by connection name; only RecordHighWater writes
    // it, and only with a mark read under the lock.
    static QHash<QString, qint64> marks;
    return marks;
}

qint64 maxLogid(const TDM &dm, bool *ok, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Select max(Logid) from Checkinout"));
    *ok = q.isActive() && q.next();
    if (!*ok) {
        if (error)
            *error = dm.explain(q.lastError());
        return 0;
    }
    // An empty Checkinout gives one row whose max is NULL, read as 0.
    return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
}

// SQLite hands the stored text "yyyy-MM-dd HH:mm:ss" back as it is: turned
// into ISO 8601 as text, since a QDateTime in local time asks the time-zone
// files at every conversion, which made a page of records ten times slower.
QString isoRecordTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    // A QDateTime from the driver skips the text shortcut. Text of exactly 19 characters with a
    // space at index 10, the stored form, only has that space turned into the ISO 'T'. Any other
    // shape goes through the full conversion, and an unreadable value becomes an empty string.
    if (value.metaType() != QMetaType::fromType<QDateTime>()) {
        QString text = value.toString();
        if (text.size() == 19 && text.at(10) == QLatin1Char(' ')) {
            text[10] = QLatin1Char('T');
            return text;
        }
    }
    const QDateTime t = dateTimeFromDb(value);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// The page through the SQLite library itself: the driver's value objects per
// field were most of what a page of a thousand records cost.
bool readNative(sqlite3 *db, const QString &sql, const QVariantList &values, std::vector<FeedRecord> *records,
                QString *error)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // Placeholders are numbered from 1 in the order of values, which ReadRecordPage appends in the
    // order of its '?' marks. Integers bind as 64-bit numbers and every other value binds as UTF-8
    // text. SQLITE_TRANSIENT makes SQLite copy bytes before they go out of scope.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        const int id = v.typeId();
        if (id == QMetaType::LongLong || id == QMetaType::Int) {
            sqlite3_bind_int64(statement, i + 1, v.toLongLong());
        } else {
            const QByteArray bytes = v.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    auto textAt = [statement](int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
    };
    // NULL stays distinguishable as an invalid QVariant; anything else becomes a 64-bit integer.
    auto numberAt = [statement](int column) {
        return sqlite3_column_type(statement, column) == SQLITE_NULL ? QVariant()
                                                                     : QVariant(qint64(sqlite3_column_int64(statement, column)));
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        FeedRecord r;
        r.logid = sqlite3_column_int64(statement, 0);
        r.userid = textAt(1);
        r.checkTime = isoRecordTime(textAt(2));
        r.checkType = textAt(3);
        r.sensorid = textAt(4);
        r.name = textAt(5);
        r.deptName = textAt(6);
        r.clientid = textAt(7);
        r.clientName = textAt(8);
        r.workType = numberAt(9);
        r.attFlag = numberAt(10);
        records->push_back(std::move(r));
    }
    // The loop ends on SQLITE_DONE or on an error. The statement is finalized either way, and only
    // DONE counts as a whole page.
    if (step != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

} // namespace

std::optional<qint64> RecordHighWater(const TDM &dm, QString *error)
{
    bool ok = false;
    if (dm.engine() == SqlEngine::Sqlite) {
        const qint64 mark = maxLogid(dm, &ok, error);
        return ok ? std::optional<qint64>(mark) : std::nullopt;
    }
    QSqlDatabase db = dm.database();
    const QString key = db.connectionName();
    // The transaction holds both the 50 ms timeout and the lock: SET LOCAL ends with it, and
    // commit releases the SHARE lock right after the max is read.
    if (!db.transaction()) {
        if (error)
            *error = dm.explain(db.lastError());
        return std::nullopt;
    }
    dm.run(QStringLiteral("SET LOCAL lock_timeout = '50ms'"));
    const bool locked = dm.run(QStringLiteral("LOCK TABLE Checkinout IN SHARE MODE")).isActive();
    qint64 mark = 0;
    if (locked)
        mark = maxLogid(dm, &ok, error);
    db.commit();
    // Locked and read gives a fresh mark, cached for this connection. Locked but unread gives
    // nothing. Not locked gives the last cached mark, or 0 before any was read, so the page simply
    // stops lower.
    if (locked && ok) {
        lastMarks().insert(key, mark);
        return mark;
    }
    if (locked && !ok)
        return std::nullopt;
    return lastMarks().value(key, 0);
}

static bool readThroughDriver(const TDM &dm, const QString &sql, const QVariantList &values,
                              std::vector<FeedRecord> *records, QString *error);

bool ReadRecordPage(const TDM &dm, const FeedRequest &request, FeedPage *page, QString *error)
{
    page->records.clear();
    page->next = request.after;
    // The mark is read before the query, so both the page and next stop at it. Example: after 100,
    // limit 3, mark 150, and rows 101, 103, 107 fill the page, so next is 107. If only 101 and 103
    // come back, next is 150, which skips whatever was filtered out up to the mark. The max with
    // after keeps next from going back when a cached mark lies below after.
    const std::optional<qint64> mark = RecordHighWater(dm, error);
    if (!mark)
        return false;
    QString sql = QStringLiteral(
        "Select c.Logid,c.Userid,c.CheckTime,c.CheckType,c.Sensorid,u.Name,d.DeptName,f.Clientid,f.ClientName,"
        "c.WorkType,c.AttFlag from ((Checkinout c left join Userinfo u on c.Userid=u.Userid) "
        "left join Dept d on u.Deptid=d.Deptid) left join FingerClient f on c.Sensorid=f.ClientNumber "
        "where c.Logid>? and c.Logid<=?");
    // Logid>after and Logid<=mark bound every page; each filter below only narrows it and appends
    // its value in the order of its '?'.
    QVariantList values{request.after, *mark};
    if (request.from) {
        sql += QStringLiteral(" and c.CheckTime>=?");
        values << dateTimeParam(*request.from);
    }
    if (request.to) {
        sql += QStringLiteral(" and c.CheckTime<?");
        values << dateTimeParam(*request.to);
    }
    if (!request.userid.isEmpty()) {
        sql += QStringLiteral(" and c.Userid=?");
        values << request.userid;
    }
    if (!request.sensorid.isEmpty()) {
        sql += QStringLiteral(" and c.Sensorid=?");
        values << request.sensorid;
    }
    sql += QStringLiteral(" order by c.Logid limit ?");
    values << request.limit;
    // The reservation is capped so that a huge limit does not allocate everything up front.
    page->records.reserve(static_cast<size_t>(std::min(request.limit, 10000)));
    if (sqlite3 *db = SqliteHandle(dm.database())) {
        if (!readNative(db, sql, values, &page->records, error)) {
            page->records.clear();
            return false;
        }
    } else if (!readThroughDriver(dm, sql, values, &page->records, error)) {
        return false;
    }
    // A page shorter than the limit has reached the mark: records filtered out
    // between here and the mark need not be read again.
    if (static_cast<int>(page->records.size()) < request.limit)
        page->next = std::max(request.after, *mark);
    else
        page->next = page->records.back().logid;
    return true;
}

static bool readThroughDriver(const TDM &dm, const QString &sql, const QVariantList &values,
                              std::vector<FeedRecord> *records, QString *error)
{
    QSqlQuery q = dm.run(sql, values);
    if (!q.isActive()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    while (q.next()) {
        FeedRecord r;
        r.logid = q.value(0).toLongLong();
        r.userid = q.value(1).toString();
        r.checkTime = isoRecordTime(q.value(2));
        r.checkType = q.value(3).toString();
        r.sensorid = q.value(4).toString();
        r.name = q.value(5).toString();
        r.deptName = q.value(6).toString();
        r.clientid = q.value(7).toString();
        r.clientName = q.value(8).toString();
        r.workType = q.value(9);
        r.attFlag = q.value(10);
        records->push_back(std::move(r));
    }
    // A part of a page must never pass for all of it.
    if (q.lastError().isValid()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    return true;
}

} // namespace velora
