#include "attendance_summary/daily_summary.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace velora {

namespace {

// Grouped by person and working day in the database: the working day is the
// record's time moved back by DayStartHour, so the grouping, the minimum and
// the maximum run where the rows are.
const char *const SqliteStatement =
    "SELECT Userid, date(CheckTime, ?) AS WorkDay, "
    "min(CASE WHEN CheckType = ? THEN CheckTime END) AS FirstIn, "
    "max(CASE WHEN CheckType = ? THEN CheckTime END) AS LastOut, "
    "count(*) AS Punches "
    "FROM Checkinout WHERE CheckTime >= ? AND CheckTime < ?";
const char *const PostgresStatement =
    "SELECT Userid, CAST(CheckTime - CAST(? AS interval) AS date) AS WorkDay, "
    "min(CASE WHEN CheckType = ? THEN CheckTime END) AS FirstIn, "
    "max(CASE WHEN CheckType = ? THEN CheckTime END) AS LastOut, "
    "count(*) AS Punches "
    "FROM Checkinout WHERE CheckTime >= ? AND CheckTime < ?";
const char *const GroupBy = " GROUP BY 1, 2";

struct Person {
    QString userid;
    QString name;
    int deptId = 0;
    QString deptName;
};

QString statusChar(const TDM &dm, int statusId, const QString &fallback)
{
    QSqlQuery q = dm.run(QStringLiteral("Select StatusChar from Status where Statusid=?"), {statusId});
    if (q.next() && !q.value(0).toString().isEmpty())
        return q.value(0).toString();
    return fallback;
}

bool loadPersons(const TDM &dm, const DailySummaryRequest &request, QList<Person> *persons, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("SELECT Userinfo.Userid, Userinfo.Name, Userinfo.Deptid, Dept.DeptName "
                                        "FROM Userinfo LEFT JOIN Dept ON Userinfo.Deptid = Dept.Deptid"));
    if (!q.isActive()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    while (q.next()) {
        Person p{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString()};
        if (request.deptIds && !request.deptIds->contains(p.deptId))
            continue;
        persons->append(p);
    }
    return true;
}

// Person numbers are digits: 9 comes before 10.
bool useridLess(const QString &a, const QString &b)
{
    bool aNumber = false, bNumber = false;
    const qulonglong x = a.toULongLong(&aNumber);
    const qulonglong y = b.toULongLong(&bNumber);
    if (aNumber && bNumber && x != y)
        return x < y;
    if (aNumber != bNumber)
        return aNumber;
    return a < b;
}

bool rowLess(const DailySummaryRow &a, const DailySummaryRow &b)
{
    // Records of persons without a department come last.
    if (a.deptName.isEmpty() != b.deptName.isEmpty())
        return !a.deptName.isEmpty();
    if (a.deptName != b.deptName)
        return a.deptName < b.deptName;
    if (a.userid != b.userid)
        return useridLess(a.userid, b.userid);
    return a.day < b.day;
}

} // namespace

QString SqliteSummaryStatement()
{
    return QString::fromLatin1(SqliteStatement) + QString::fromLatin1(GroupBy);
}

QDateTime RuleMoment(const AttendanceRules &rules, const QDate &day, const QTime &time)
{
    const QDate date = time.hour() < rules.dayStartHour ? day.addDays(1) : day;
    return QDateTime(date, time);
}

unsigned DayMarks(const AttendanceRules &rules, const QDate &day, const QDateTime &firstIn, const QDateTime &lastOut,
                  int punches)
{
    unsigned marks = 0;
    const bool hasIn = firstIn.isValid();
    const bool hasOut = lastOut.isValid() && (!hasIn || lastOut > firstIn);
    if (punches == 1)
        marks |= MarkSinglePunch;
    if (hasIn && !hasOut)
        marks |= MarkMissingOut;
    if (lastOut.isValid() && !hasIn)
        marks |= MarkMissingIn;
    if (rules.isWeekend(day.dayOfWeek()))
        return marks | MarkWeekend;
    if (punches == 0)
        return marks | MarkAbsent;
    const qint64 grace = qint64(rules.graceMinutes) * 60;
    if (hasIn && firstIn > RuleMoment(rules, day, rules.workStart).addSecs(grace))
        marks |= MarkLate;
    if (hasOut && lastOut < RuleMoment(rules, day, rules.workEnd).addSecs(-grace))
        marks |= MarkEarly;
    return marks;
}

bool ComputeDailySummary(const TDM &dm, const AttendanceRules &rules, const DailySummaryRequest &request,
                         DailySummary *summary, QString *error)
{
    summary->from = request.from;
    summary->to = request.to;
    summary->rows.clear();
    if (!request.from.isValid() || !request.to.isValid() || request.to < request.from)
        return true;

    QList<Person> persons;
    if (!loadPersons(dm, request, &persons, error))
        return false;
    const QString in = statusChar(dm, 0, QStringLiteral("I"));
    const QString out = statusChar(dm, 1, QStringLiteral("O"));

    const bool sqlite = dm.engine() == SqlEngine::Sqlite;
    QString sql = QString::fromLatin1(sqlite ? SqliteStatement : PostgresStatement);
    QVariantList values{sqlite ? QStringLiteral("-%1 hours").arg(rules.dayStartHour)
                               : QStringLiteral("%1 hours").arg(rules.dayStartHour),
                        in, out, dateTimeParam(QDateTime(request.from, QTime(rules.dayStartHour, 0))),
                        dateTimeParam(QDateTime(request.to.addDays(1), QTime(rules.dayStartHour, 0)))};
    if (request.deptIds) {
        if (request.deptIds->isEmpty())
            return true;
        QStringList marks;
        for (int id : *request.deptIds) {
            marks << QStringLiteral("?");
            values << id;
        }
        sql += QStringLiteral(" AND Userid IN (SELECT Userid FROM Userinfo WHERE Deptid IN (%1))").arg(marks.join(QLatin1Char(',')));
    }
    sql += QString::fromLatin1(GroupBy);

    // Forward only: the rows go by once, and the driver keeps none of them.
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant &value : values)
            q.addBindValue(value);
        q.exec();
    }
    if (!q.isActive()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    QHash<QString, int> personIndex;
    for (int i = 0; i < persons.size(); ++i)
        personIndex.insert(persons[i].userid, i);
    // The days each person punched on, in the order the database gave them.
    QHash<QString, std::vector<DailySummaryRow>> byPerson;
    byPerson.reserve(persons.size());
    while (q.next()) {
        DailySummaryRow row;
        row.userid = q.value(0).toString();
        const QVariant day = q.value(1);
        row.day = day.metaType().id() == QMetaType::QDate ? day.toDate()
                                                           : QDate::fromString(day.toString().left(10), Qt::ISODate);
        const QVariant firstIn = q.value(2);
        const QVariant lastOut = q.value(3);
        if (!firstIn.isNull())
            row.firstIn = dateTimeFromDb(firstIn);
        if (!lastOut.isNull())
            row.lastOut = dateTimeFromDb(lastOut);
        row.punches = q.value(4).toInt();
        byPerson[row.userid].push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }

    // Everyone in scope, then those the records name but the station does not know.
    QStringList userids;
    for (const Person &p : persons)
        userids << p.userid;
    if (!request.deptIds)
        for (auto it = byPerson.cbegin(); it != byPerson.cend(); ++it)
            if (!personIndex.contains(it.key()))
                userids << it.key();

    const qint64 days = request.from.daysTo(request.to) + 1;
    summary->rows.reserve(static_cast<size_t>(byPerson.size()) * static_cast<size_t>(days));
    for (const QString &userid : userids) {
        const int index = personIndex.value(userid, -1);
        const Person person = index >= 0 ? persons[index] : Person{userid, {}, 0, {}};
        auto found = byPerson.find(userid);
        std::vector<DailySummaryRow> punched;
        if (found != byPerson.end())
            punched = std::move(found.value());
        std::sort(punched.begin(), punched.end(),
                  [](const DailySummaryRow &a, const DailySummaryRow &b) { return a.day < b.day; });
        auto next = punched.begin();
        for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
            DailySummaryRow row;
            if (next != punched.end() && next->day == day) {
                row = std::move(*next);
                ++next;
            } else if (!request.includeAbsent || rules.isWeekend(day.dayOfWeek())) {
                continue;
            } else {
                row.userid = userid;
                row.day = day;
            }
            row.name = person.name;
            row.deptId = person.deptId;
            row.deptName = person.deptName;
            row.marks = DayMarks(rules, day, row.firstIn, row.lastOut, row.punches);
            if (row.firstIn.isValid() && row.lastOut.isValid() && row.lastOut > row.firstIn)
                row.presentSeconds = row.firstIn.secsTo(row.lastOut);
            summary->rows.push_back(std::move(row));
        }
    }
    std::stable_sort(summary->rows.begin(), summary->rows.end(), rowLess);
    return true;
}

} // namespace velora
