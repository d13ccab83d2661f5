/*
 * Turns a PersonFilter into the Userinfo statement the person grid runs, reads each row into a
 * PersonRow with dates as yyyy-MM-dd text, and sorts the rows by person number.
 * LoadPersonTerminals separately folds UserPower into one comma-joined terminal list per person. A
 * filter keeps only placeholders in where and their values in values, which LoadPersons binds in
 * that order, so each filter builder must append exactly one value for each question mark it
 * writes.
 */
#include "personnel/person_query.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace velora {

PersonFilter PersonFilter::departments(const QList<int> &deptIds)
{
    PersonFilter f;
    if (deptIds.isEmpty()) {
        // No departments selects nobody: an empty where would select everyone, so a clause that is
        // false for every row is used instead.
        f.where = QStringLiteral(" where 1=0");
        return f;
    }
    QStringList marks;
    for (int id : deptIds) {
        marks << QStringLiteral("?");
        f.values << id;
    }
    // One placeholder per id: ids 4 and 7 give " where Deptid in(?,?)" with the values 4 and 7.
    f.where = QStringLiteral(" where Deptid in(") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return f;
}

PersonFilter PersonFilter::search(const QString &userid, const QString &name, const QString &terminalNumber)
{
    PersonFilter f;
    auto add = [&f](const QString &condition, const QString &value) {
        // An empty values list means this is the first condition, so it opens the clause; name
        // plus terminal gives " Where name=? and Userid in(...)" with two values.
        f.where += (f.values.isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" and ")) + condition;
        f.values << value;
    };
    if (!userid.isEmpty())
        add(QStringLiteral("userid=?"), userid);
    if (!name.isEmpty())
        add(QStringLiteral("name=?"), name);
    if (!terminalNumber.isEmpty())
        add(QStringLiteral("Userid in(select userid from userpower where clientnumber=?)"), terminalNumber);
    return f;
}

QString PersonStatement(const PersonFilter &filter)
{
    // LoadPersons reads these columns by position, so this order fixes its indices 0 to 13.
    return QStringLiteral("Select Userid, Cardnum, Name, Sex, Pwd, MgFlag, Duty, Brithday, EmployDate, Telephone, "
                          "Address, Deptid, Groupid, UserFlag from Userinfo") +
           filter.where;
}

bool PersonNumberLess(const QString &a, const QString &b)
{
    // A shorter number sorts first, so "9" comes before "10"; numbers of equal length compare as
    // text, so "12" comes before "13".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

namespace {

QString dateText(const QVariant &value)
{
    if (value.isNull())
        return {};
    const QDateTime at = dateTimeFromDb(value);
    // A value that dateTimeFromDb cannot read is shown as its stored text rather than dropped.
    return at.isValid() ? at.date().toString(QStringLiteral("yyyy-MM-dd")) : value.toString();
}

} // namespace

bool LoadPersons(const TDM &dm, const PersonFilter &filter, std::vector<PersonRow> *rows, QString *error)
{
    rows->clear();
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    bool ok = q.prepare(PersonStatement(filter));
    for (const QVariant &v : filter.values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    while (q.next()) {
        PersonRow r;
        r.userid = q.value(0).toString();
        r.cardnum = q.value(1).toString();
        r.name = q.value(2).toString();
        r.sex = q.value(3).toString();
        r.pwd = q.value(4).toString();
        r.mgFlag = q.value(5).toString();
        r.duty = q.value(6).toString();
        r.birthday = dateText(q.value(7));
        r.employDate = dateText(q.value(8));
        r.telephone = q.value(9).toString();
        r.address = q.value(10).toString();
        r.deptid = q.value(11).toString();
        r.groupid = q.value(12).toString();
        r.userFlag = q.value(13).toString();
        rows->push_back(std::move(r));
    }
    // An error that ends the loop early fails the whole load and drops the rows read so far.
    if (q.lastError().isValid()) {
        if (error)
            *error = dm.explain(q.lastError());
        rows->clear();
        return false;
    }
    // The sort is stable, so rows with equal numbers keep the order the database returned.
    std::stable_sort(rows->begin(), rows->end(),
                     [](const PersonRow &a, const PersonRow &b) { return PersonNumberLess(a.userid, b.userid); });
    return true;
}

bool LoadPersonTerminals(const TDM &dm, QHash<QString, QString> *terminalsByPerson, QString *error)
{
    terminalsByPerson->clear();
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("Select Userid, ClientNumber from UserPower order by Userid,clientnumber"))) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    while (q.next()) {
        // A person's first row creates an empty entry; each later row adds a comma before its
        // terminal.
        QString &joined = (*terminalsByPerson)[q.value(0).toString()];
        if (!joined.isEmpty())
            joined += QLatin1Char(',');
        joined += q.value(1).toString();
    }
    return true;
}

} // namespace velora
