/*
 * Runs the data module's SQL against a new station database for each engine row. It covers
 * refusing a second record for the same person and moment, the V_Record view's handling of
 * unmatched rows, record queries bounded by date texts, reading back identity keys, the round trip
 * of date-times, and whether the standing queries execute. init builds the database and opens the
 * module through OpenStationDatabase; cleanup releases them in reverse order.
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

// The statement has six positional parameters: Userid, Checktime, Checktype, Sensorid, WorkType
// and AttFlag. store fills WorkType with 0 and AttFlag with 1.
const QString InsertRecord = QStringLiteral(
    "Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
    "values(:Userid,:Checktime,:Checktype,:Sensorid,:WorkType,:AttFlag)");

// Parses with a fixed format; text that does not fit gives an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Returns -1 when the query yields no row, so a failed query is told apart from an empty table,
// which gives 0.
int count(const TDM &dm, const QString &table)
{
    QSqlQuery q = dm.run(QStringLiteral("select count(*) from ") + table);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestRecordSql : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    // Opened on m_db in init and reset before it in cleanup, so the module never outlives its
    // database.
    std::unique_ptr<TDM> m_dm;

    // A refused insert, such as a duplicate, leaves the query inactive, so this returns false
    // instead of failing the test.
    bool store(const QVariant &userid, const QVariant &time, const QString &status = QStringLiteral("I"),
               const QString &terminal = QStringLiteral("1"))
    {
        return m_dm->run(InsertRecord, {userid, time, status, terminal, 0, 1}).isActive();
    }

private slots:
    // Every test runs once for each engine row that addEngineRows supplies.
    void initTestCase_data() { velora::test::addEngineRows(); }

    // Every test starts from a new database brought up to date, as at a station's first start.
    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // When EngineDatabase gives a skip reason, the row is skipped rather than failed.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        // Returns null on failure and writes the reason into error, which is shown by the QVERIFY2
        // below.
        m_dm = OpenStationDatabase(*m_db, true, &error);
        QVERIFY2(m_dm, qPrintable(error));
    }

    void cleanup()
    {
        // The module is released before the database it runs on.
        m_dm.reset();
        m_db.reset();
    }

    // Uniqueness must hold however the values are passed. Userid as a number or as text, and the
    // time as a QDateTime or as dateTimeParam's form, all count as the same record. A time one
    // second later, or a different person, is a new record.
    void secondRecordOfTheSameMomentIsRefused_data()
    {
        QTest::addColumn<QVariant>("userid");
        QTest::addColumn<QVariant>("time");
        QTest::addColumn<QVariant>("againUserid");
        QTest::addColumn<QVariant>("againTime");
        QTest::addColumn<bool>("refused");
        const QDateTime t = at("2012-05-01 08:00:00");
        QTest::newRow("same record") << QVariant(1001) << QVariant(t) << QVariant(1001) << QVariant(t) << true;
        QTest::newRow("person as number or text") << QVariant(1001) << QVariant(t) << QVariant(QStringLiteral("1001"))
                                                  << QVariant(t) << true;
        QTest::newRow("time as value or text") << QVariant(1001) << QVariant(t) << QVariant(1001)
                                               << dateTimeParam(t) << true;
        QTest::newRow("one second later") << QVariant(1001) << QVariant(t) << QVariant(1001)
                                          << QVariant(t.addSecs(1)) << false;
        QTest::newRow("other person") << QVariant(1001) << QVariant(t) << QVariant(1002) << QVariant(t) << false;
    }

    void secondRecordOfTheSameMomentIsRefused()
    {
        QFETCH(QVariant, userid);
        QFETCH(QVariant, time);
        QFETCH(QVariant, againUserid);
        QFETCH(QVariant, againTime);
        QFETCH(bool, refused);
        QVERIFY(store(userid, time));
        // When the second insert is refused, store returns false and one row remains; when it is
        // accepted, there are two rows.
        QCOMPARE(store(againUserid, againTime), !refused);
        QCOMPARE(count(*m_dm, QStringLiteral("Checkinout")), refused ? 1 : 2);
    }

    // The second record names person 999, terminal 77 and status Z, none of which has a matching
    // row. The view must still list it, with nulls for the joined columns. The first record's
    // Sensorid "1" matches ClientNumber "1", which gives Clientid 7 and the name Gate.
    void recordWithoutPersonTerminalOrStatusIsListed()
    {
        QVERIFY(m_dm->run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(:n,0)"), {QStringLiteral("Works")})
                    .isActive());
        const QVariant dept = m_dm->lastInsertKey(QStringLiteral("Dept"), QStringLiteral("Deptid"));
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid,Duty) values(:a,:b,:c,:d)"),
                          {QStringLiteral("1001"), QStringLiteral("Li"), dept, QStringLiteral("Fitter")})
                    .isActive());
        QVERIFY(m_dm->run(QStringLiteral("Insert into FingerClient(Clientid,ClientName,ClientNumber,MachineType) "
                                         "values(:a,:b,:c,:d)"),
                          {7, QStringLiteral("Gate"), QStringLiteral("1"), 2011})
                    .isActive());
        QVERIFY(store(1001, at("2012-05-01 08:00:00"), QStringLiteral("I"), QStringLiteral("1")));
        QVERIFY(store(999, at("2012-05-01 09:00:00"), QStringLiteral("Z"), QStringLiteral("77")));

        // Userid is text, so "1001" sorts before "999".
        QSqlQuery q = m_dm->run(QStringLiteral("Select * from V_Record order by Userid"));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (const char *column : {"Userid", "CheckType", "Sensorid", "Name", "Duty", "DeptName", "Clientid",
                                       "ClientName", "StatusText"}) {
                const QVariant v = q.value(QString::fromLatin1(column));
                // Nulls are written as <null> so that an unmatched join is not mistaken for an
                // empty value.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(rows, (QStringList{QStringLiteral("1001|I|1|Li|Fitter|Works|7|Gate|0"),
                                    QStringLiteral("999|Z|77|<null>|<null>|<null>|<null>|<null>|<null>")}));
    }

    // Both bounds are inclusive. From "2012-05-01" to "2012-05-02" takes in 00:00:00 on the second
    // day but not 00:00:01. The last row shows that date-time bounds work too, leaving out
    // midnight.
    void recordQueryByDateTexts_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("times");
        // The record grid asks from the start date to the day after the end date.
        QTest::newRow("one day, up to midnight after")
            << "2012-05-01" << "2012-05-02"
            << QStringList{"2012-05-01 00:00:00", "2012-05-01 23:59:59", "2012-05-02 00:00:00"};
        QTest::newRow("two days") << "2012-04-30" << "2012-05-02"
                                  << QStringList{"2012-04-30 23:59:59", "2012-05-01 00:00:00", "2012-05-01 23:59:59",
                                                 "2012-05-02 00:00:00"};
        QTest::newRow("nothing that day") << "2012-05-03" << "2012-05-04" << QStringList{};
        QTest::newRow("date-time bounds") << "2012-05-01 00:00:01" << "2012-05-01 23:59:59"
                                          << QStringList{"2012-05-01 23:59:59"};
    }

    void recordQueryByDateTexts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, times);
        // Five fixed records straddle the bounds, and each data row expects a subset of them.
        for (const char *t : {"2012-04-30 23:59:59", "2012-05-01 00:00:00", "2012-05-01 23:59:59",
                              "2012-05-02 00:00:00", "2012-05-02 00:00:01"})
            QVERIFY(store(1001, at(t)));

        QSqlQuery q = m_dm->QryRecord(from, to);
        QVERIFY(q.isActive());
        QStringList found;
        while (q.next())
            found << dateTimeFromDb(q.value(QStringLiteral("CheckTime"))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        found.sort();
        QCOMPARE(found, times);
    }

    // lastInsertKey reads the identity right after each insert: 1 for Head office, then 2 for
    // Works, whose SupDeptid is Head office's key of 1.
    void newDepartmentNumberIsKnownAtOnce()
    {
        const QString insert = QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(:DeptName,:SupDeptid)");
        QVERIFY(m_dm->run(insert, {QStringLiteral("Head office"), 0}).isActive());
        const QVariant head = m_dm->lastInsertKey(QStringLiteral("Dept"), QStringLiteral("Deptid"));
        QVERIFY(m_dm->run(insert, {QStringLiteral("Works"), head}).isActive());
        const QVariant works = m_dm->lastInsertKey(QStringLiteral("Dept"), QStringLiteral("Deptid"));
        QCOMPARE(head.toInt(), 1);
        QCOMPARE(works.toInt(), 2);

        QSqlQuery q = m_dm->run(QStringLiteral("Select DeptName,SupDeptid from Dept where Deptid=:Deptid"), {works});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Works"));
        QCOMPARE(q.value(1).toInt(), 1);
        // The operator hears of a refused insert as a duplicate name.
        QVERIFY(!m_dm->run(insert, {QStringLiteral("Works"), 1}).isActive());
    }

    // Both times sit on a leap day. The birthday, stored as a QDate, comes back as midnight of
    // that day.
    void dateTimesComeBackAsStored()
    {
        const QDateTime t = at("2012-02-29 23:59:58");
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userinfo(Userid,Brithday) values(:Userid,:Brithday)"),
                          {QStringLiteral("1"), QDate(1980, 2, 29)})
                    .isActive());
        QVERIFY(store(1, t));
        // The left join ties the record to its user through Userid "1".
        QSqlQuery q = m_dm->run(QStringLiteral("Select Checkinout.CheckTime, Userinfo.Brithday from Checkinout "
                                               "LEFT JOIN Userinfo ON Checkinout.Userid = Userinfo.Userid"));
        QVERIFY(q.next());
        QCOMPARE(dateTimeFromDb(q.value(0)), t);
        QCOMPARE(dateTimeFromDb(q.value(1)), QDateTime(QDate(1980, 2, 29), QTime(0, 0)));
    }

    // Only checks that each query executes. The one exception is RecStatus, which must be the
    // third column, at index 2.
    void standingQueriesRun()
    {
        QVERIFY(m_dm->QryUser().isActive());
        QVERIFY(m_dm->QryUser(QStringLiteral("Select * from Userinfo where Deptid in(:a,:b)"), {1, 2}).isActive());
        QVERIFY(m_dm->QryStatus().isActive());
        QVERIFY(m_dm->QryRecStatus().isActive());
        QVERIFY(m_dm->TerminalPermissions().isActive());
        QVERIFY(m_dm->QryRecord(QStringLiteral("2012-05-01"), QStringLiteral("2012-05-02")).isActive());
        QCOMPARE(m_dm->QryRecStatus().record().indexOf(QStringLiteral("RecStatus")), 2);
    }
};

QTEST_GUILESS_MAIN(TestRecordSql)
#include "test_record_sql.moc"
