/*
 * Builds and runs the schema changes a station database needs. The helper functions assemble
 * CREATE TABLE and CREATE VIEW text, upgradeStatements puts them in order, and the public
 * functions pass them to TDM::execJet while holding a TDM::SchemaLock. Each public function first
 * probes with a query whether its target answers and creates only what does not. UpgradeSchema
 * runs the whole list only when T_UpdateClient does not answer, then always goes on to the record
 * key and the change notices, collecting what the operator should read. EnsureUserCtrlLog and
 * EnsureApiTables follow the same probe-then-create pattern for single tables.
 */
#include "store/db/schema_upgrade.h"

#include "store/db/change_watch.h"

#include "store/db/tdm.h"

#include <QSqlQuery>
#include <QStringList>

namespace velora {

namespace {

// Joins the column lines with ",\n" inside parentheses: createTable("Status", {"a", "b"}) gives
// "Create TABLE Status (\na,\nb)". The table name is pasted in unquoted, so only plain names fit.
QString createTable(const char *table, const QStringList &columnLines)
{
    return QStringLiteral("Create TABLE ") + QLatin1String(table) + QStringLiteral(" (\n")
        + columnLines.join(QStringLiteral(",\n")) + QLatin1Char(')');
}

QString createTCheckinout()
{
    return createTable("T_Checkinout", {QStringLiteral("Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                        QStringLiteral("Userid varchar(20) not NULL"),
                                        QStringLiteral("CheckTime Datetime"),
                                        QStringLiteral("CheckType varchar(2) NULL"),
                                        QStringLiteral("Sensorid varchar(10) NULL"),
                                        QStringLiteral("Checked Bit default 0 not NULL"),
                                        QStringLiteral("WorkType Int default 0 not NULL"),
                                        QStringLiteral("AttFlag Int default 0 not NULL")});
}

QString createTUpdateClient()
{
    return createTable("T_UpdateClient", {QStringLiteral("Clientid varchar(10) not NULL PRIMARY KEY")});
}

QString createStatus()
{
    return createTable("Status", {QStringLiteral("Statusid Int not NULL PRIMARY KEY"),
                                  QStringLiteral("StatusChar varchar(2) not NULL"),
                                  QStringLiteral("StatusText varchar(50) not NULL")});
}

QString createUserPower()
{
    return createTable("UserPower", {QStringLiteral("Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                     QStringLiteral("Userid varchar(20) not NULL"),
                                     QStringLiteral("ClientNumber varchar(10) not NULL"),
                                     QStringLiteral("PowerFlag Int not NULL")});
}

QString createUserCtrlLog()
{
    return createTable("UserCtrlLog", {QStringLiteral("Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                       QStringLiteral("Clientid varchar(10) not NULL"),
                                       QStringLiteral("Userid varchar(20) not NULL"),
                                       QStringLiteral("CheckTime Datetime default now()"),
                                       QStringLiteral("ULog varchar(150) NULL")});
}

QString createVUserClient()
{
    // The fragments are joined by newlines, so FROM never runs into the select list. The LEFT JOIN
    // keeps UserPower rows whose Userid has no Userinfo row, with null Name, Pwd and Cardnum.
    return QStringList{
        QStringLiteral("CREATE VIEW V_UserClient AS "),
        QStringLiteral("SELECT UserPower.Logid, UserPower.Userid, UserPower.ClientNumber, UserPower.PowerFlag, "
                       "Userinfo.Name, Userinfo.Pwd, Userinfo.Cardnum"),
        QStringLiteral("FROM UserPower LEFT JOIN Userinfo ON UserPower.Userid = Userinfo.Userid"),
    }.join(QLatin1Char('\n'));
}

QString createVRecord()
{
    // Every join is a LEFT JOIN, so a record stays in the view even without its person,
    // department, terminal or status. The terminal is matched by Sensorid against ClientNumber,
    // and the status by CheckType against StatusChar.
    return QStringList{
        QStringLiteral("CREATE VIEW V_Record AS "),
        QStringLiteral("SELECT Checkinout.Logid, Checkinout.Userid, Checkinout.CheckTime, Checkinout.CheckType, "
                       "Checkinout.Sensorid, Userinfo.Name, "),
        QStringLiteral("Userinfo.Deptid, Userinfo.Duty, Dept.DeptName, FingerClient.Clientid,FingerClient.ClientName, "
                       "Status.StatusText"),
        QStringLiteral("FROM (((Checkinout LEFT JOIN Userinfo ON Checkinout.Userid = Userinfo.Userid) "
                       "LEFT JOIN Dept ON Userinfo.Deptid = Dept.Deptid) "),
        QStringLiteral("LEFT JOIN FingerClient ON Checkinout.Sensorid = FingerClient.ClientNumber) "
                       "LEFT JOIN Status ON Checkinout.CheckType = Status.StatusChar"),
    }.join(QLatin1Char('\n'));
}

// The order matters: the views come last because they read UserPower, Status and
// FingerClient.ClientNumber, which the earlier statements create or add. UpgradeSchema runs each
// statement on its own, so an earlier failure does not keep the later ones from running.
QStringList upgradeStatements()
{
    return {
        createTCheckinout(),
        createTUpdateClient(),
        QStringLiteral("ALTER TABLE Basepara ADD IsAutoDownRec bit,DownRecTime varchar(50)"),
        createStatus(),
        createUserPower(),
        QStringLiteral("ALTER TABLE Userinfo ADD Picture Image"),
        QStringLiteral("ALTER TABLE FingerClient ADD ClientNumber varchar(10)"),
        QStringLiteral("ALTER TABLE FingerClient ADD Baudrate Int "),
        QStringLiteral("ALTER TABLE FingerClient ADD Floorid Int "),
        QStringLiteral("ALTER TABLE Checkinout ADD Logid Int IDENTITY (1, 1)"),
        QStringLiteral("ALTER TABLE FingerClient ADD RecStatus Int default 0"),
        QStringLiteral("ALTER TABLE FingerClient ADD MachineType Int default 0"),
        createVUserClient(),
        createVRecord(),
    };
}

// Whether a probe statement runs; the query is closed again at once.
bool answers(const TDM &dm, const QString &sql)
{
    // Any failure, whether a missing table or a connection that is not open, reads as false, and
    // the callers then try to create the object.
    return dm.run(sql).isActive();
}

} // namespace

// Databases of older stations have no unique key on the records: without it
// every full download would store every record again.
QStringList ensureRecordKey(const TDM &dm)
{
    // Nothing to do when there is no record table yet or when the key is already there.
    if (!dm.tableExists(QStringLiteral("Checkinout")) || dm.hasRecordKey())
        return {};
    QString error;
    // The unique index cannot be built while two rows share the same Userid and CheckTime; error
    // then receives the driver's text.
    if (dm.execJet(QStringLiteral("CREATE UNIQUE INDEX UK_Checkinout_Record ON Checkinout (Userid, CheckTime)"), &error)) {
        dm.forgetRecordKey();
        return {};
    }
    // This is reported as a notice, not as a failure. Because the index is still missing, the next
    // UpgradeSchema tries to add it again.
    return {QStringLiteral("The record table holds records stored twice, so it cannot get its unique key on person and "
                           "time (%1). New downloads still store each record once; remove the duplicate rows to let the "
                           "station add the key.")
                .arg(error)};
}

QStringList UpgradeSchema(const TDM &dm)
{
    // The lock is held for the whole upgrade, the record key and the change notices included.
    const TDM::SchemaLock lock(dm);
    // T_UpdateClient is created by the second statement of the list, so its presence stands for a
    // finished upgrade. The results of execJet are ignored, so a statement whose object already
    // exists just fails and the rest go on.
    if (!answers(dm, QStringLiteral("Select * from T_UpdateClient")))
        for (const QString &statement : upgradeStatements())
            dm.execJet(statement);
    // Runs whether or not the upgrade statements ran.
    QStringList notices = ensureRecordKey(dm);
    QString error;
    // A failure here becomes a notice; UpgradeSchema itself still returns normally.
    if (!EnsureChangeNotices(dm, &error))
        notices << QStringLiteral("The database does not let the station watch its tables (%1): terminals, persons and "
                                  "settings changed by other stations show here only after a restart.")
                       .arg(error);
    return notices;
}

void EnsureUserCtrlLog(const TDM &dm)
{
    const TDM::SchemaLock lock(dm);
    // Asks for no rows: only whether the table is there matters, and the logs grow for good.
    if (answers(dm, QStringLiteral("Select * from UserCtrlLog where 1=0")))
        return;
    // The result is ignored: if the creation fails, the table stays missing and the next call
    // tries again.
    dm.execJet(createUserCtrlLog());
}

bool EnsureApiTables(const TDM &dm, QString *error)
{
    const TDM::SchemaLock lock(dm);
    // Each entry pairs the table to probe for with the statements that make it. Where a table also
    // has an index, the two statements go to execJet as one list, so runStatements runs them in
    // one transaction and a failed index rolls the table back too.
    const struct {
        const char *table;
        QStringList statements;
    } tables[] = {
        {"ApiToken",
         {createTable("ApiToken", {QStringLiteral("Tokenid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                   QStringLiteral("TokenName varchar(50) not NULL"),
                                   QStringLiteral("TokenHash varchar(64) not NULL"),
                                   QStringLiteral("Scope varchar(10) not NULL"),
                                   QStringLiteral("Created varchar(20) NULL"),
                                   QStringLiteral("Revoked Int default 0 not NULL")}),
          QStringLiteral("CREATE UNIQUE INDEX UK_ApiToken_Hash ON ApiToken (TokenHash)")}},
        {"ApiWebhook",
         {createTable("ApiWebhook", {QStringLiteral("Hookid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                     QStringLiteral("Url varchar(250) not NULL"),
                                     QStringLiteral("Secret varchar(100) not NULL"),
                                     QStringLiteral("QueuedLogid Int default 0 not NULL"),
                                     QStringLiteral("Created varchar(20) NULL")})}},
        {"ApiOutbox",
         {createTable("ApiOutbox", {QStringLiteral("Outid Int IDENTITY (1, 1) not NULL PRIMARY KEY"),
                                    QStringLiteral("Hookid Int not NULL"),
                                    QStringLiteral("Logid Int not NULL")}),
          QStringLiteral("CREATE UNIQUE INDEX UK_ApiOutbox ON ApiOutbox (Hookid, Logid)")}},
    };
    // Tables are handled in array order. The first one that cannot be made stops the loop with
    // false, and the tables made before it stay in place.
    for (const auto &t : tables) {
        if (answers(dm, QStringLiteral("Select * from %1 where 1=0").arg(QLatin1String(t.table))))
            continue;
        if (!dm.execJet(t.statements, error))
            return false;
    }
    return true;
}

} // namespace velora
