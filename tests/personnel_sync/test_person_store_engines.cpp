// The database side of the person transfers on SQLite and, when VELORA_TEST_PG
// names a server, on PostgreSQL: a backup that the database refuses for one
// person stores every other person whole, and a restore reads Groupid,
// UserFlag and MgFlag for every person.

#include "engine_database.h"
#include "link/command_codes.h"
#include "person_station.h"
#include "personnel_sync/person_transfer_store.h"
#include "sim_persons.h"

#include <QFile>
#include <QTest>

using namespace velora;
using namespace velora::test;
using sim::SimPersons;

// Runs the person store checks once for each database engine row, building a fresh database and
// station before each test and dropping both after it. Each test seeds rows through the station's
// database handle and PersonTransferStore's static calls. It then runs a backup or restore against
// a simulated terminal and reads back Userinfo, UserPower and the template files. The station must
// go before the database because it was built on that database's connection.
class TestPersonStoreEngines : public QObject {
    Q_OBJECT
private slots:
    // Qt runs every test function once for each global row that addEngineRows adds, so each run
    // uses one engine.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // An engine that cannot be used reports a skip reason, and the row is skipped instead of
        // failing.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        m_station = std::make_unique<PersonStation>(m_db->connection());
        QVERIFY2(m_station->error().isEmpty(), qPrintable(m_station->error()));
    }
    void cleanup()
    {
        // The station holds the connection taken from m_db, so it is released first.
        m_station.reset();
        m_db.reset();
    }

    void refusedPersonLeavesNoHalfAndTheRestIsStored()
    {
        PersonStation &s = *m_station;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(5, 1, {1});
        // Person 3 already holds a permission row elsewhere; a unique key on
        // UserPower.Userid refuses its row for this terminal after its Userinfo
        // row went in, which must then go too.
        QVERIFY(PersonTransferStore::GrantPermission(s.dm, QStringLiteral("3"), QStringLiteral("9"), 0));
        // With this index, a second UserPower row for person 3 is refused, while persons 1, 2, 4
        // and 5 still get their first one.
        QVERIFY(s.dm.run(QStringLiteral("CREATE UNIQUE INDEX one_terminal_each ON UserPower(Userid)")).isActive());
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // Only person 3 counts as not stored, and the backup as a whole still returns true.
        QCOMPARE(s.context.personsNotStored, 1);
        QStringList stored;
        for (const QString &row : s.userinfo())
            stored << row.section(QLatin1Char('|'), 0, 0);
        // The ids are the first '|' field of each Userinfo row; 3 is missing because its row went
        // out again with the refused permission row.
        QCOMPARE(stored, (QStringList{"1", "2", "4", "5"}));
        // Person 3 keeps only the row granted beforehand for terminal 9, and every other person
        // gains one row for terminal 1.
        QCOMPARE(s.userPower(), (QStringList{"1 1 1", "2 1 1", "3 9 0", "4 1 1", "5 1 1"}));
        QVERIFY(!QFile::exists(s.templatePath(QStringLiteral("3"), 1)));
        QCOMPARE(s.templateFile(QStringLiteral("5"), 1), SimPersons::templateFor(5, 1));
        QCOMPARE(s.surface.status, QStringLiteral("备份人员完成"));
    }

    void restoreReadsEveryPersonsFlags()
    {
        PersonStation &s = *m_station;
        s.addPersonTerminal(SimPersons::Size::Record30);
        QVERIFY(s.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag) "
                                        "values('10','A','123456','12',4,3,2)"))
                    .isActive());
        QVERIFY(s.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('11','B')")).isActive());
        for (const char *id : {"10", "11"})
            QVERIFY(PersonTransferStore::GrantPermission(s.dm, QString::fromLatin1(id), QStringLiteral("1"), 0));
        // Both persons come back in insertion order: 10 with every flag column set, 11 with none.
        const QList<StationPerson> persons = PersonTransferStore::PersonsOfTerminal(s.dm, QStringLiteral("1"));
        QCOMPARE(persons.size(), 2);
        QCOMPARE(persons[0].groupId, QStringLiteral("4"));
        QCOMPARE(persons[0].userFlag, QStringLiteral("2"));
        QCOMPARE(persons[0].mgFlag, QStringLiteral("3"));
        // An MgFlag never set comes back as a null string, not as "0".
        QCOMPARE(persons[1].mgFlag, QString());
        QVERIFY(s.runCommand(PersonCommand::Restore));
        QCOMPARE(s.persons(1).persons.size(), 2);
        // Byte 29 of the two records differs, so the flags read from the database reach what the
        // terminal holds.
        QCOMPARE(static_cast<std::uint8_t>(s.persons(1).find(10)->record.at(29)), std::uint8_t(0xC0));
        QCOMPARE(static_cast<std::uint8_t>(s.persons(1).find(11)->record.at(29)), std::uint8_t(0x50));
        QCOMPARE(PersonTransferStore::PersonTerminals(s.dm, QStringLiteral("10")), QStringLiteral("1"));
    }

    // 64 bytes of UTF-8 from a terminal do not fit Userinfo.Name (50): cut, not refused.
    void longNamesAreCut()
    {
        PersonStation &s = *m_station;
        s.addPersonTerminal(SimPersons::Size::Record84);
        s.persons(1).enrol(1, QByteArray(64, 'N'));
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // Of the 64 'N' bytes the first 50 are kept, followed by the empty card and password and
        // 0|1|0.
        QCOMPARE(s.userinfo(), QStringList{QStringLiteral("1|") + QString(50, QLatin1Char('N')) + QStringLiteral("|||0|1|0")});
    }

    void personTerminalsAreSortedAsTexts()
    {
        PersonStation &s = *m_station;
        for (const char *t : {"2", "10", "1"})
            QVERIFY(PersonTransferStore::GrantPermission(s.dm, QStringLiteral("7"), QString::fromLatin1(t), 0));
        // The terminals are joined with commas in text order, so "10" comes before "2".
        QCOMPARE(PersonTransferStore::PersonTerminals(s.dm, QStringLiteral("7")), QStringLiteral("1,10,2"));
        // A person with no permission row gives an empty string.
        QCOMPARE(PersonTransferStore::PersonTerminals(s.dm, QStringLiteral("8")), QString());
    }

private:
    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<PersonStation> m_station;
};

QTEST_GUILESS_MAIN(TestPersonStoreEngines)
#include "test_person_store_engines.moc"
