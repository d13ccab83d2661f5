/*
 * Drives the record store, retiming, record query and download paths once per database engine row,
 * with a fresh database and RecordStation for each test. Record pages go in through
 * StoreRecordPage as terminal replies from pageReply, and the fixture's monitoring hook collects
 * what the store announces as new. Helpers write rows straight into the tables, list stored times
 * per table and terminal, and add or drop a trigger that refuses person 13 so a page fails part
 * way. The download tests replace the station with one holding a simulated terminal and run whole
 * reads through it.
 */
#include "engine_database.h"
#include "link/command_codes.h"
#include "record_station.h"
#include "records/record_batches.h"
#include "records/record_query.h"
#include "records/record_time.h"
#include "records/retiming.h"
#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <thread>

using namespace velora;
using namespace velora::test;

namespace {

// The database refuses every record of person 13, as a database failing mid-page would.
QStringList refusePerson13(SqlEngine engine)
{
    // SQLite puts the condition in the trigger itself; PostgreSQL needs a trigger function and a
    // per-row trigger, two statements run in order by exec.
    if (engine == SqlEngine::Sqlite)
        return {QStringLiteral("CREATE TRIGGER refuse_person BEFORE INSERT ON Checkinout WHEN NEW.Userid = '13' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")};
    return {QStringLiteral("CREATE FUNCTION refuse_person() RETURNS trigger AS $$ BEGIN IF NEW.Userid = '13' THEN "
                           "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"),
            QStringLiteral("CREATE TRIGGER refuse_person BEFORE INSERT ON Checkinout FOR EACH ROW "
                           "EXECUTE FUNCTION refuse_person()")};
}

// PostgreSQL's form must name the table; the trigger function from refusePerson13 stays in place.
QString acceptAgain(SqlEngine engine)
{
    return engine == SqlEngine::Sqlite ? QStringLiteral("DROP TRIGGER refuse_person")
                                       : QStringLiteral("DROP TRIGGER refuse_person ON Checkinout");
}

// One record per id from first to last inclusive, all at the same seconds and status; persons(1,
// 3, ...) gives ids 1, 2 and 3.
QList<AttendanceRecord> persons(int first, int last, std::uint32_t seconds, std::uint8_t status = 0)
{
    QList<AttendanceRecord> records;
    for (int p = first; p <= last; ++p)
        records << record(static_cast<std::uint64_t>(p), seconds, status);
    return records;
}

} // namespace

class TestRecordStore : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<RecordStation> m_station;
    // Filled by the hook set in init and cleared there, so each test starts with no announcements.
    QList<QPair<std::uint64_t, int>> m_announced;  // person, records asked in the page

    // Both dereference unchecked, so they only work between a non-skipped init and cleanup.
    RecordStation &s() { return *m_station; }
    TerminalSession &session() { return *m_station->session; }

    // Stops at the first statement whose query is not active and leaves the later ones unrun.
    bool exec(const QStringList &statements)
    {
        for (const QString &sql : statements)
            if (!s().dm.run(sql).isActive())
                return false;
        return true;
    }

    // Writes past the record store, with check type I, work type 0 and flag 1; the terminal text
    // goes into Sensorid.
    void storeAt(int person, const char *time, const char *terminal = "1")
    {
        QVERIFY(s().dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                          "values(:a,:b,:c,:d,:e,:f)"),
                           {QString::number(person), at(time), QStringLiteral("I"), QString::fromLatin1(terminal), 0, 1})
                    .isActive());
    }

    // The table name is pasted into the SQL and the terminal bound as a value; times come back in
    // time order.
    QStringList times(const QString &table, const QString &terminal = QStringLiteral("1"))
    {
        QSqlQuery q = s().dm.run(QStringLiteral("Select CheckTime from %1 where Sensorid=:s order by CheckTime").arg(table),
                                 {terminal});
        QStringList out;
        while (q.next())
            out << dateTimeFromDb(q.value(0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return out;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // An engine that gives a skip reason skips the test; any other open error fails it.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        m_station = std::make_unique<RecordStation>(m_db->connection());
        QVERIFY2(s().error().isEmpty(), qPrintable(s().error()));
        // Terminal 1 is the current one; the storage tests need no terminal behind it.
        s().addTerminal(SimLink::Tcp, false);
        // The newer time format set here decides how record seconds become check times in the
        // tests below.
        session().select(0);
        session().current.newTimeFormat = true;
        m_announced.clear();
        // Keeps the count passed as asked, not the page size, so tests can tell them apart.
        s().store->setMonitoringHook([this](const StoredRecord &r, int asked) {
            m_announced.append({r.record.personId, asked});
        });
    }

    void cleanup()
    {
        // The station was built on the database's connection, so it goes first.
        m_station.reset();
        m_db.reset();
    }

    void samePageTwiceStoresOnce()
    {
        session().monitoring = true;
        // 86400 seconds in the newer format is a day after 2000-01-02, the 2000-01-03 of the
        // stored rows.
        const ResponseBuffer page = pageReply(persons(1, 3, 86400));
        PageStoreResult r = s().store->StoreRecordPage(session(), page, 3);
        QVERIFY(r.ok);
        QCOMPARE(r.records, 3);
        QCOMPARE(r.inserted, 3);
        QCOMPARE(m_announced.size(), 3);
        QCOMPARE(m_announced.first(), (QPair<std::uint64_t, int>{1, 3}));

        // The same page again inserts and announces nothing, so a repeated record is never stored
        // or announced twice.
        r = s().store->StoreRecordPage(session(), page, 3);
        QVERIFY(r.ok);
        QCOMPARE(r.inserted, 0);
        QCOMPARE(m_announced.size(), 3);

        // A page with one record not seen before: only that one is new and announced.
        r = s().store->StoreRecordPage(session(), pageReply(persons(2, 4, 86400)), 25);
        QCOMPARE(r.inserted, 1);
        // The asked value passed in, 25, is announced, not the three records of the page.
        QCOMPARE(m_announced.last(), (QPair<std::uint64_t, int>{4, 25}));
        QCOMPARE(s().stored(), (QStringList{"1 2000-01-03 00:00:00 I 1 0 1", "2 2000-01-03 00:00:00 I 1 0 1",
                                            "3 2000-01-03 00:00:00 I 1 0 1", "4 2000-01-03 00:00:00 I 1 0 1"}));
    }

    // A record table without its unique key (an older station's, with rows
    // stored twice) still gets each record once.
    void unkeyedTableStoresOnce()
    {
        // PostgreSQL drops the constraint in place; SQLite drops the V_Record view, then copies
        // the table with CREATE TABLE AS, which carries no constraints.
        const QStringList drop = m_db->engine() == SqlEngine::Postgres
            ? QStringList{QStringLiteral("ALTER TABLE Checkinout DROP CONSTRAINT UK_Checkinout")}
            : QStringList{QStringLiteral("DROP VIEW V_Record"),
                          QStringLiteral("CREATE TABLE Checkinout_unkeyed AS SELECT * FROM Checkinout"),
                          QStringLiteral("DROP TABLE Checkinout"),
                          QStringLiteral("ALTER TABLE Checkinout_unkeyed RENAME TO Checkinout")};
        for (const QString &sql : drop)
            QVERIFY2(s().dm.run(sql).isActive(), qPrintable(sql));
        // The database object remembers whether the key exists; forgetting makes it look again and
        // find none.
        s().dm.forgetRecordKey();
        QVERIFY(!s().dm.hasRecordKey());
        const ResponseBuffer page = pageReply(persons(1, 3, 86400));
        QCOMPARE(s().store->StoreRecordPage(session(), page, 3).inserted, 3);
        const PageStoreResult again = s().store->StoreRecordPage(session(), page, 3);
        QVERIFY(again.ok);
        QCOMPARE(again.inserted, 0);
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 3);
    }

    void nothingAnnouncedWhileMonitoringIsOff()
    {
        // Monitoring stays off from init, so the three stored records are not announced.
        QVERIFY(s().store->StoreRecordPage(session(), pageReply(persons(1, 3, 0)), 3).ok);
        QVERIFY(m_announced.isEmpty());
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 3);
    }

    void statusOverride_data()
    {
        QTest::addColumn<int>("recStatus");  // -1: the terminal is not in FingerClient
        QTest::addColumn<QString>("checkTypes");  // of records sent with status 0, 1, 5
        QTest::newRow("not registered") << -1 << "I O 5";
        QTest::newRow("实际状态") << 0 << "I O 5";
        QTest::newRow("上班") << 1 << "I I I";
        QTest::newRow("下班") << 2 << "O O O";
    }

    void statusOverride()
    {
        QFETCH(int, recStatus);
        QFETCH(QString, checkTypes);
        if (recStatus >= 0)
            QVERIFY(s().registerTerminal(1, recStatus));
        const ResponseBuffer page =
            pageReply({record(1, 60, 0), record(2, 60, 1), record(3, 60, 5)});
        QVERIFY(s().store->StoreRecordPage(session(), page, 3).ok);
        QStringList found;
        for (const QString &row : s().stored())
            found << row.split(QLatin1Char(' ')).at(3);
        QCOMPARE(found.join(QLatin1Char(' ')), checkTypes);
    }

    void snapshotIsRetakenOnReload()
    {
        QVERIFY(s().registerTerminal(1, 2));
        // The store answers from a snapshot: deleting FingerClient rows leaves 2 until
        // reloadTerminalStatus takes a new one, which finds no entry and gives -1.
        QCOMPARE(s().store->recStatusOf(101), 2);
        QVERIFY(s().dm.run(QStringLiteral("Delete from FingerClient")).isActive());
        QCOMPARE(s().store->recStatusOf(101), 2);
        QVERIFY(s().store->reloadTerminalStatus());
        QCOMPARE(s().store->recStatusOf(101), -1);
    }

    void statusWithoutEntry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("checkType");
        // Statuses past the last entry are stored as their number text up to 99; from 100 up the
        // check type is stored null.
        QTest::newRow("15, the last entry") << 15 << "15";
        QTest::newRow("16") << 16 << "16";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100, too long") << 100 << "<null>";
        QTest::newRow("255") << 255 << "<null>";
    }

    void statusWithoutEntry()
    {
        QFETCH(int, status);
        QFETCH(QString, checkType);
        // Seconds 0 in the newer format is 2000-01-02 00:00:00, the time in the expected row.
        QVERIFY(s().store->StoreRecordPage(session(), pageReply({record(7, 0, static_cast<std::uint8_t>(status))}), 1).ok);
        QCOMPARE(s().stored(), QStringList{QStringLiteral("7 2000-01-02 00:00:00 %1 1 0 1").arg(checkType)});
    }

    void pageIsOneTransaction()
    {
        session().monitoring = true;
        // Person 13 sits in the middle of 25 records; the failed page keeps no row and announces
        // nothing, as one transaction.
        QVERIFY(exec(refusePerson13(m_db->engine())));
        const ResponseBuffer page = pageReply(persons(1, 25, 3600));
        QVERIFY(!s().store->StoreRecordPage(session(), page, 25).ok);
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 0);
        QVERIFY(m_announced.isEmpty());

        QVERIFY(exec({acceptAgain(m_db->engine())}));
        // Once the trigger is dropped, the same page stores and announces all 25, so the failed
        // attempt left nothing behind.
        const PageStoreResult r = s().store->StoreRecordPage(session(), page, 25);
        QVERIFY(r.ok);
        QCOMPARE(r.inserted, 25);
        QCOMPARE(m_announced.size(), 25);
    }

    void retimingCheck_data()
    {
        QTest::addColumn<bool>("newFormat");
        QTest::addColumn<bool>("doneBefore");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("held");
        // For the older format, the first check holds only 2011-01-01 00:00:01 and 2012-12-31
        // 23:59:59 in T_Checkinout, while 2011-01-01 00:00:00 and 2013-01-01 00:00:00 stay. A
        // T_UpdateClient row for the terminal, or the newer format, means done and nothing held.
        QTest::newRow("older format, first time") << false << false << false
                                                  << QStringList{"2011-01-01 00:00:01", "2012-12-31 23:59:59"};
        QTest::newRow("older format, done before") << false << true << true << QStringList{};
        QTest::newRow("newer format") << true << false << true << QStringList{};
    }

    void retimingCheck()
    {
        QFETCH(bool, newFormat);
        QFETCH(bool, doneBefore);
        QFETCH(bool, done);
        QFETCH(QStringList, held);
        const QStringList all{"2010-12-31 23:59:59", "2011-01-01 00:00:00", "2011-01-01 00:00:01",
                              "2012-12-31 23:59:59", "2013-01-01 00:00:00"};
        for (const QString &t : all)
            storeAt(1, t.toLatin1().constData());
        // Terminal 2's row lies inside the held range and must stay, so only the checked terminal
        // is touched.
        storeAt(2, "2012-06-01 08:00:00", "2");
        if (doneBefore)
            QVERIFY(exec({QStringLiteral("Insert into T_UpdateClient(Clientid) values('1')")}));
        session().current.newTimeFormat = newFormat;

        RetimingCheck(session(), s().dm);
        QCOMPARE(session().current.retimingDone, done);
        QCOMPARE(times(QStringLiteral("T_Checkinout")), held);
        // Checkinout must keep exactly the rows not held, none lost or doubled.
        QStringList left = all;
        for (const QString &t : held)
            left.removeAll(t);
        QCOMPARE(times(QStringLiteral("Checkinout")), left);
        QCOMPARE(times(QStringLiteral("Checkinout"), QStringLiteral("2")), QStringList{"2012-06-01 08:00:00"});
    }

    void retimingFinish_data()
    {
        QTest::addColumn<bool>("recordsRead");
        QTest::addColumn<QList<int>>("readAgain");  // which held rows the terminal delivered as they were
        QTest::addColumn<QStringList>("finally");
        const QStringList unchanged{"2012-03-01 08:00:00", "2012-03-01 09:00:00", "2012-03-01 10:00:00"};
        // All held rows are on 2012-03-01. If held rows 0 and 1 come back, the three end as they
        // were. If only row 2 comes back, the held three return a day earlier beside the re-read
        // 10:00 row. With no records read, they return a day earlier alone.
        QTest::newRow("all read again") << true << QList<int>{0, 1, 2} << unchanged;
        QTest::newRow("the last missing") << true << QList<int>{0, 1} << unchanged;
        QTest::newRow("two of three missing")
            << true << QList<int>{2}
            << QStringList{"2012-02-29 08:00:00", "2012-02-29 09:00:00", "2012-02-29 10:00:00", "2012-03-01 10:00:00"};
        QTest::newRow("no records on the terminal")
            << false << QList<int>{} << QStringList{"2012-02-29 08:00:00", "2012-02-29 09:00:00", "2012-02-29 10:00:00"};
    }

    void retimingFinish()
    {
        QFETCH(bool, recordsRead);
        QFETCH(QList<int>, readAgain);
        QFETCH(QStringList, finally);
        const char *held[] = {"2012-03-01 08:00:00", "2012-03-01 09:00:00", "2012-03-01 10:00:00"};
        for (const char *t : held)
            storeAt(1, t);
        session().current.newTimeFormat = false;
        // The check holds all three rows and leaves Checkinout empty.
        RetimingCheck(session(), s().dm);
        QVERIFY(!session().current.retimingDone);
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 0);
        // Writes the held rows the terminal delivered again, unchanged, between check and finish.
        for (int i : readAgain)
            storeAt(1, held[i]);

        RetimingFinish(session(), s().dm, recordsRead);
        QVERIFY(session().current.retimingDone);
        // Finishing writes "..." to the surface, empties T_Checkinout and enters terminal 1 in
        // T_UpdateClient, so the later check reports retiming done.
        QCOMPARE(s().surface.lines.last(), QStringLiteral("..."));
        QCOMPARE(times(QStringLiteral("Checkinout")), finally);
        QCOMPARE(s().count(QStringLiteral("T_Checkinout")), 0);
        QSqlQuery q = s().dm.run(QStringLiteral("Select Clientid from T_UpdateClient"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1"));
        RetimingCheck(session(), s().dm);
        QVERIFY(session().current.retimingDone);
    }

    void retimingFinishWithNothingHeld()
    {
        session().current.newTimeFormat = false;
        RetimingCheck(session(), s().dm);
        QVERIFY(!session().current.retimingDone);
        // With nothing held, finishing still enters the terminal, and a second finish adds no
        // second row.
        RetimingFinish(session(), s().dm, true);
        QCOMPARE(s().count(QStringLiteral("T_UpdateClient")), 1);
        RetimingFinish(session(), s().dm, true);
        QCOMPARE(s().count(QStringLiteral("T_UpdateClient")), 1);
    }

    void recordQuery()
    {
        // Person 20 gets a department, name and duty through these rows; the other persons have
        // none and show empty cells.
        QVERIFY(exec({QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('Works',0)")}));
        const QVariant dept = s().dm.lastInsertKey(QStringLiteral("Dept"), QStringLiteral("Deptid"));
        QVERIFY(s().dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid,Duty) values(:a,:b,:c,:d)"),
                           {QStringLiteral("20"), QStringLiteral("Li"), dept, QStringLiteral("Fitter")})
                    .isActive());
        QVERIFY(s().registerTerminal(1, 0));
        // As the expected rows show, person 20 is sent with status 1, flag 5 and work code 7, and
        // person 100 with flag 12.
        QVERIFY(s().store->StoreRecordPage(session(), pageReply({record(20, NewFormatSeconds(at("2012-05-01 00:00:00")), 1, 5, 7),
                                                               record(3, NewFormatSeconds(at("2012-05-02 00:00:00"))),
                                                               record(100, NewFormatSeconds(at("2012-05-01 12:00:00")), 0, 12),
                                                               record(4, NewFormatSeconds(at("2012-04-30 23:59:59"))),
                                                               record(5, NewFormatSeconds(at("2012-05-02 00:00:01")))}),
                                                   5)
                    .ok);

        RecordQueryModel model;
        // The one-day range includes 2012-05-02 00:00:00, so person 3 at that midnight is in.
        // Person 5, one second later, and person 4, one second before the start, are out.
        QVERIFY(model.reload(s().dm, QDate(2012, 5, 1), QDate(2012, 5, 1)));
        QCOMPARE(model.columnCount(), 12);
        QCOMPARE(model.headerData(11, Qt::Horizontal).toString(), QStringLiteral("比对方式"));
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.data(model.index(r, c)).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // Person ids are stored as texts and sort as numbers: 3, 20, 100.
        // Statuses the status list has not named read as words.
        QCOMPARE(rows, (QStringList{"3||2012-05-02 00:00:00|I|签到|1|101|T1|||0|指纹1",
                                    "20|Li|2012-05-01 00:00:00|O|签退|1|101|T1|Works|Fitter|7|密码+指纹1",
                                    "100||2012-05-01 12:00:00|I|签到|1|101|T1|||0|卡+密码"}));
        // Display shows the flag's name; the edit role gives the raw flag 5.
        QCOMPARE(model.data(model.index(1, RecordQueryModel::AttFlag), Qt::EditRole).toInt(), 5);

        QVERIFY(model.reload(s().dm, QDate(2012, 5, 3), QDate(2012, 5, 4)));
        QCOMPARE(model.rowCount(), 0);
    }

    // The grid takes rows a batch at a time as the operator scrolls; a header
    // click sorts in the database, and the query's own order comes back.
    void recordQueryFetchesAndSorts()
    {
        QList<AttendanceRecord> all;
        for (int i = 0; i < 600; ++i)
            all << record(static_cast<std::uint64_t>(i % 40 + 1), NewFormatSeconds(at("2024-05-01 00:00:00")) + 60u * i);
        for (int page = 0; page < 24; ++page)
            QVERIFY(s().store->StoreRecordPage(session(), pageReply(all.mid(page * 25, 25)), 25).ok);

        RecordQueryModel model;
        QVERIFY(model.reload(s().dm, QDate(2024, 5, 1), QDate(2024, 5, 31)));
        // Reload loads one batch but counts every row, so totalRows is 600 while rowCount is
        // FetchBatch.
        QCOMPARE(model.rowCount(), RecordQueryModel::FetchBatch);
        QVERIFY(model.canFetchMore());
        QCOMPARE(model.totalRows(), 600);
        model.fetchMore();
        QCOMPARE(model.rowCount(), 2 * RecordQueryModel::FetchBatch);
        QVERIFY(model.fetchAll());
        QCOMPARE(model.rowCount(), 600);
        QVERIFY(!model.canFetchMore());
        QCOMPARE(model.record(0).userid, QStringLiteral("1"));
        QCOMPARE(model.record(0).checkTime, QStringLiteral("2024-05-01 00:00:00"));

        model.sort(RecordQueryModel::CheckTime, Qt::DescendingOrder);
        // Sorting runs a new query, so only the first batch is loaded again.
        QCOMPARE(model.rowCount(), RecordQueryModel::FetchBatch);
        QCOMPARE(model.record(0).checkTime, QStringLiteral("2024-05-01 09:59:00"));
        model.sort(RecordQueryModel::Userid, Qt::DescendingOrder);
        QCOMPARE(model.record(0).userid, QStringLiteral("40"));  // as numbers: 40 before 9
        model.sort(RecordQueryModel::Userid, Qt::AscendingOrder);
        QCOMPARE(model.record(0).userid, QStringLiteral("1"));
        QCOMPARE(model.record(14).userid, QStringLiteral("1"));
        // Person 1's 15 rows fill indices 0 to 14 and 2 follows, where a text sort would put 10.
        QCOMPARE(model.record(15).userid, QStringLiteral("2"));  // not 10
        // -1 drops the header sort and restores the query's own order, person 1 at 00:00 first.
        model.sort(-1);
        QCOMPARE(model.record(0).userid, QStringLiteral("1"));

        RecordQueryCursor cursor;
        QVERIFY(cursor.open(s().dm, QDate(2024, 5, 2), QDate(2024, 5, 2)));
        RecordQueryRow row;
        // An empty day yields no row and no failure, so an empty result is told apart from an
        // error.
        QVERIFY(!cursor.next(&row));
        QVERIFY(!cursor.failed());
    }

    // Two stations started together on an empty PostgreSQL database both come
    // up with the whole schema, and both downloading into it at once lose and
    // double no record.
    void twoStationsShareOneDatabase()
    {
        if (m_db->engine() != SqlEngine::Postgres)
            QSKIP("two stations share a database on PostgreSQL");
        EngineDatabase empty;
        QVERIFY2(empty.error().isEmpty(), qPrintable(empty.error()));
        // Station 0 stores i from 0 to 19999 and station 1 from 10000 to 29999. The union holds
        // 30000 distinct records, perStation * 3 / 2.
        constexpr int perStation = 20000;
        QStringList errors[2];
        // Each thread opens its own TDM, status cache, session and store on the shared database
        // and writes only its own errors list.
        auto station = [&](int n) {
            TDM dm;
            QString error;
            if (!dm.open(empty.connection(), &error)) {
                errors[n] << error;
                return;
            }
            // Both threads upgrade the same empty schema at once; any error lines it returns are
            // collected and must be none.
            errors[n] << UpgradeSchema(dm);
            StatusCache statuses;
            if (!SeedStatus(dm, statuses))
                errors[n] << QStringLiteral("status list");
            if (!dm.tableExists(QStringLiteral("V_Record")))
                errors[n] << QStringLiteral("no V_Record");
            // Overlapping halves: records 10000..19999 reach both stations.
            TerminalList list;
            RecordingSurface surface;
            LinkTimeouts timeouts;
            TerminalSession terminal(list, surface, timeouts, LinkSet{});
            // The terminal numbers differ, 1 and 2, yet an overlapping record must still be stored
            // once.
            terminal.current.numberText = QString::number(n + 1);
            terminal.current.newTimeFormat = true;
            RecordStore store(dm, statuses);
            // beginGroup and endGroup bracket the pages, and an endGroup failure is reported like
            // a page failure.
            store.beginGroup(Clock::system());
            for (int first = n * perStation / 2; first < n * perStation / 2 + perStation; first += 25) {
                QList<AttendanceRecord> page;
                for (int i = first; i < first + 25; ++i)
                    page << record(static_cast<std::uint64_t>(i % 500 + 1), 86400u + 60u * static_cast<std::uint32_t>(i));
                const PageStoreResult r = store.StoreRecordPage(terminal, pageReply(page), 25);
                if (!r.ok) {
                    errors[n] << r.error;
                    return;
                }
            }
            QString error2;
            if (!store.endGroup(&error2))
                errors[n] << error2;
        };
        std::thread first(station, 0);
        std::thread second(station, 1);
        first.join();
        second.join();
        QCOMPARE(errors[0], QStringList{});
        QCOMPARE(errors[1], QStringList{});
        TDM check;
        QVERIFY(check.open(empty.connection()));
        // 30000 rows and 30000 distinct person-time pairs mean no record was lost or stored twice.
        QSqlQuery q = check.run(QStringLiteral("select count(*), count(distinct Userid || ' ' || CheckTime) from Checkinout"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), perStation * 3 / 2);
        QCOMPARE(q.value(1).toInt(), perStation * 3 / 2);
    }

    // A download cut off by a lost line, then run again: each record once, none left new.
    void droppedDownloadCompletesNextTime()
    {
        // Replacing the fixture's station destroys the old one in the assignment.
        m_station = std::make_unique<RecordStation>(m_db->connection());
        sim::SimTerminal *t = s().addTerminal();
        QVERIFY2(s().error().isEmpty(), qPrintable(s().error()));
        t->generateRecords(1000, at("2025-03-01 08:00:00"), 120);
        // With this fault, the first run stores nine full pages, 225 records, before the line
        // drops.
        t->addFault({sim::FaultKind::DropConnection, Cmd::ReadRecords, 10, 0});

        QVERIFY(s().run(ReadNewRecordsBatch(*s().store, false)));
        QCOMPARE(s().surface.lines.last(), QStringLiteral("1[T1]读取考勤记录失败"));
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 9 * 25);
        // 1000 still new and no ClearRecords request mean a partial read marks nothing read.
        QCOMPARE(t->newRecordCount(), 1000);
        QVERIFY(s().requests(1, Cmd::ClearRecords).isEmpty());

        // The second run reads everything again; already stored records are not doubled, and all
        // 1000 end stored once and marked read.
        QVERIFY(s().run(ReadNewRecordsBatch(*s().store, false)));
        QCOMPARE(s().surface.lines.last(), QStringLiteral("1[T1]读取考勤记录完成，记录总数：1000 ，读取成功：1000 "));
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 1000);
        QSqlQuery q = s().dm.run(QStringLiteral("Select count(*) from (Select distinct Userid, CheckTime from Checkinout) d"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1000);
        QCOMPARE(t->newRecordCount(), 0);
    }

    // A page the database cannot take ends the read; nothing is marked read.
    void databaseFailureLeavesRecordsNew()
    {
        m_station = std::make_unique<RecordStation>(m_db->connection());
        sim::SimTerminal *t = s().addTerminal();
        QVERIFY2(s().error().isEmpty(), qPrintable(s().error()));
        t->generateRecords(60, at("2025-03-01 08:00:00"), 50);
        QVERIFY(exec(refusePerson13(m_db->engine())));

        QVERIFY(s().run(ReadNewRecordsBatch(*s().store, true)));
        // The failure, then why, naming the database.
        QCOMPARE(s().surface.lines.value(s().surface.lines.size() - 2), QStringLiteral("1[T1]读取考勤记录失败"));
        QVERIFY2(s().surface.lines.last().startsWith(QStringLiteral("1[T1]The database ")), qPrintable(s().surface.lines.last()));
        // Nothing is kept and all 60 stay new after the failed page.
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 0);
        QCOMPARE(t->newRecordCount(), 60);
        // Pages are asked for while earlier ones are stored (on SQLite beside
        // the wire, so the failure may be seen only after the last page came);
        // nothing is marked read or cleared.
        const QStringList pages = s().requests(1, Cmd::ReadRecords);
        QVERIFY2(!pages.isEmpty() && pages.size() <= 3 && pages.first() == QStringLiteral("02 19"), qPrintable(pages.join(u',')));
        QVERIFY(s().requests(1, Cmd::ClearRecords).isEmpty());

        QVERIFY(exec({acceptAgain(m_db->engine())}));
        // With the trigger gone, a plain run stores all 60 and marks them read.
        QVERIFY(s().run(ReadNewRecordsBatch(*s().store, false)));
        QCOMPARE(s().count(QStringLiteral("Checkinout")), 60);
        QCOMPARE(t->newRecordCount(), 0);
        // The download's commits waited for the disk only at its end; the
        // connection's own level is back after a failed and a good download.
        const bool sqlite = m_db->engine() == SqlEngine::Sqlite;
        QSqlQuery level = s().dm.run(sqlite ? QStringLiteral("PRAGMA synchronous") : QStringLiteral("SHOW synchronous_commit"));
        QVERIFY(level.next());
        // 2 is SQLite's FULL level.
        QCOMPARE(level.value(0).toString(), sqlite ? QStringLiteral("2") : QStringLiteral("on"));
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "test_record_store.moc"
