#include "personnel_sync/person_transfer_store.h"

#include "store/db/tdm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velora::PersonTransferStore {

namespace {

// Userinfo.Name holds 50 characters; a longer name from a terminal (up to 64
// bytes of UTF-8) is cut rather than refused.
constexpr int NameColumnSize = 50;

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

StationPerson personFrom(const QSqlQuery &q)
{
    StationPerson p;
    p.userid = text(q.value(0));
    p.name = text(q.value(1));
    p.password = text(q.value(2));
    p.cardNumber = text(q.value(3));
    p.groupId = text(q.value(4));
    p.userFlag = text(q.value(5));
    p.mgFlag = text(q.value(6));
    return p;
}

bool exec(QSqlQuery &q, const QVariantList &values)
{
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

bool StoreBackedUpPerson(const TDM &dm, const QVariantMap &row, const QString &terminalNumber, QString *error)
{
    const QString userid = row.value(QStringLiteral("Ucode")).toString();
    const QString card = row.value(QStringLiteral("UCardNo")).toString();
    const QString password = row.value(QStringLiteral("Upwd")).toString();
    const int group = row.value(QStringLiteral("Ugroup")).toInt();
    const int privilege = row.value(QStringLiteral("UAuth")).toInt();
    const int mode = row.value(QStringLiteral("Uattmode")).toInt();

    QSqlDatabase db = dm.database();
    if (!db.transaction()) {
        if (error)
            *error = dm.explain(db.lastError());
        return false;
    }
    // Kept until the transaction ends: PostgreSQL cannot free a failed statement
    // inside the transaction it broke.
    QSqlQuery find(db), person(db), findPower(db), power(db);
    bool ok = find.prepare(QStringLiteral("Select count(*) from Userinfo where Userid=:Userid")) &&
              exec(find, {userid}) && find.next();
    if (ok) {
        const bool known = find.value(0).toInt() > 0;
        find.finish();
        if (known && card.isEmpty())
            ok = person.prepare(QStringLiteral("Update Userinfo set Pwd=:Pwd,Groupid=:Groupid,MgFlag=:MgFlag,"
                                               "UserFlag=:UserFlag where Userid=:Userid")) &&
                 exec(person, {password, group, privilege, mode, userid});
        else if (known)
            ok = person.prepare(QStringLiteral("Update Userinfo set Pwd=:Pwd,Groupid=:Groupid,MgFlag=:MgFlag,"
                                               "UserFlag=:UserFlag,Cardnum=:Cardnum where Userid=:Userid")) &&
                 exec(person, {password, group, privilege, mode, card, userid});
        else
            ok = person.prepare(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag) "
                                               "values(:Userid,:Name,:Cardnum,:Pwd,:Groupid,:MgFlag,:UserFlag)")) &&
                 exec(person, {userid, row.value(QStringLiteral("Uname")).toString().left(NameColumnSize), card,
                               password, group, privilege, mode});
    }
    QSqlQuery *failed = ok ? nullptr : (find.lastError().isValid() ? &find : &person);
    if (ok) {
        ok = findPower.prepare(QStringLiteral("Select count(*) from UserPower where Userid=:Userid and "
                                              "ClientNumber=:ClientNumber")) &&
             exec(findPower, {userid, terminalNumber}) && findPower.next();
        if (ok) {
            const bool held = findPower.value(0).toInt() > 0;
            findPower.finish();
            ok = held ? power.prepare(QStringLiteral("Update UserPower set PowerFlag=:PowerFlag where Userid=:Userid "
                                                     "and ClientNumber=:ClientNumber")) &&
                            exec(power, {privilege, userid, terminalNumber})
                      : power.prepare(QStringLiteral("Insert into UserPower(Userid,ClientNumber,PowerFlag) "
                                                     "values(:Userid,:ClientNumber,:PowerFlag)")) &&
                            exec(power, {userid, terminalNumber, privilege});
        }
        if (!ok)
            failed = findPower.lastError().isValid() ? &findPower : &power;
    }
    if (ok) {
        person.finish();
        power.finish();
        ok = db.commit();
    }
    if (!ok) {
        if (error)
            *error = dm.explain(failed ? failed->lastError() : db.lastError());
        db.rollback();
    }
    return ok;
}

QList<StationPerson> PersonsOfTerminal(const TDM &dm, const QString &terminalNumber, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Select UserPower.Userid,Userinfo.Name,Userinfo.Pwd,Userinfo.Cardnum,"
                                        "Userinfo.Groupid,Userinfo.UserFlag,Userinfo.MgFlag from UserPower "
                                        "left join Userinfo on UserPower.Userid=Userinfo.Userid "
                                        "where UserPower.ClientNumber=:clientnumber order by UserPower.Userid"),
                         {terminalNumber});
    QList<StationPerson> persons;
    if (!q.isActive() && error)
        *error = dm.explain(q.lastError());
    while (q.next())
        persons << personFrom(q);
    return persons;
}

QList<StationPerson> PersonsByNumber(const TDM &dm, const QStringList &numbers, QStringList *missing, QString *error)
{
    QList<StationPerson> persons;
    for (const QString &number : numbers) {
        QSqlQuery q = dm.run(QStringLiteral("Select Userid,Name,Pwd,Cardnum,Groupid,UserFlag,MgFlag from Userinfo "
                                            "where Userid=:Userid"),
                             {number});
        if (!q.isActive()) {
            if (error)
                *error = dm.explain(q.lastError());
            return {};
        }
        if (q.next())
            persons << personFrom(q);
        else if (missing)
            *missing << number;
    }
    return persons;
}

bool MayTransfer(const TDM &dm, const QString &userid, const QString &terminalNumber)
{
    QSqlQuery q = dm.run(QStringLiteral("Select count(*) from UserPower where Userid=:Userid and "
                                        "ClientNumber=:ClientNumber"),
                         {userid, terminalNumber});
    return q.next() && q.value(0).toInt() > 0;
}

bool RemovePermission(const TDM &dm, const QString &userid, const QString &terminalNumber)
{
    return dm.run(QStringLiteral("Delete from UserPower where userid=:userid and clientnumber=:clientnumber"),
                  {userid, terminalNumber})
        .isActive();
}

bool GrantPermission(const TDM &dm, const QString &userid, const QString &terminalNumber, int powerFlag,
                     QString *error)
{
    if (MayTransfer(dm, userid, terminalNumber))
        return true;
    QSqlQuery q = dm.run(QStringLiteral("Insert into UserPower(Userid,ClientNumber,PowerFlag) "
                                        "values(:Userid,:ClientNumber,:PowerFlag)"),
                         {userid, terminalNumber, powerFlag});
    if (!q.isActive() && error)
        *error = dm.explain(q.lastError());
    return q.isActive();
}

QString PersonTerminals(const TDM &dm, const QString &userid)
{
    QSqlQuery q = dm.run(QStringLiteral("Select ClientNumber from UserPower where Userid=:Userid order by ClientNumber"),
                         {userid});
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    return numbers.join(QLatin1Char(','));
}

} // namespace velora::PersonTransferStore
