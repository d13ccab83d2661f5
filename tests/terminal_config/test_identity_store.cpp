// What the identity, photo, message and log commands keep in the database,
// on SQLite and, when VELORA_TEST_PG names a server, on PostgreSQL.

#include "engine_database.h"
#include "link/command_codes.h"
#include "record_station.h"
#include "sim_identity.h"
#include "sim_terminal.h"
#include "store/db/db_values.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/person_lookup.h"

#include <QSqlQuery>
#include <QTest>

using namespace velora;
using namespace velora::test;
using velora::sim::SimIdentity;

class TestIdentityStore : public QObject {
    Q_OBJECT
private slots:
    // Each test runs once per engine row, on SQLite and, when configured, on PostgreSQL.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        // Each test gets a new database, and a missing engine skips the test instead of failing
        // it.
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        m_station = std::make_unique<RecordStation>(m_db->connection());
        QVERIFY2(m_station->error().isEmpty(), qPrintable(m_station->error()));
    }

    void cleanup()
    {
        // The station is released before the database it was built on.
        m_station.reset();
        m_db.reset();
    }

    void logsNewerThanTheNewestAndExclusiveBounds()
    {
        RecordStation &st = *m_station;
        sim::SimTerminal *t = st.addTerminal();
        t->config().model = "K4";
        const QDate day(2026, 3, 2);
        auto &logs = t->group<SimIdentity>().logs;
        // Eight logs are one minute apart, from 08:00 to 08:07.
        for (int i = 0; i < 8; ++i)
            logs.append({std::uint64_t(i), SimIdentity::secondsOf(QDateTime(day, QTime(8, i))), "op"});
        QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
        // The first download asks with code 01 and then 00, both carrying the 08 of the log
        // request, and stores all eight logs.
        QCOMPARE(st.requests(1, Cmd::ReadOperationLogs), (QStringList{"01 08", "00 08"}));
        QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 8);
        QCOMPARE(NewestStoredLogTime(st.dm, 101), QDateTime(day, QTime(8, 7)));

        // A second log in the newest stored second is not stored again; only the 08:08 log is
        // added, taking the count from 8 to 9, so logs at or before the newest stored time are
        // skipped.
        logs.append({9, SimIdentity::secondsOf(QDateTime(day, QTime(8, 7))), "same second"});
        logs.append({9, SimIdentity::secondsOf(QDateTime(day, QTime(8, 8))), "newer"});
        QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
        QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 9);

        QSqlQuery q = QueryOperationLogs(st.dm, 101, QDateTime(day, QTime(8, 0)), QDateTime(day, QTime(8, 8)));
        int rows = 0;
        while (q.next())
            ++rows;
        QCOMPARE(rows, 7);  // 08:01 to 08:07: both bounds left out
    }

    void addressAndPersons()
    {
        RecordStation &st = *m_station;
        sim::SimTerminal *t = st.addTerminal();
        QVERIFY(st.registerTerminal(1, 0));
        const auto read = ReadNetworkCommand(*st.session, 0);
        QVERIFY(read);
        NetworkEdit edit;
        edit.ip = QStringLiteral("10.1.2.3");
        // Writing the edited block both reaches the simulated terminal once and updates the
        // terminal's stored IP address.
        QCOMPARE(WriteNetworkCommand(*st.session, 0, *read, edit, &st.dm), NetworkWrite::Written);
        QSqlQuery q = st.dm.run(QStringLiteral("Select IPaddress from FingerClient where Clientid=:a"), {101});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("10.1.2.3"));
        QCOMPARE(t->group<SimIdentity>().networkWrites, 1);

        // This department gets id 1 in the new database, which the person row below relies on.
        QVERIFY(st.dm.run(QStringLiteral("Insert into Dept(DeptName) values(:a)"), {QStringLiteral("财务部")}).isActive());
        QVERIFY(st.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values(:a,:b,:c)"),
                          {QStringLiteral("123"), QStringLiteral("张三"), 1})
                    .isActive());
        // Looking up a person gives both the name and the department name linked through Deptid,
        // and an unknown person gives an empty name.
        const PersonNames found = LookUpPerson(&st.dm, QStringLiteral("123"));
        QCOMPARE(found.name, QStringLiteral("张三"));
        QCOMPARE(found.department, QStringLiteral("财务部"));
        QVERIFY(LookUpPerson(&st.dm, QStringLiteral("124")).name.isEmpty());
        QVERIFY(PersonExists(&st.dm, QStringLiteral("123")));
        // Text that carries SQL syntax finds no person.
        QVERIFY(!PersonExists(&st.dm, QStringLiteral("'1' or 1=1")));
    }

private:
    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<RecordStation> m_station;
};

QTEST_GUILESS_MAIN(TestIdentityStore)
#include "test_identity_store.moc"
