/*
 * Writes persons read from a terminal into Userinfo and UserPower, and answers the transfers'
 * questions about persons and their terminal permissions. StoreBackedUpPersons opens one
 * transaction and prepares the PersonWriter statements once. It then passes each row through
 * store, inside that row's own savepoint, finishes the statements and only then commits. The other
 * functions each run one statement through TDM::run. When a caller asks for it, they turn a failed
 * query into an explained error text.
 */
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
    // A NULL column gives a null QString. The left join of PersonsOfTerminal yields NULL columns
    // for a permission whose Userinfo row is missing.
    return value.isNull() ? QString() : value.toString();
}

StationPerson personFrom(const QSqlQuery &q)
{
    // Columns are read by position: both person queries select Userid, Name, Pwd, Cardnum,
    // Groupid, UserFlag and MgFlag in this order.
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
    // Values are bound by position, in the order their placeholders appear in the prepared
    // statement. Each call below lists them in that order.
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

namespace {

// The statements of one backed-up person, prepared once for a whole run.
class PersonWriter {
public:
    explicit PersonWriter(const QSqlDatabase &db)
        : m_find(db), m_update(db), m_updateWithCard(db), m_insert(db), m_findPower(db), m_updatePower(db),
          m_insertPower(db), m_savepoint(db)
    {
    }

    // Stops at the first statement that fails to prepare; prepareError then finds that statement
    // by its error. The savepoint query runs its text directly and is never prepared.
    bool prepare()
    {
        return m_find.prepare(QStringLiteral("Select count(*) from Userinfo where Userid=:Userid")) &&
               m_update.prepare(QStringLiteral("Update Userinfo set Pwd=:Pwd,Groupid=:Groupid,MgFlag=:MgFlag,"
                                               "UserFlag=:UserFlag where Userid=:Userid")) &&
               m_updateWithCard.prepare(QStringLiteral("Update Userinfo set Pwd=:Pwd,Groupid=:Groupid,MgFlag=:MgFlag,"
                                                       "UserFlag=:UserFlag,Cardnum=:Cardnum where Userid=:Userid")) &&
               m_insert.prepare(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag) "
                                               "values(:Userid,:Name,:Cardnum,:Pwd,:Groupid,:MgFlag,:UserFlag)")) &&
               m_findPower.prepare(QStringLiteral("Select count(*) from UserPower where Userid=:Userid and "
                                                  "ClientNumber=:ClientNumber")) &&
               m_updatePower.prepare(QStringLiteral("Update UserPower set PowerFlag=:PowerFlag where Userid=:Userid "
                                                    "and ClientNumber=:ClientNumber")) &&
               m_insertPower.prepare(QStringLiteral("Insert into UserPower(Userid,ClientNumber,PowerFlag) "
                                                    "values(:Userid,:ClientNumber,:PowerFlag)"));
    }
    QSqlError prepareError() const
    {
        // The savepoint query is left out because it is never prepared. An empty QSqlError means
        // every statement prepared.
        for (const QSqlQuery *q : {&m_find, &m_update, &m_updateWithCard, &m_insert, &m_findPower, &m_updatePower,
                                   &m_insertPower})
            if (q->lastError().isValid())
                return q->lastError();
        return {};
    }

    // One person, both rows or neither: a savepoint of its own inside the run's
    // transaction (PostgreSQL refuses every later statement of a transaction
    // after a failed one unless it is rolled back to a savepoint).
    QSqlError store(const QVariantMap &row, const QString &terminalNumber)
    {
        // When the savepoint itself cannot be set, none of the person's statements run.
        if (!m_savepoint.exec(QStringLiteral("SAVEPOINT backed_up_person")))
            return m_savepoint.lastError();
        const QSqlError error = statements(row, terminalNumber);
        // The outcome of the rollback or release is not checked; the caller sees only the error of
        // the person's statements.
        m_savepoint.exec(error.isValid() ? QStringLiteral("ROLLBACK TO SAVEPOINT backed_up_person")
                                         : QStringLiteral("RELEASE SAVEPOINT backed_up_person"));
        return error;
    }

    void finish()
    {
        // Releases the results of all eight queries before StoreBackedUpPersons commits.
        for (QSqlQuery *q : {&m_find, &m_update, &m_updateWithCard, &m_insert, &m_findPower, &m_updatePower,
                             &m_insertPower, &m_savepoint})
            q->finish();
    }

private:
    QSqlError statements(const QVariantMap &row, const QString &terminalNumber)
    {
        // These are the keys MemUserRow writes. A missing key reads as an empty text or as 0.
        const QString userid = row.value(QStringLiteral("Ucode")).toString();
        const QString card = row.value(QStringLiteral("UCardNo")).toString();
        const QString password = row.value(QStringLiteral("Upwd")).toString();
        const int group = row.value(QStringLiteral("Ugroup")).toInt();
        const int privilege = row.value(QStringLiteral("UAuth")).toInt();
        const int mode = row.value(QStringLiteral("Uattmode")).toInt();

        // The count query must yield a row. A failed exec or an empty result returns that query's
        // error.
        if (!exec(m_find, {userid}) || !m_find.next())
            return m_find.lastError();
        const bool known = m_find.value(0).toInt() > 0;
        // Released before the same prepared statement runs again for the next person.
        m_find.finish();
        // UAuth goes into MgFlag and Uattmode into UserFlag in all three statements. Name is
        // written only by the insert, cut to 50 characters.
        QSqlQuery &person = known ? (card.isEmpty() ? m_update : m_updateWithCard) : m_insert;
        const bool stored =
            known ? (card.isEmpty() ? exec(person, {password, group, privilege, mode, userid})
                                    : exec(person, {password, group, privilege, mode, card, userid}))
                  : exec(person, {userid, row.value(QStringLiteral("Uname")).toString().left(NameColumnSize), card,
                                  password, group, privilege, mode});
        if (!stored)
            return person.lastError();

        // The UserPower row is found the same way. An existing row only has its PowerFlag replaced
        // with the privilege.
        if (!exec(m_findPower, {userid, terminalNumber}) || !m_findPower.next())
            return m_findPower.lastError();
        const bool held = m_findPower.value(0).toInt() > 0;
        m_findPower.finish();
        QSqlQuery &power = held ? m_updatePower : m_insertPower;
        if (!(held ? exec(power, {privilege, userid, terminalNumber}) : exec(power, {userid, terminalNumber, privilege})))
            return power.lastError();
        return {};
    }

    QSqlQuery m_find, m_update, m_updateWithCard, m_insert, m_findPower, m_updatePower, m_insertPower, m_savepoint;
};

} // namespace

QStringList StoreBackedUpPersons(const TDM &dm, const QList<QVariantMap> &rows, const QString &terminalNumber)
{
    QStringList errors;
    // With no rows, no transaction is opened, and the empty list matches the zero rows.
    if (rows.isEmpty())
        return errors;
    QSqlDatabase db = dm.database();
    // One explanation repeated once per row keeps the result as long as rows, whatever step
    // failed.
    auto allFailed = [&](const QSqlError &error) {
        const QString text = dm.explain(error);
        QStringList all;
        for (int i = 0; i < rows.size(); ++i)
            all << text;
        return all;
    };
    if (!db.transaction())
        return allFailed(db.lastError());
    {
        // Kept until the transaction ends: PostgreSQL cannot free a failed
        // statement inside the transaction it broke.
        PersonWriter writer(db);
        // A statement that fails to prepare fails every row. Nothing has been written yet, so the
        // rollback only closes the open transaction.
        if (!writer.prepare()) {
            const QSqlError error = writer.prepareError();
            db.rollback();
            return allFailed(error);
        }
        // A failed person is rolled back to its own savepoint, and the loop goes on with the next
        // person.
        for (const QVariantMap &row : rows) {
            const QSqlError error = writer.store(row, terminalNumber);
            errors << (error.isValid() ? dm.explain(error) : QString());
        }
        writer.finish();
        // A failed commit also loses the persons that were reported as stored, so every row is
        // reported failed instead.
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            db.rollback();
            return allFailed(error);
        }
    }
    return errors;
}

QList<StationPerson> PersonsOfTerminal(const TDM &dm, const QString &terminalNumber, QString *error)
{
    // UserPower drives the query, so a permission whose Userinfo row is missing still yields a
    // person, with an empty name and other fields.
    QSqlQuery q = dm.run(QStringLiteral("Select UserPower.Userid,Userinfo.Name,Userinfo.Pwd,Userinfo.Cardnum,"
                                        "Userinfo.Groupid,Userinfo.UserFlag,Userinfo.MgFlag from UserPower "
                                        "left join Userinfo on UserPower.Userid=Userinfo.Userid "
                                        "where UserPower.ClientNumber=:clientnumber order by UserPower.Userid"),
                         {terminalNumber});
    QList<StationPerson> persons;
    // On failure the error is set only when asked for. The loop below then finds no rows and the
    // list stays empty.
    if (!q.isActive() && error)
        *error = dm.explain(q.lastError());
    while (q.next())
        persons << personFrom(q);
    return persons;
}

QList<StationPerson> PersonsByNumber(const TDM &dm, const QStringList &numbers, QStringList *missing, QString *error)
{
    QList<StationPerson> persons;
    // One query per number keeps the result in the order given; unknown numbers are skipped.
    for (const QString &number : numbers) {
        QSqlQuery q = dm.run(QStringLiteral("Select Userid,Name,Pwd,Cardnum,Groupid,UserFlag,MgFlag from Userinfo "
                                            "where Userid=:Userid"),
                             {number});
        // The first failed query returns an empty list and drops the persons found before it.
        // missing may already hold some numbers by then.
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
    // A failed query reads as no permission.
    return q.next() && q.value(0).toInt() > 0;
}

bool RemovePermission(const TDM &dm, const QString &userid, const QString &terminalNumber, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Delete from UserPower where userid=:userid and clientnumber=:clientnumber"),
                         {userid, terminalNumber});
    if (!q.isActive() && error)
        *error = dm.explain(q.lastError());
    // Success does not mean a row was deleted: a permission that did not exist counts as removed
    // too.
    return q.isActive();
}

bool GrantPermission(const TDM &dm, const QString &userid, const QString &terminalNumber, int powerFlag,
                     QString *error)
{
    // An existing row is kept as it is, and its PowerFlag is not changed to powerFlag. A failed
    // check reads as no row, so the insert is tried.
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
    // A failed query gives an empty text, the same as a person with no terminals.
    return numbers.join(QLatin1Char(','));
}

} // namespace velora::PersonTransferStore
