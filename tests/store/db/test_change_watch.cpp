/*
 * Tests DatabaseChangeWatch on each engine: init creates a fresh database, opens a station TDM
 * with the status list seeded and a second TDM, starts a watch on the station and records each
 * changed signal in a QSignalSpy. The tests write, mostly through the second connection, then wait
 * up to kDeadlineMs until the areas told include the expected ones. They then compare the union
 * exactly, so an extra area fails the test. cleanup destroys the members in the reverse order of
 * their construction.
 */
#include "engine_database.h"

#include "store/db/change_watch.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::EngineDatabase;
using Areas = DatabaseChangeWatch::Areas;

// QSignalSpy keeps signal arguments as QVariant, so Areas must be a metatype for told() to read
// them back. initTestCase registers it.
Q_DECLARE_METATYPE(velora::DatabaseChangeWatch::Areas)

namespace {

// This is an upper bound per wait; each wait returns as soon as its condition holds.
constexpr int kDeadlineMs = 20000;

TerminalForm terminal(const QString &number, const QString &ip)
{
    // number and id share the same text, and the form uses link mode 1 with the given IP.
    TerminalForm f;
    f.number = f.id = number;
    f.name = QStringLiteral("Gate %1").arg(number);
    f.linkMode = 1;
    f.ip = ip;
    return f;
}

} // namespace

// The station's connection watches; a second one, standing for velora-cli or
// another station, writes.
class TestChangeWatch : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<TDM> m_station;
    std::unique_ptr<TDM> m_other;
    std::unique_ptr<DatabaseChangeWatch> m_watch;
    std::unique_ptr<QSignalSpy> m_told;

    // Everything told so far, together.
    Areas told() const
    {
        Areas all;
        for (const QList<QVariant> &signal : *m_told)
            all |= signal.at(0).value<Areas>();
        return all;
    }
    // Waits until the areas told include wanted; true when they did in time.
    bool waitFor(Areas wanted)
    {
        // This is a subset test, so extra areas do not end the wait; the callers' exact
        // comparisons catch them.
        return QTest::qWaitFor([&] { return (told() & wanted) == wanted; }, kDeadlineMs);
    }

private slots:
    void initTestCase_data() { velora::test::addEngineRows(); }
    void initTestCase() { qRegisterMetaType<Areas>(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_station = velora::test::OpenStationDatabase(*m_db, true, &error);
        QVERIFY2(m_station, qPrintable(error));
        m_other = velora::test::OpenStationDatabase(*m_db, false, &error);
        QVERIFY2(m_other, qPrintable(error));
        m_watch = std::make_unique<DatabaseChangeWatch>(*m_station);
        m_told = std::make_unique<QSignalSpy>(m_watch.get(), &DatabaseChangeWatch::changed);
        QVERIFY(m_watch->start(50));
    }

    void cleanup()
    {
        // The spy goes before the watch it listens to, the watch before the TDM it reads, and the
        // TDMs before the database whose destructor drops the schema.
        m_told.reset();
        m_watch.reset();
        m_other.reset();
        m_station.reset();
        m_db.reset();
    }

    void tellsWhatAnotherConnectionChanged()
    {
        QCOMPARE(TerminalRegistry(m_other->database()).add(terminal("1", "10.0.0.1")), TerminalRegistry::Result::Saved);
        QVERIFY(waitFor(DatabaseChangeWatch::Terminals));
        QCOMPARE(told(), Areas(DatabaseChangeWatch::Terminals));

        // Clearing the spy limits the next comparison to signals that come later.
        m_told->clear();
        QVERIFY(m_other->run(QStringLiteral("Insert into Userinfo (Userid, Name, Deptid) values (?, ?, ?)"),
                             {QStringLiteral("7"), QStringLiteral("Ana"), 1})
                    .isActive());
        QVERIFY(waitFor(DatabaseChangeWatch::Persons));
        QCOMPARE(told(), Areas(DatabaseChangeWatch::Persons));

        m_told->clear();
        QVERIFY(m_other->run(QStringLiteral("Insert into Dept (DeptName, SupDeptid) values (?, ?)"), {QStringLiteral("Sales"), 0})
                    .isActive());
        QVERIFY(m_other->run(QStringLiteral("Update Status set StatusText=? where Statusid=0"), {QStringLiteral("In")})
                    .isActive());
        // A Dept insert counts as Departments and a Status update as Settings, and both are
        // awaited together.
        QVERIFY(waitFor(DatabaseChangeWatch::Departments | DatabaseChangeWatch::Settings));
        QCOMPARE(told(), DatabaseChangeWatch::Departments | DatabaseChangeWatch::Settings);
    }

    // Its own writes and other tables' rows (records) are not worth a reload;
    // a settings change afterwards shows that the watch went past them.
    void keepsQuietAboutOwnWritesAndRecords()
    {
        QCOMPARE(TerminalRegistry(m_station->database()).add(terminal("1", "10.0.0.1")), TerminalRegistry::Result::Saved);
        // Each check() brings the watch past the writes made so far before the next write.
        m_watch->check();
        QVERIFY(m_other->run(QStringLiteral("Insert into Checkinout (Userid, CheckTime, CheckType, Sensorid) values (?, ?, ?, ?)"),
                             {QStringLiteral("7"), QDateTime(QDate(2026, 3, 2), QTime(8, 0)), QStringLiteral("I"),
                              QStringLiteral("1")})
                    .isActive());
        m_watch->check();
        QCOMPARE(TerminalRegistry(m_station->database()).add(terminal("2", "10.0.0.2")), TerminalRegistry::Result::Saved);
        m_watch->check();
        QVERIFY(m_other->run(QStringLiteral("Update Status set StatusText=? where Statusid=1"), {QStringLiteral("Out")})
                    .isActive());
        QVERIFY(waitFor(DatabaseChangeWatch::Settings));
        // Only Settings is told: the station's own terminal writes and the Checkinout row gave no
        // area.
        QCOMPARE(told(), Areas(DatabaseChangeWatch::Settings));
    }

    void holdsChangesWhileAsked()
    {
        bool hold = true;
        bool asked = false;
        m_watch->setHold([&] {
            asked = true;
            // asked records that the watch consulted the hold, and hold decides whether it keeps
            // the change back.
            return hold;
        });
        QCOMPARE(TerminalRegistry(m_other->database()).add(terminal("1", "10.0.0.1")), TerminalRegistry::Result::Saved);
        // Asked only once a change waits to be told.
        QVERIFY(QTest::qWaitFor([&] { return asked; }, kDeadlineMs));
        // A check while the hold is on emits nothing.
        m_watch->check();
        QCOMPARE(m_told->count(), 0);
        // With the hold released, a later check of the watch tells the waiting change.
        hold = false;
        QVERIFY(waitFor(DatabaseChangeWatch::Terminals));
        QCOMPARE(told(), Areas(DatabaseChangeWatch::Terminals));
    }
};

QTEST_GUILESS_MAIN(TestChangeWatch)
#include "test_change_watch.moc"
