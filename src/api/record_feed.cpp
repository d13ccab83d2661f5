#include "api/record_feed.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QHash>
#include <QSqlQuery>

namespace velora {

namespace {

// Per connection name: the last mark read under the lock.
QHash<QString, qint64> &lastMarks()
{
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
    return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
}

// SQLite hands the stored text "yyyy-MM-dd HH:mm:ss" back as it is: turned
// into ISO 8601 as text, since a QDateTime in local time asks the time-zone
// files at every conversion, which made a page of records ten times slower.
QString isoRecordTime(const QVariant &value)
{
    if (value.isNull())
        return {};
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
    if (locked && ok) {
        lastMarks().insert(key, mark);
        return mark;
    }
    if (locked && !ok)
        return std::nullopt;
    return lastMarks().value(key, 0);
}

bool ReadRecordPage(const TDM &dm, const FeedRequest &request, FeedPage *page, QString *error)
{
    page->records.clear();
    page->next = request.after;
    const std::optional<qint64> mark = RecordHighWater(dm, error);
    if (!mark)
        return false;
    QString sql = QStringLiteral(
        "Select c.Logid,c.Userid,c.CheckTime,c.CheckType,c.Sensorid,u.Name,d.DeptName,f.Clientid,f.ClientName,"
        "c.WorkType,c.AttFlag from ((Checkinout c left join Userinfo u on c.Userid=u.Userid) "
        "left join Dept d on u.Deptid=d.Deptid) left join FingerClient f on c.Sensorid=f.ClientNumber "
        "where c.Logid>? and c.Logid<=?");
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
        page->records.push_back(std::move(r));
    }
    // A page shorter than the limit has reached the mark: records filtered out
    // between here and the mark need not be read again.
    if (static_cast<int>(page->records.size()) < request.limit)
        page->next = std::max(request.after, *mark);
    else
        page->next = page->records.back().logid;
    return true;
}

} // namespace velora
