/*
 * Checks UpgradeSchema and its helper steps against new databases and against old-style files
 * written straight to the engine. Each table or view is reduced to a line listing its columns, and
 * the lines are compared with expected layouts built by editing one another: delivered, then
 * upgraded, then old-file. Other tests cover numbering of existing records, adding the unique
 * record key, running the upgrade twice, EnsureUserCtrlLog and SeedStatus with its cache. Unlike
 * the record tests, init only builds the database; openDm opens the module later, so a test can
 * first write an old file.
 */
#include "engine_database.h"

#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace velora;
using velora::test::EngineDatabase;

namespace {

// The expected layouts edit lines by position, so this order fixes which table each index means.
// For example, 9 is T_Checkinout and 13 is UserCtrlLog.
const QStringList TableNames{
    QStringLiteral("Userinfo"),    QStringLiteral("Dept"),          QStringLiteral("Checkinout"),
    QStringLiteral("FingerClient"), QStringLiteral("BasePara"),     QStringLiteral("CheckLog"),
    QStringLiteral("Usershift"),   QStringLiteral("UserTempshift"), QStringLiteral("UserLeave"),
    QStringLiteral("T_Checkinout"), QStringLiteral("T_UpdateClient"), QStringLiteral("Status"),
    QStringLiteral("UserPower"),   QStringLiteral("UserCtrlLog"),   QStringLiteral("V_UserClient"),
    QStringLiteral("V_Record"),
};

// One line per table or view: its columns in order, lower case, or "-" when missing.
QStringList layout(const TDM &dm)
{
    QStringList lines;
    for (const QString &table : TableNames) {
        // WHERE 1=0 gives the columns without any rows. A missing table leaves the query inactive,
        // and its line becomes "-".
        const QSqlQuery q = dm.run(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
        QStringList columns;
        for (int i = 0; q.isActive() && i < q.record().count(); ++i)
            columns << q.record().fieldName(i).toLower();
        lines << table + QStringLiteral(": ") + (q.isActive() ? columns.join(QLatin1Char(',')) : QStringLiteral("-"));
    }
    return lines;
}

// Userinfo as delivered. The upgrade appends picture.
const QString UserinfoColumns = QStringLiteral(
    "userid,name,sex,pwd,deptid,nation,brithday,employdate,telephone,duty,nativeplace,idcard,address,mobile,"
    "educated,polity,specialty,remark,mgflag,cardnum,userflag,groupid");

QStringList deliveredLayout()
{
    // This is what a new database holds before UpgradeSchema: every table from index 9 on is
    // missing.
    return {
        QStringLiteral("Userinfo: ") + UserinfoColumns,
        QStringLiteral("Dept: deptid,deptname,supdeptid"),
        // The record number is the engine's own in a new database (no trigger to keep it).
        QStringLiteral("Checkinout: logid,userid,checktime,checktype,sensorid,checked,worktype,attflag"),
        QStringLiteral("FingerClient: clientid,clientname,linkmode,ipaddress"),
        QStringLiteral("BasePara: company"),
        QStringLiteral("CheckLog: logid,userid,checktime"),
        QStringLiteral("Usershift: logid,userid,begindate,enddate"),
        QStringLiteral("UserTempshift: logid,userid,workdate"),
        QStringLiteral("UserLeave: logid,userid,begintime,endtime"),
        QStringLiteral("T_Checkinout: -"),
        QStringLiteral("T_UpdateClient: -"),
        QStringLiteral("Status: -"),
        QStringLiteral("UserPower: -"),
        QStringLiteral("UserCtrlLog: -"),
        QStringLiteral("V_UserClient: -"),
        QStringLiteral("V_Record: -"),
    };
}

QStringList upgradedLayout()
{
    // Adds columns to Userinfo, FingerClient and BasePara, and creates the tables and views at 9
    // to 12, 14 and 15. UserCtrlLog, at 13, stays missing because UpgradeSchema does not create
    // it.
    QStringList lines = deliveredLayout();
    lines[0] += QStringLiteral(",picture");
    lines[3] += QStringLiteral(",clientnumber,baudrate,floorid,recstatus,machinetype");
    lines[4] += QStringLiteral(",isautodownrec,downrectime");
    lines[9] = QStringLiteral("T_Checkinout: logid,userid,checktime,checktype,sensorid,checked,worktype,attflag");
    lines[10] = QStringLiteral("T_UpdateClient: clientid");
    lines[11] = QStringLiteral("Status: statusid,statuschar,statustext");
    lines[12] = QStringLiteral("UserPower: logid,userid,clientnumber,powerflag");
    lines[14] = QStringLiteral("V_UserClient: logid,userid,clientnumber,powerflag,name,pwd,cardnum");
    lines[15] = QStringLiteral(
        "V_Record: logid,userid,checktime,checktype,sensorid,name,deptid,duty,deptname,clientid,clientname,statustext");
    return lines;
}

// The delivered tables as an older station left them, with data: no unique
// key on the records, no tables beyond those the views join.
const QStringList OldFile{
    QStringLiteral("Create TABLE Userinfo (\nUserid varchar(20) not NULL PRIMARY KEY,\nName varchar(50) NULL,\n"
                   "Pwd varchar(50) NULL,\nDeptid Int NULL,\nDuty varchar(50) NULL,\nCardnum varchar(20) NULL)"),
    QStringLiteral("Create TABLE Dept (\nDeptid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\nDeptName varchar(50) not NULL,\n"
                   "SupDeptid Int default 0 not NULL)"),
    QStringLiteral("Create TABLE Checkinout (\nUserid varchar(20) not NULL,\nCheckTime Datetime,\nCheckType varchar(2) NULL,\n"
                   "Sensorid varchar(10) NULL,\nChecked Bit default 0 not NULL,\nWorkType Int default 0 not NULL,\n"
                   "AttFlag Int default 0 not NULL)"),
    QStringLiteral("Create TABLE FingerClient (\nClientid Int not NULL,\nClientName varchar(50) NULL,\nLinkMode Int NULL,\n"
                   "IPaddress varchar(50) NULL)"),
    QStringLiteral("Create TABLE BasePara (\nCompany varchar(100) NULL)"),
    QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values('1001','Li',1)"),
    QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('Head office',0)"),
    QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) values('1001','2012-05-01 08:00:00','I','1')"),
    QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) values('1001','2012-05-01 17:30:00','O','1')"),
    QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) values('1002','2012-05-02 08:00:00','I','2')"),
    QStringLiteral("Insert into FingerClient(Clientid,ClientName,LinkMode,IPaddress) values(7,'Gate',1,'10.0.0.7')"),
    QStringLiteral("Insert into BasePara(Company) values('Velora')"),
};

QStringList oldFileLayout()
{
    // Userinfo keeps the old file's six columns and gains picture. CheckLog, Usershift,
    // UserTempshift and UserLeave are absent from the old file, and the upgrade does not add them.
    QStringList lines = upgradedLayout();
    lines[0] = QStringLiteral("Userinfo: userid,name,pwd,deptid,duty,cardnum,picture");
    // An older station's records get their number from the upgrade, as the last column.
    lines[2] = QStringLiteral("Checkinout: userid,checktime,checktype,sensorid,checked,worktype,attflag,logid");
    for (int i : {5, 6, 7, 8})
        lines[i] = TableNames.at(i) + QStringLiteral(": -");
    return lines;
}

// Record numbers with their persons and times, in number order.
QStringList numberedRecords(const TDM &dm)
{
    // Ordered by Logid, so the list shows the order in which numbers were given.
    QSqlQuery q = dm.run(QStringLiteral("Select Logid,Userid,CheckTime from Checkinout order by Logid"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(),
                                               dateTimeFromDb(q.value(2)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return rows;
}

bool insertRecord(const TDM &dm, const QString &userid, const QDateTime &time)
{
    // The same insert as the record tests, with WorkType 0 and AttFlag 1. It returns false when
    // the row is refused.
    return dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                 "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag)"),
                  {userid, time, QStringLiteral("I"), QStringLiteral("1"), 0, 1})
        .isActive();
}

QStringList statusRows(const TDM &dm)
{
    // Each row is formatted as "id char text" from QryStatus's first three columns.
    QSqlQuery q = dm.QryStatus();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return rows;
}

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    // Created in openDm, not in init, so a test can first write the old file directly.
    std::unique_ptr<TDM> m_dm;

    // Opens the module on the test's database.
    bool openDm()
    {
        QString error;
        m_dm = std::make_unique<TDM>();
        // A failed open is reported as a warning; the return of isOpen lets the caller's QVERIFY
        // fail.
        if (!m_dm->open(m_db->connection(), &error))
            qWarning("%s", qPrintable(error));
        return m_dm->isOpen();
    }

private slots:
    void initTestCase_data() { velora::test::addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
    }

    void cleanup()
    {
        // The module is released before the database it runs on.
        m_dm.reset();
        m_db.reset();
    }

    void newDatabaseStartsAsDeliveredAndIsUpgraded()
    {
        // A new database opens in the delivered layout, and only UpgradeSchema brings it to the
        // upgraded one.
        QVERIFY(openDm());
        QCOMPARE(layout(*m_dm), deliveredLayout());
        UpgradeSchema(*m_dm);
        QCOMPARE(layout(*m_dm), upgradedLayout());
    }

    // After a reopen, the stored record is still there and the dropped CheckLog is not created
    // again, so opening an existing database keeps it as it stands.
    void existingDatabaseIsNeverRebuilt()
    {
        QVERIFY(openDm());
        QVERIFY(insertRecord(*m_dm, QStringLiteral("5"), QDateTime(QDate(2012, 5, 1), QTime(8, 0))));
        QVERIFY(m_dm->run(QStringLiteral("DROP TABLE CheckLog")).isActive());
        m_dm->close();
        QVERIFY(openDm());
        QSqlQuery records = m_dm->run(QStringLiteral("Select count(*) from Checkinout"));
        QVERIFY(records.next());
        QCOMPARE(records.value(0).toInt(), 1);
        QVERIFY(!m_dm->tableExists(QStringLiteral("CheckLog")));
    }

    void oldFileIsUpgradedWithItsData()
    {
        QString error;
        // The old statements bypass the module, so the file looks exactly as an older station left
        // it.
        QVERIFY2(m_db->execJetDirectly(OldFile, &error), qPrintable(error));
        QVERIFY(openDm());
        UpgradeSchema(*m_dm);
        QCOMPARE(layout(*m_dm), oldFileLayout());

        // The records already there are numbered in the order they were stored; new ones follow.
        QCOMPARE(numberedRecords(*m_dm), (QStringList{QStringLiteral("1 1001 2012-05-01 08:00:00"),
                                                      QStringLiteral("2 1001 2012-05-01 17:30:00"),
                                                      QStringLiteral("3 1002 2012-05-02 08:00:00")}));
        // The next record follows the three that were numbered, taking Logid 4.
        QVERIFY(insertRecord(*m_dm, QStringLiteral("1003"), QDateTime(QDate(2012, 5, 3), QTime(9, 0))));
        QCOMPARE(m_dm->lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toInt(), 4);

        // The added columns start as follows: RecStatus and MachineType read 0, while ClientNumber
        // and IsAutoDownRec are null. The old Company value is kept.
        QSqlQuery terminal = m_dm->run(QStringLiteral("Select RecStatus,MachineType,ClientNumber from FingerClient"));
        QVERIFY(terminal.next());
        QCOMPARE(terminal.value(0).toInt(), 0);
        QCOMPARE(terminal.value(1).toInt(), 0);
        QVERIFY(terminal.value(2).isNull());
        QSqlQuery company = m_dm->run(QStringLiteral("Select Company,IsAutoDownRec from BasePara"));
        QVERIFY(company.next());
        QCOMPARE(company.value(0).toString(), QStringLiteral("Velora"));
        QVERIFY(company.value(1).isNull());
    }

    // An older station's record table gets its unique key where its rows allow;
    // where rows stored twice forbid it, the operator hears so once.
    void recordKeyIsAddedWhereTheRowsAllow_data()
    {
        QTest::addColumn<bool>("storedTwice");
        QTest::newRow("every record once") << false;
        QTest::newRow("a record stored twice") << true;
    }

    void recordKeyIsAddedWhereTheRowsAllow()
    {
        QFETCH(bool, storedTwice);
        QString error;
        QStringList old = OldFile;
        // A database with T_UpdateClient counts as current, as
        // updateClientAloneMarksTheDatabaseCurrent shows, yet the record key is still attempted
        // here.
        old << QStringLiteral("Create TABLE T_UpdateClient (Clientid varchar(10) not NULL PRIMARY KEY)");
        if (storedTwice)
            old << QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) "
                                  "values('1001','2012-05-01 08:00:00','I','1')");
        QVERIFY2(m_db->execJetDirectly(old, &error), qPrintable(error));
        QVERIFY(openDm());
        QVERIFY(!m_dm->hasRecordKey());
        const QStringList notices = UpgradeSchema(*m_dm);
        QCOMPARE(m_dm->hasRecordKey(), !storedTwice);
        QCOMPARE(notices.size(), storedTwice ? 1 : 0);
        // A second run gives the same count: one notice while the duplicate remains, and none once
        // the key exists.
        QCOMPARE(UpgradeSchema(*m_dm).size(), notices.size());
    }

    void newDatabaseHasTheRecordKey()
    {
        // A new database gets the key with no notice.
        QVERIFY(openDm());
        QVERIFY(UpgradeSchema(*m_dm).isEmpty());
        QVERIFY(m_dm->hasRecordKey());
    }

    void upgradeTwiceIsUpgradeOnce_data()
    {
        QTest::addColumn<bool>("forgetUpgrade");
        QTest::newRow("marked current") << false;
        // Every statement runs again and fails on what is already there.
        QTest::newRow("T_UpdateClient lost in between") << true;
    }

    // Whether or not T_UpdateClient is dropped between the runs, the second run must change
    // neither the layout nor the numbering. The next record still takes Logid 4.
    void upgradeTwiceIsUpgradeOnce()
    {
        QFETCH(bool, forgetUpgrade);
        QString error;
        QVERIFY2(m_db->execJetDirectly(OldFile, &error), qPrintable(error));
        QVERIFY(openDm());
        UpgradeSchema(*m_dm);
        const QStringList once = layout(*m_dm);
        const QStringList recordsOnce = numberedRecords(*m_dm);

        if (forgetUpgrade)
            QVERIFY(m_dm->run(QStringLiteral("DROP TABLE T_UpdateClient")).isActive());
        UpgradeSchema(*m_dm);
        QCOMPARE(layout(*m_dm), once);
        QCOMPARE(numberedRecords(*m_dm), recordsOnce);
        QVERIFY(insertRecord(*m_dm, QStringLiteral("1003"), QDateTime(QDate(2012, 5, 3), QTime(9, 0))));
        QCOMPARE(m_dm->lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toInt(), 4);
    }

    void updateClientAloneMarksTheDatabaseCurrent()
    {
        QVERIFY(openDm());
        QVERIFY(m_dm->execJet(QStringLiteral("Create TABLE T_UpdateClient (\nClientid varchar(10) not NULL PRIMARY KEY)")));
        QStringList expected = deliveredLayout();
        expected[10] = QStringLiteral("T_UpdateClient: clientid");
        UpgradeSchema(*m_dm);
        QCOMPARE(layout(*m_dm), expected);
        QVERIFY(!m_dm->tableExists(QStringLiteral("UserPower")));
    }

    void ensureUserCtrlLogCreatesOnlyWhatIsMissing()
    {
        QVERIFY(openDm());
        // Called a second time below, it keeps the table and its row instead of rebuilding them.
        EnsureUserCtrlLog(*m_dm);
        QVERIFY(m_dm->tableExists(QStringLiteral("UserCtrlLog")));

        // One second is taken off to allow for the stamp being cut to whole seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // No CheckTime is given, yet one is read back below, so the table fills it in itself.
        QVERIFY(m_dm->run(QStringLiteral("Insert into UserCtrlLog(Clientid,Userid,ULog) values(:A1,:A2,:A4)"),
                          {QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("door opened")})
                    .isActive());
        EnsureUserCtrlLog(*m_dm);
        QSqlQuery q = m_dm->run(QStringLiteral("Select ULog,CheckTime from UserCtrlLog"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("door opened"));
        // Stamped with the station's local time, to the second.
        const QDateTime stamped = dateTimeFromDb(q.value(1));
        QVERIFY2(stamped >= before && stamped <= QDateTime::currentDateTime().addSecs(1),
                 qPrintable(q.value(1).toString()));
        QVERIFY(!q.next());
    }

    void seedStatusFillsTheListAndKeepsEdits()
    {
        QVERIFY(openDm());
        UpgradeSchema(*m_dm);
        StatusCache cache;
        QVERIFY(SeedStatus(*m_dm, cache));
        QStringList expected{QStringLiteral("0 I 0"), QStringLiteral("1 O 1")};
        for (int n = 2; n < 16; ++n)
            expected << QStringLiteral("%1 %1 %1").arg(n);
        QCOMPARE(statusRows(*m_dm), expected);

        QVERIFY(m_dm->run(QStringLiteral("Update Status set StatusText=:t where Statusid=1"), {QStringLiteral("Out")})
                    .isActive());
        QVERIFY(m_dm->run(QStringLiteral("Delete from Status where Statusid=5")).isActive());
        StatusCache reseeded;
        // Reseeding puts back the deleted row 5 and keeps the edited text of row 1. The cache is
        // then filled from the table, so at(1) reads "Out" and find(16) finds nothing.
        QVERIFY(SeedStatus(*m_dm, reseeded));
        expected[1] = QStringLiteral("1 O Out");
        QCOMPARE(statusRows(*m_dm), expected);
        QCOMPARE(reseeded.at(1).StatusText, QStringLiteral("Out"));
        QCOMPARE(reseeded.at(0).StatusChar, QStringLiteral("I"));
        QCOMPARE(reseeded.at(5).id, QStringLiteral("5"));
        QCOMPARE(reseeded.at(15).StatusChar, QStringLiteral("15"));
        QVERIFY(!reseeded.find(16));
    }

    void seedStatusWithoutTheTableKeepsDefaults()
    {
        QVERIFY(openDm());
        StatusCache cache;
        cache.set(1, {QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("stale")});
        // Without an upgrade there is no Status table. SeedStatus returns false and the cache's
        // entry 1 goes back to O with text 1, so the stale value set above is replaced.
        QVERIFY(!SeedStatus(*m_dm, cache));
        QCOMPARE(cache.at(1).StatusChar, QStringLiteral("O"));
        QCOMPARE(cache.at(1).StatusText, QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
