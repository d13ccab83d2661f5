/*
 * Builds the attendance summary per person and working day. One grouped query returns each
 * person's first clock-in, last clock-out and punch count per working day. It is read through Qt's
 * SQL driver, or on SQLite straight through SQLite's C interface. The persons in scope are loaded
 * separately and sorted into report order. Each person's grouped rows are then merged day by day
 * over the requested range, with absent rows added where asked. DayMarks and RuleMoment turn the
 * rules into the marks of each row and are also exported for callers.
 */
#include "attendance_summary/daily_summary.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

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
// The same grouping for PostgreSQL: the shift is an interval subtracted before casting to a date,
// so the first parameter is a positive "N hours" text, where SQLite's date() modifier takes "-N
// hours".
const char *const PostgresStatement =
    "SELECT Userid, CAST(CheckTime - CAST(? AS interval) AS date) AS WorkDay, "
    "min(CASE WHEN CheckType = ? THEN CheckTime END) AS FirstIn, "
    "max(CASE WHEN CheckType = ? THEN CheckTime END) AS LastOut, "
    "count(*) AS Punches "
    "FROM Checkinout WHERE CheckTime >= ? AND CheckTime < ?";
// Appended last, after any department condition, so the WHERE clause is complete before grouping
// on the first two output columns, person and working day.
const char *const GroupBy = " GROUP BY 1, 2";

// A person in scope; the department fields are copied into every row of theirs, and deptName stays
// empty for persons without a matching department row and for persons known only from records.
struct Person {
    QString userid;
    QString name;
    int deptId = 0;
    QString deptName;
};

// The character the records store for a status entry; the fallback applies when the Status table
// has no such entry or leaves its character empty.
QString statusChar(const TDM &dm, int statusId, const QString &fallback)
{
    QSqlQuery q = dm.run(QStringLiteral("Select StatusChar from Status where Statusid=?"), {statusId});
    if (q.next() && !q.value(0).toString().isEmpty())
        return q.value(0).toString();
    return fallback;
}

// Appends the Userinfo rows, filtered here (not in SQL) to the requested departments when a filter
// is set; the LEFT JOIN keeps persons whose department is missing, with an empty name. Returns
// false, with the reason in error when given, only when the query did not run.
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
    // Numbers compare by value and any number sorts before any text, e.g. 9 < 10 < A01; equal
    // values such as 007 and 7, or two texts, fall back to plain string order, so 007 comes before
    // 7.
    bool aNumber = false, bNumber = false;
    const qulonglong x = a.toULongLong(&aNumber);
    const qulonglong y = b.toULongLong(&bNumber);
    if (aNumber && bNumber && x != y)
        return x < y;
    if (aNumber != bNumber)
        return aNumber;
    return a < b;
}

// The report's order: departments by name, persons without one last; persons by number.
bool personLess(const Person &a, const Person &b)
{
    // The emptiness test comes first so that two persons without a department still fall through
    // to the number comparison.
    if (a.deptName.isEmpty() != b.deptName.isEmpty())
        return !a.deptName.isEmpty();
    if (a.deptName != b.deptName)
        return a.deptName < b.deptName;
    return useridLess(a.userid, b.userid);
}

// Reads n decimal digits at c into a value, or -1 on any other character, which makes the QDate or
// QTime built from it invalid.
int digits(const QChar *c, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (c[i] < QLatin1Char('0') || c[i] > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c[i].unicode() - u'0');
    }
    return v;
}

// A record time as the wall clock showed it. Kept without a time zone (as
// UTC): every local-time step asks the C library for the zone again, which a
// month of a large staff pays for many times over.
QDateTime wallClock(const QVariant &value)
{
    // Fast path for text in the form yyyy-MM-dd HH:mm:ss: the fields are read at fixed offsets and
    // anything after the seconds is ignored; shorter text, other types, or a field that is not
    // digits go to dateTimeFromDb instead.
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        const QChar *c = text.constData();
        if (text.size() >= 19) {
            const QDate date(digits(c, 4), digits(c + 5, 2), digits(c + 8, 2));
            const QTime time(digits(c + 11, 2), digits(c + 14, 2), digits(c + 17, 2));
            if (date.isValid() && time.isValid())
                return QDateTime(date, time, Qt::UTC);
        }
    }
    // The fallback converts through the local clock and then relabels its date and time as UTC,
    // keeping the wall-clock reading; an unconvertible value yields an invalid QDateTime.
    const QDateTime local = dateTimeFromDb(value);
    return local.isValid() ? QDateTime(local.date(), local.time(), Qt::UTC) : QDateTime();
}

using TakeRow = std::function<void(DailySummaryRow &&)>;

// Through Qt's driver: PostgreSQL, and SQLite when its own interface is not at hand.
bool readGroups(const TDM &dm, const QString &sql, const QVariantList &values, const TakeRow &take, QString *error)
{
    // Forward only: the rows go by once, and the driver keeps none of them.
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    // A failed prepare skips exec, so the isActive check below reports the prepare error too; the
    // values bind positionally in the order ComputeDailySummary built them.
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
    while (q.next()) {
        DailySummaryRow row;
        row.userid = q.value(0).toString();
        const QVariant day = q.value(1);
        // PostgreSQL hands back a date; SQLite through Qt hands back text, of which the first ten
        // characters are the ISO day.
        row.day = day.metaType().id() == QMetaType::QDate ? day.toDate()
                                                           : QDate::fromString(day.toString().left(10), Qt::ISODate);
        const QVariant firstIn = q.value(2);
        const QVariant lastOut = q.value(3);
        // NULL means the group has no punch of that status, so the field stays invalid.
        if (!firstIn.isNull())
            row.firstIn = wallClock(firstIn);
        if (!lastOut.isNull())
            row.lastOut = wallClock(lastOut);
        row.punches = q.value(4).toInt();
        take(std::move(row));
    }
    // next() returning false also ends the loop on an error partway through, so the error is
    // checked after the loop; rows already passed to take stay with the caller.
    if (q.lastError().isValid()) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    return true;
}

// The SQLite connection under Qt's driver; null on any other engine.
sqlite3 *sqliteHandle(const TDM &dm)
{
    // Qt's SQLite driver exposes its connection as a QVariant holding sqlite3*; the type-name
    // check keeps any other driver's handle from being cast.
    const QVariant handle = dm.database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

// "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss" as SQLite hands them over, read in place.
QDate dayAt(const unsigned char *text, int size)
{
    // Null text, or text shorter than ten bytes, gives an invalid date; a non-digit field becomes
    // -1 and invalidates the date as well. Nothing past the tenth byte is read.
    if (!text || size < 10)
        return {};
    const auto n = [text](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    return QDate(n(0, 4), n(5, 2), n(8, 2));
}

QDateTime momentAt(const unsigned char *text, int size)
{
    // The time fields at offsets 11, 14 and 17 are read as two digits each; a result outside the
    // clock's range, such as hour 25, leaves the QTime and so the moment invalid.
    const QDate date = dayAt(text, size);
    if (!date.isValid() || size < 19)
        return {};
    const auto n = [text](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    const QTime time(n(11), n(14), n(17));
    return time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// On SQLite the grouped rows are read through SQLite's own interface on the
// station's connection: Qt's driver turns every value of every row into a
// QVariant of UTF-16 text first, which costs more than the grouping itself.
bool readGroupsSqlite(const TDM &dm, const QString &sql, const QVariantList &values, const TakeRow &take, QString *error)
{
    // With no SQLite handle, the Qt driver path does the same work.
    sqlite3 *db = sqliteHandle(dm);
    if (!db)
        return readGroups(dm, sql, values, take, error);
    // Turns SQLite's current message and result code into the station's error text; it always
    // returns false, so call sites can return its result.
    const auto fail = [&](int code) {
        if (error)
            *error = dm.explain(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                          QString::number(code)));
        return false;
    };
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    // Owns the statement from here on, so every early return below finalizes it.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, sqlite3_finalize);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values[i];
        // SQLite parameters are 1-based. Ints (the department ids) bind as integers; every other
        // value binds as its UTF-8 string form, and SQLITE_TRANSIENT makes SQLite copy it before
        // bytes goes out of scope.
        if (value.metaType().id() == QMetaType::Int) {
            rc = sqlite3_bind_int(statement, i + 1, value.toInt());
        } else {
            const QByteArray bytes = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return fail(rc);
    }
    // The groups come person by person: one text per person, not per row.
    QByteArray lastUserid;
    // userid is reused across the rows of one person, so the UTF-8 to UTF-16 conversion and its
    // allocation happen once per person.
    QString userid;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        DailySummaryRow row;
        const char *id = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        const int idBytes = sqlite3_column_bytes(statement, 0);
        // The isNull test forces the first conversion, since lastUserid starts empty and could
        // equal an empty id.
        if (QByteArrayView(id, idBytes) != QByteArrayView(lastUserid) || userid.isNull()) {
            lastUserid = QByteArray(id, idBytes);
            userid = QString::fromUtf8(lastUserid);
        }
        row.userid = userid;
        // Column text pointers stay valid only until the next step, so each value is converted
        // before sqlite3_step is called again.
        row.day = dayAt(sqlite3_column_text(statement, 1), sqlite3_column_bytes(statement, 1));
        if (sqlite3_column_type(statement, 2) != SQLITE_NULL)
            row.firstIn = momentAt(sqlite3_column_text(statement, 2), sqlite3_column_bytes(statement, 2));
        if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
            row.lastOut = momentAt(sqlite3_column_text(statement, 3), sqlite3_column_bytes(statement, 3));
        row.punches = sqlite3_column_int(statement, 4);
        take(std::move(row));
    }
    // Any result other than SQLITE_DONE, such as SQLITE_BUSY, ends the loop and is reported as an
    // error.
    return rc == SQLITE_DONE || fail(rc);
}

} // namespace

// The exact text ComputeDailySummary runs on SQLite when no department filter is set.
QString SqliteSummaryStatement()
{
    return QString::fromLatin1(SqliteStatement) + QString::fromLatin1(GroupBy);
}

// Example with DayStartHour 4: a start of 08:00 stays on the given day, while an end of 02:00
// moves to the next calendar day, so a shift ending after midnight compares against the right
// moment.
QDateTime RuleMoment(const AttendanceRules &rules, const QDate &day, const QTime &time)
{
    const QDate date = time.hour() < rules.dayStartHour ? day.addDays(1) : day;
    return QDateTime(date, time, Qt::UTC);
}

unsigned DayMarks(const AttendanceRules &rules, const QDate &day, const QDateTime &firstIn, const QDateTime &lastOut,
                  int punches)
{
    unsigned marks = 0;
    const bool hasIn = firstIn.isValid();
    // A clock-out counts only when it is later than the clock-in. A clock-out at or before the
    // clock-in gives MarkMissingOut and not MarkMissingIn.
    const bool hasOut = lastOut.isValid() && (!hasIn || lastOut > firstIn);
    if (punches == 1)
        marks |= MarkSinglePunch;
    if (hasIn && !hasOut)
        marks |= MarkMissingOut;
    if (lastOut.isValid() && !hasIn)
        marks |= MarkMissingIn;
    // A weekend day returns before the absence and lateness checks, so it never carries
    // MarkAbsent, MarkLate or MarkEarly, though the single-punch and missing marks set above stay.
    if (rules.isWeekend(day.dayOfWeek()))
        return marks | MarkWeekend;
    if (punches == 0)
        return marks | MarkAbsent;
    // Example: workStart 09:00 with 5 minutes of grace makes a first clock-in at 09:05:00 on time
    // and one at 09:05:01 late; with workEnd 18:00, a last clock-out before 17:55:00 is early.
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
    // The range is copied even when nothing is computed; an invalid or reversed range returns true
    // with no rows.
    summary->from = request.from;
    summary->to = request.to;
    summary->rows.clear();
    if (!request.from.isValid() || !request.to.isValid() || request.to < request.from)
        return true;

    QList<Person> persons;
    if (!loadPersons(dm, request, &persons, error))
        return false;
    // Status entries 0 and 1 decide which stored characters count as clock-in and clock-out; every
    // record counts as a punch regardless.
    const QString in = statusChar(dm, 0, QStringLiteral("I"));
    const QString out = statusChar(dm, 1, QStringLiteral("O"));

    const bool sqlite = dm.engine() == SqlEngine::Sqlite;
    QString sql = QString::fromLatin1(sqlite ? SqliteStatement : PostgresStatement);
    // Parameters in statement order. The bounds are half-open over working days: with DayStartHour
    // 4, a one-day range runs from that day's 04:00 up to, but not including, 04:00 the next day,
    // matching the shifted grouping.
    QVariantList values{sqlite ? QStringLiteral("-%1 hours").arg(rules.dayStartHour)
                               : QStringLiteral("%1 hours").arg(rules.dayStartHour),
                        in, out, dateTimeParam(QDateTime(request.from, QTime(rules.dayStartHour, 0))),
                        dateTimeParam(QDateTime(request.to.addDays(1), QTime(rules.dayStartHour, 0)))};
    // An empty department list selects nobody and returns no rows without querying. Otherwise one
    // placeholder per id, bound after the five fixed parameters, restricts the records to persons
    // currently in those departments.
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

    // The days each person punched on, in the order the database gave them.
    QHash<QString, std::vector<DailySummaryRow>> byPerson;
    byPerson.reserve(persons.size());
    std::vector<DailySummaryRow> *current = nullptr;
    QString currentUserid;
    // current caches the vector of the person being filled, so the hash is looked up only when the
    // person number changes between consecutive rows.
    const auto take = [&](DailySummaryRow &&row) {
        if (!current || row.userid != currentUserid) {
            currentUserid = row.userid;
            current = &byPerson[currentUserid];
        }
        current->push_back(std::move(row));
    };
    // On a read failure, false is returned and summary->rows stays empty, since rows are only
    // built afterwards.
    if (!(sqlite ? readGroupsSqlite(dm, sql, values, take, error) : readGroups(dm, sql, values, take, error)))
        return false;
    // Record-only person numbers get a row only when the request has no department filter; they
    // have an empty name and department and so sort last.
    QSet<QString> known;
    for (const Person &p : persons)
        known.insert(p.userid);

    // Everyone in scope, then those the records name but the station does not
    // know; in the order of the report, so the rows come out sorted.
    if (!request.deptIds)
        for (auto it = byPerson.cbegin(); it != byPerson.cend(); ++it)
            if (!known.contains(it.key()))
                persons.append(Person{it.key(), {}, 0, {}});
    std::sort(persons.begin(), persons.end(), personLess);

    // Reserves the full grid of persons times days, e.g. 50 persons over 31 days gives 1550 rows;
    // fewer are used when absent or weekend days are skipped.
    const qint64 days = request.from.daysTo(request.to) + 1;
    summary->rows.reserve(static_cast<size_t>(persons.size()) * static_cast<size_t>(days));
    for (const Person &person : persons) {
        auto found = byPerson.find(person.userid);
        std::vector<DailySummaryRow> punched;
        if (found != byPerson.end())
            punched = std::move(found.value());
        // Each person's days are sorted, so the walk over the range below can consume them with
        // one forward iterator.
        std::sort(punched.begin(), punched.end(),
                  [](const DailySummaryRow &a, const DailySummaryRow &b) { return a.day < b.day; });
        auto next = punched.begin();
        for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
            // A punched day always gets its row, weekend or not; a day without punches gets an
            // empty row only when absent rows are asked for and it is not a weekend day.
            if (next != punched.end() && next->day == day) {
                summary->rows.push_back(std::move(*next));
                ++next;
            } else if (!request.includeAbsent || rules.isWeekend(day.dayOfWeek())) {
                continue;
            } else {
                summary->rows.emplace_back();
                summary->rows.back().userid = person.userid;
                summary->rows.back().day = day;
            }
            // Filled for both kinds of row; an empty row has no times and zero punches, so
            // DayMarks gives it MarkAbsent and presentSeconds stays -1.
            DailySummaryRow &row = summary->rows.back();
            row.name = person.name;
            row.deptId = person.deptId;
            row.deptName = person.deptName;
            row.marks = DayMarks(rules, day, row.firstIn, row.lastOut, row.punches);
            // Presence needs both times, with the clock-out later than the clock-in: the same
            // condition DayMarks uses for a usable clock-out.
            if (row.firstIn.isValid() && row.lastOut.isValid() && row.lastOut > row.firstIn)
                row.presentSeconds = row.firstIn.secsTo(row.lastOut);
        }
    }
    return true;
}

} // namespace velora
