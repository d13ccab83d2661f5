/*
 * Reads and writes the UserPower rows that link persons to the terminals they may use, copies one
 * person's group, flag and rows to other persons, and keeps the tick state of a terminal picker.
 * Each person's writes run in a Transaction of their own, so a failure undoes only that person's
 * changes, and persons handled earlier stay committed. PermissionTicks holds the terminals of each
 * group, taken from the terminal registry.
 */
#include "personnel/permissions.h"

#include "store/db/tdm.h"
#include "store/terminal_registry.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velora {

namespace {

// Runs statements as one transaction; the first failure undoes them all.
class Transaction {
public:
    explicit Transaction(const TDM &dm) : m_dm(dm), m_db(dm.database()) { m_open = m_db.transaction(); }
    // Leaving scope while the transaction is still open rolls it back; this is how an early return
    // after a failed run undoes that person's statements.
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool run(const QString &sql, const QVariantList &values, QString *error)
    {
        QSqlQuery q = m_dm.run(sql, values);
        if (q.isActive())
            return true;
        if (error)
            *error = m_dm.explain(q.lastError());
        return false;
    }
    // A transaction that never began is reported with the database's error. m_open is cleared
    // before the commit so the destructor does not roll back a second time.
    bool commit(QString *error)
    {
        if (!m_open) {
            if (error)
                *error = m_dm.explain(m_db.lastError());
            return false;
        }
        m_open = false;
        if (m_db.commit())
            return true;
        if (error)
            *error = m_dm.explain(m_db.lastError());
        m_db.rollback();
        return false;
    }

private:
    const TDM &m_dm;
    QSqlDatabase m_db;
    bool m_open = false;
};

// Two values are compared as numbers when both parse as integers, so "007" and " 7" match;
// otherwise the trimmed texts must be equal.
bool sameTerminal(const QString &a, const QString &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const qlonglong x = a.trimmed().toLongLong(&aNumber);
    const qlonglong y = b.trimmed().toLongLong(&bNumber);
    return aNumber && bNumber ? x == y : a.trimmed() == b.trimmed();
}

} // namespace

QStringList PersonTerminalNumbers(const TDM &dm, const QString &userid, QString *error)
{
    QStringList numbers;
    QSqlQuery q = dm.run(QStringLiteral("Select ClientNumber from UserPower where Userid=:Userid order by ClientNumber"),
                         {userid});
    // A failed read returns an empty list and fills *error when one is given.
    if (!q.isActive() && error)
        *error = dm.explain(q.lastError());
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

bool SetPermissions(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers, QString *error)
{
    // Replaces each person's rows: all are deleted, then one row is added per terminal with
    // PowerFlag 0, so an empty terminal list leaves the person with none.
    for (const QString &userid : userids) {
        Transaction t(dm);
        if (!t.run(QStringLiteral("Delete from Userpower where Userid=:Userid"), {userid}, error))
            return false;
        for (const QString &number : terminalNumbers)
            if (!t.run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) "
                                      "Values(:Userid,:ClientNumber,:PowerFlag)"),
                       {userid, number, 0}, error))
                return false;
        if (!t.commit(error))
            return false;
    }
    return true;
}

bool GrantTerminals(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers, QString *error)
{
    for (const QString &userid : userids) {
        // The held numbers are read outside the transaction and without an error pointer, so a
        // failed read leaves the list empty. Numbers are matched as exact text, not through
        // sameTerminal.
        const QStringList held = PersonTerminalNumbers(dm, userid);
        Transaction t(dm);
        for (const QString &number : terminalNumbers) {
            if (held.contains(number))
                continue;
            if (!t.run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) "
                                      "Values(:Userid,:ClientNumber,:PowerFlag)"),
                       {userid, number, 0}, error))
                return false;
        }
        if (!t.commit(error))
            return false;
    }
    return true;
}

bool RevokeTerminals(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers, QString *error)
{
    for (const QString &userid : userids) {
        Transaction t(dm);
        // Deleting a pair that does not exist removes nothing and still counts as success.
        for (const QString &number : terminalNumbers)
            if (!t.run(QStringLiteral("Delete from Userpower where Userid=:Userid and ClientNumber=:ClientNumber"),
                       {userid, number}, error))
                return false;
        if (!t.commit(error))
            return false;
    }
    return true;
}

bool PersonExists(const TDM &dm, const QString &userid)
{
    return dm.run(QStringLiteral("Select Userid from Userinfo where Userid=:Userid"), {userid}).next();
}

CopyResult CopyPermissions(const TDM &dm, const QString &sourceId, const QStringList &targetIds,
                           const std::function<void(int)> &progress, QString *error)
{
    QSqlQuery source = dm.run(QStringLiteral("Select Groupid, UserFlag from Userinfo where Userid=:Userid"), {sourceId});
    // A missing source row, or a failed read, gives NoSuchSource.
    if (!source.next())
        return CopyResult::NoSuchSource;
    const QVariant groupid = source.value(0);
    const QVariant userFlag = source.value(1);
    source.finish();
    QList<QPair<QVariant, QVariant>> powers;  // terminal, PowerFlag
    QSqlQuery rows = dm.run(QStringLiteral("Select ClientNumber, PowerFlag from Userpower where userid=:userid"), {sourceId});
    if (!rows.isActive()) {
        if (error)
            *error = dm.explain(rows.lastError());
        return CopyResult::Failed;
    }
    // Every source row is read into memory and the cursor is released before any target is
    // written.
    while (rows.next())
        powers.append({rows.value(0), rows.value(1)});
    rows.finish();

    int done = 0;
    for (const QString &target : targetIds) {
        // The source itself is skipped but still advances progress: targets A, source, B report 1,
        // 2, 3.
        if (target != sourceId) {
            Transaction t(dm);
            bool ok = t.run(QStringLiteral("update userinfo set groupid=:groupid,userflag=:userflag where userid=:userid"),
                            {groupid, userFlag, target}, error) &&
                      t.run(QStringLiteral("Delete from userpower where userid=:userid"), {target}, error);
            // Once ok is false, the && runs no further statements, so *error keeps the first
            // failure.
            for (const auto &[terminal, flag] : powers)
                ok = ok && t.run(QStringLiteral("Insert into Userpower (userid,clientnumber,powerflag) "
                                                "values(:userid,:clientnumber,:powerflag)"),
                                 {target, terminal, flag}, error);
            // A failing target ends the copy, and the targets before it stay changed.
            if (!ok || !t.commit(error))
                return CopyResult::Failed;
        }
        if (progress)
            progress(++done);
    }
    return CopyResult::Done;
}

PermissionTicks PermissionTicks::load(const TDM &dm, QString *error)
{
    PermissionTicks ticks;
    TerminalRegistry registry(dm.database());
    // Filled from the last group down, as the tree of groups always was.
    for (int g = GroupCount - 1; g >= 0; --g) {
        for (const TerminalRow &row : registry.load(g))
            ticks.addTerminal(g, row.clientNumber, row.clientName);
        // The remaining groups are still loaded after an error; *error keeps only the first error
        // the registry reported.
        if (error && error->isEmpty() && !registry.lastError().isEmpty())
            *error = registry.lastError();
    }
    return ticks;
}

void PermissionTicks::addTerminal(int group, const QString &number, const QString &name)
{
    if (group >= 0 && group < GroupCount)
        m_groups[group].terminals.append(Terminal{number, name, false});
}

// A group stays ticked while any of its terminals is ticked, so unticking its last ticked terminal
// unticks the group. The indexes are not checked here; toggleTerminal checks them, and tickNumbers
// passes only indexes it has found.
void PermissionTicks::setTerminal(int g, int t, bool ticked)
{
    Group &group = m_groups[g];
    group.terminals[t].ticked = ticked;
    if (ticked) {
        group.ticked = true;
        return;
    }
    for (const Terminal &terminal : group.terminals)
        if (terminal.ticked)
            return;
    group.ticked = false;
}

void PermissionTicks::toggleGroup(int g)
{
    if (g < 0 || g >= GroupCount)
        return;
    Group &group = m_groups[g];
    group.ticked = !group.ticked;
    for (Terminal &terminal : group.terminals)
        terminal.ticked = group.ticked;
}

void PermissionTicks::toggleTerminal(int g, int t)
{
    if (g < 0 || g >= GroupCount || t < 0 || t >= m_groups[g].terminals.size())
        return;
    setTerminal(g, t, !m_groups[g].terminals[t].ticked);
}

void PermissionTicks::tickNumbers(const QStringList &numbers)
{
    for (const QString &number : numbers) {
        // The lambda's return ends the search at the first match, so a number listed in two groups
        // ticks it only in the lower group. Unknown numbers are ignored, and nothing is ever
        // unticked.
        [&] {
            for (int g = 0; g < GroupCount; ++g)
                for (int t = 0; t < m_groups[g].terminals.size(); ++t)
                    if (sameTerminal(m_groups[g].terminals[t].number, number)) {
                        setTerminal(g, t, true);
                        return;
                    }
        }();
    }
}

QStringList PermissionTicks::tickedNumbers() const
{
    QStringList numbers;
    // The numbers come back in group order, then terminal order, as the picker stores them rather
    // than as they were passed to tickNumbers.
    for (const Group &group : m_groups)
        for (const Terminal &terminal : group.terminals)
            if (terminal.ticked)
                numbers << terminal.number;
    return numbers;
}

} // namespace velora
