/*
 * Loads, checks and saves one Userinfo row for the person editor. The write statements are built
 * from kColumns with positional placeholders, and values() returns one value per kColumns entry in
 * the same order. AddPerson and UpdatePerson then append Picture, the optional UserFlag and Userid
 * to both lists, so columns and values must stay in step. LoadPersonRecord reads Select * by
 * column name, so a column the table lacks reads as empty.
 */
#include "personnel/person_record.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace velora {

namespace {

// The columns the editor writes besides Userid, UserFlag and Picture, in the
// order their values are bound.
const QStringList kColumns{QStringLiteral("Cardnum"),    QStringLiteral("Name"),      QStringLiteral("Pwd"),
                           QStringLiteral("Sex"),        QStringLiteral("Deptid"),    QStringLiteral("Groupid"),
                           QStringLiteral("MgFlag"),     QStringLiteral("IDCard"),    QStringLiteral("Nation"),
                           QStringLiteral("Brithday"),   QStringLiteral("EmployDate"), QStringLiteral("Duty"),
                           QStringLiteral("Polity"),     QStringLiteral("Educated"),  QStringLiteral("Specialty"),
                           QStringLiteral("Telephone"),  QStringLiteral("Mobile"),    QStringLiteral("NativePlace"),
                           QStringLiteral("Address")};

QVariant dateValue(const QString &text)
{
    // Empty editor text is not passed to dateParam; it is bound through dateTimeParam with an
    // invalid QDateTime.
    return text.isEmpty() ? dateTimeParam(QDateTime()) : dateParam(text);
}

QVariantList values(const PersonRecord &r)
{
    // Nineteen values for the nineteen kColumns, position by position; an administrator is written
    // as MgFlag 3 and anyone else as 1.
    return {r.cardnum,   r.name,     r.pwd,         r.sex,         r.deptid,     r.groupid,
            r.administrator ? 3 : 1, r.idCard,      r.nation,      dateValue(r.birthday),
            dateValue(r.employDate), r.duty,        r.polity,      r.educated,   r.specialty,
            r.telephone, r.mobile,   r.nativePlace, r.address};
}

QVariant pictureValue(const QByteArray &picture)
{
    // An empty picture binds a null QVariant of type QByteArray rather than an empty array.
    return picture.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(picture);
}

// A stored date as the editor's text; none for no value and for day 0 of the
// older stations (30 December 1899).
QString dateText(const QVariant &value)
{
    const QDateTime at = dateTimeFromDb(value);
    if (!at.isValid() || at.date() <= QDate(1899, 12, 30))
        return {};
    return at.date().toString(QStringLiteral("yyyy-MM-dd"));
}

void tell(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<PersonRecord> LoadPersonRecord(const TDM &dm, const QString &userid, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Select * from Userinfo where Userid=:Userid"), {userid});
    // An inactive query means the database refused. *error is set only here, so a missing person
    // (no row below) returns nothing and leaves *error untouched.
    if (!q.isActive()) {
        tell(error, dm.explain(q.lastError()));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    const QSqlRecord row = q.record();
    // indexOf gives -1 for a column the table lacks, and value(-1) is an invalid QVariant, so such
    // a column reads as empty text.
    auto text = [&](const char *column) { return q.value(row.indexOf(QLatin1String(column))).toString(); };
    PersonRecord r;
    r.userid = text("Userid");
    r.cardnum = text("Cardnum");
    r.name = text("Name");
    r.pwd = text("Pwd");
    r.sex = text("Sex");
    // Text that is not a number becomes 0.
    r.deptid = text("Deptid").toInt();
    r.groupid = text("Groupid").toInt();
    r.administrator = text("MgFlag").trimmed() == QLatin1String("3");
    const QVariant flag = q.value(row.indexOf(QLatin1String("UserFlag")));
    // A null UserFlag leaves userFlag unset, so saving this record later leaves the column as it
    // is.
    if (!flag.isNull())
        r.userFlag = flag.toInt();
    r.idCard = text("IDCard");
    r.nation = text("Nation");
    r.birthday = dateText(q.value(row.indexOf(QLatin1String("Brithday"))));
    r.employDate = dateText(q.value(row.indexOf(QLatin1String("EmployDate"))));
    r.duty = text("Duty");
    r.polity = text("Polity");
    r.educated = text("Educated");
    r.specialty = text("Specialty");
    r.telephone = text("Telephone");
    r.mobile = text("Mobile");
    r.nativePlace = text("NativePlace");
    r.address = text("Address");
    if (const int picture = row.indexOf(QLatin1String("Picture")); picture >= 0)
        r.picture = q.value(picture).toByteArray();
    return r;
}

bool PersonNumberTaken(const TDM &dm, const QString &userid)
{
    QSqlQuery q = dm.run(QStringLiteral("Select Userid from Userinfo where Userid=:Userid"), {userid});
    // A query the database refuses counts as not taken, just as when no row is found.
    return q.isActive() && q.next();
}

bool CardNumberTaken(const TDM &dm, const QString &userid, const QString &cardnum)
{
    // The person's own row is excluded, so keeping one's own card number is not a clash.
    QSqlQuery q = dm.run(QStringLiteral("Select Userid from Userinfo where Userid<>:Userid and Cardnum=:Cardnum"),
                         {userid, cardnum});
    return q.isActive() && q.next();
}

SaveResult AddPerson(const TDM &dm, const PersonRecord &record, const QStringList &terminalNumbers, QString *error)
{
    QStringList columns = kColumns;
    QVariantList bound = values(record);
    columns << QStringLiteral("Picture") << QStringLiteral("Userid");
    bound << pictureValue(record.picture) << record.userid;
    // UserFlag is written only when the record holds one.
    if (record.userFlag) {
        columns << QStringLiteral("UserFlag");
        bound << *record.userFlag;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // A number that is already taken ends here as NumberTaken, before any insert is tried.
    if (PersonNumberTaken(dm, record.userid))
        return SaveResult::NumberTaken;
    QSqlQuery q = dm.run(QStringLiteral("Insert into Userinfo(%1) Values(%2)")
                             .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                         bound);
    if (!q.isActive()) {
        // Another station may have taken the number meanwhile.
        if (PersonNumberTaken(dm, record.userid))
            return SaveResult::NumberTaken;
        tell(error, dm.explain(q.lastError()));
        return SaveResult::Failed;
    }
    // Each permission row is inserted on its own and its result is not checked, so the person
    // stays saved whatever these inserts do.
    for (const QString &terminal : terminalNumbers)
        dm.run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) Values(:Userid,:ClientNumber,:PowerFlag)"),
               {record.userid, terminal, 0});
    return SaveResult::Saved;
}

SaveResult UpdatePerson(const TDM &dm, const PersonRecord &record, QString *error)
{
    QStringList sets;
    for (const QString &column : kColumns)
        sets << column + QStringLiteral("=?");
    QVariantList bound = values(record);
    sets << QStringLiteral("Picture=?");
    bound << pictureValue(record.picture);
    if (record.userFlag) {
        sets << QStringLiteral("UserFlag=?");
        bound << *record.userFlag;
    }
    // Userid goes last, matching the one placeholder of the where clause, which follows all the
    // set placeholders.
    bound << record.userid;
    QSqlQuery q = dm.run(QStringLiteral("Update Userinfo set %1 where Userid=?").arg(sets.join(QLatin1Char(','))), bound);
    if (!q.isActive()) {
        tell(error, dm.explain(q.lastError()));
        return SaveResult::Failed;
    }
    // A statement that ran but changed no row means no row has this Userid.
    if (q.numRowsAffected() == 0)
        return SaveResult::NoSuchPerson;
    return SaveResult::Saved;
}

} // namespace velora
