/*
 * Checks that a running main window catches up with database changes it did not make, once per
 * database engine. init builds a fresh database, a temporary station folder whose settings point
 * at it, and a started, shown window whose change watch is on; cleanup takes them down in reverse.
 * Each test changes the database from outside, through a velora-cli process on the same folder or
 * a second TDM connection, then runs the event loop until the window's models show the change, and
 * checks that the window's own local state survives.
 */
#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon.h"
#include "app/window/scheduled_download.h"
#include "app/window/terminal_band.h"
#include "common/ini_file.h"
#include "personnel/person_grid_model.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"

#include "engine_database.h"
#include "message_box_recorder.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace velora;
using velora::test::EngineDatabase;

namespace {

// Bounds both a velora-cli run and each wait for the window to catch up.
constexpr int kDeadlineMs = 30000;

// Number and id are the same value, as the velora-cli command in the first test also stores them.
TerminalForm networkTerminal(const QString &number, const QString &ip)
{
    TerminalForm f;
    f.number = f.id = number;
    f.name = QStringLiteral("Gate %1").arg(number);
    f.linkMode = 1;
    f.ip = ip;
    return f;
}

} // namespace

// The window on a database of each engine, changed behind its back by
// velora-cli (another process) and by a second station's connection.
class TestWindowRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<velora::test::MessageBoxRecorder> m_boxes;
    // Created in init and released in cleanup: window first, then the recorder, the folder and the
    // database it uses.
    std::unique_ptr<MainWindow> m_window;

    // velora-cli on the window's station folder; its exit code, or -1 when it did not run.
    int cli(const QStringList &arguments)
    {
        QProcess p;
        // The tool's error output shows up in the test log, so a failing command explains itself.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(VELORA_CLI_PATH), QStringList{QStringLiteral("--app-dir"), m_dir->path()} + arguments);
        // Not starting, timing out and crashing all give -1, which no check against 0 accepts.
        if (!p.waitForStarted() || !p.waitForFinished(kDeadlineMs) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    TerminalList &list() const { return m_window->station().list; }

private slots:
    // Every test runs once for each engine row.
    void initTestCase_data() { velora::test::addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        m_dir = std::make_unique<QTemporaryDir>();
        // The settings file in the station folder is what the window reads at start-up;
        // DBConnection points it at this engine's test database.
        IniFile settings(QDir(m_dir->path()).filePath(QStringLiteral("ZADeriz.dat")));
        settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("DBConnection"), m_db->connection().toString());
        // A port nothing listens on, so that the window's server starts.
        QTcpServer probe;
        // Port 0 lets the system choose a free port; closing the probe frees it for the window's
        // server.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(probe.serverPort()));
        probe.close();

        m_boxes = std::make_unique<velora::test::MessageBoxRecorder>();
        m_window = std::make_unique<MainWindow>(AppDir(m_dir->path()));
        QVERIFY(m_window->startUp());
        QVERIFY(m_window->station().databaseConnected);
        // The tests rely on this watch to notice outside changes.
        QVERIFY(m_window->changeWatch().isWatching());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // After a skip or failed check in init there may be no window, so shutDown is guarded.
        if (m_window)
            m_window->shutDown();
        m_window.reset();
        m_boxes.reset();
        m_dir.reset();
        m_db.reset();
    }

    void showsTerminalsPersonsAndScheduleThatVeloraCliStored()
    {
        QCOMPARE(list().rowCount(), 0);
        QCOMPARE(cli({QStringLiteral("terminal"), QStringLiteral("add"), QStringLiteral("--number"), QStringLiteral("2"),
                      QStringLiteral("--id"), QStringLiteral("2"), QStringLiteral("--name"), QStringLiteral("Gate"),
                      QStringLiteral("--link"), QStringLiteral("1"), QStringLiteral("--address"), QStringLiteral("10.0.0.2")}),
                 0);
        // qWaitFor keeps the event loop running, so the window can see the change while the test
        // waits.
        QVERIFY(QTest::qWaitFor([&] { return list().findByNumber(QStringLiteral("2")) >= 0; }, kDeadlineMs));
        QCOMPARE(list().row(list().findByNumber(QStringLiteral("2"))).address, QStringLiteral("10.0.0.2"));

        m_window->ribbon().setCurrentIndex(MainWindow::PersonsPage);
        PersonGridModel &persons = m_window->personsTab().personModel();
        QCOMPARE(persons.rowOfPerson(QStringLiteral("7")), -1);
        QCOMPARE(cli({QStringLiteral("persons"), QStringLiteral("add"), QStringLiteral("--person"), QStringLiteral("7"),
                      QStringLiteral("--name"), QStringLiteral("Ana")}),
                 0);
        QVERIFY(QTest::qWaitFor([&] { return persons.rowOfPerson(QStringLiteral("7")) >= 0; }, kDeadlineMs));

        // An empty next time means no schedule is set yet.
        QCOMPARE(m_window->scheduledDownload().schedule().nextTime(), QString());
        QCOMPARE(cli({QStringLiteral("schedule"), QStringLiteral("set"), QStringLiteral("08:30")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return m_window->scheduledDownload().schedule().nextTime() == QLatin1String("08:30"); },
                                kDeadlineMs));
    }

    // A second station changes a terminal's address: the row shows what the
    // database holds, with its tick, what the terminal told and the current row kept.
    void showsTheAddressAnotherStationStored()
    {
        {
            // The registry works on the window's own connection and goes out of scope before the
            // list is reloaded.
            TerminalRegistry own(m_window->station().tdm.database());
            QCOMPARE(own.add(networkTerminal(QStringLiteral("1"), QStringLiteral("10.0.0.1"))), TerminalRegistry::Result::Saved);
            QCOMPARE(own.add(networkTerminal(QStringLiteral("3"), QStringLiteral("10.0.0.3"))), TerminalRegistry::Result::Saved);
        }
        m_window->station().loadTerminalList();
        // Terminal 1 is row 0 and terminal 3 is row 1, as the later checks on row 1 and row 0 bear
        // out.
        QCOMPARE(list().rowCount(), 2);
        // Local state only the window holds: a model name, a cleared tick and a current row.
        list().setModel(1, QStringLiteral("K9"));
        list().setTicked(0, false);
        m_window->setCurrentTerminalRow(1);

        // A separate connection acts as the second station.
        TDM other;
        QString error;
        QVERIFY2(other.open(m_db->connection(), &error), qPrintable(error));
        TerminalRegistry theirs(other.database());
        // The form starts from the row's stored values, so only the address changes.
        TerminalForm moved = TerminalRegistry::formFor(list().row(1));
        moved.ip = QStringLiteral("10.0.0.99");
        QCOMPARE(theirs.modify(moved), TerminalRegistry::Result::Saved);

        QVERIFY(QTest::qWaitFor([&] { return list().row(1).address == QLatin1String("10.0.0.99"); }, kDeadlineMs));
        // These three checks confirm that the reload kept the model, both ticks and the current
        // row.
        QCOMPARE(list().row(1).model, QStringLiteral("K9"));
        QVERIFY(!list().row(0).ticked);
        QVERIFY(list().row(1).ticked);
        QCOMPARE(m_window->currentTerminalRow(), 1);
        QCOMPARE(TerminalRegistry::formFor(list().row(1)).ip, theirs.storedIpAddress(QStringLiteral("3")));

        // A terminal the other station removes leaves the list; the current row stays on its terminal.
        QVERIFY(theirs.remove(QStringLiteral("1")));
        // Once terminal 1 is gone, terminal 3 moves from row 1 to row 0, so the current row must
        // follow it from 1 to 0.
        QVERIFY(QTest::qWaitFor([&] { return list().rowCount() == 1; }, kDeadlineMs));
        QCOMPARE(list().row(0).clientNumber, QStringLiteral("3"));
        QCOMPARE(list().row(0).model, QStringLiteral("K9"));
        QCOMPARE(m_window->currentTerminalRow(), 0);
    }
};

// A full application, not a GUI-less one, since the window is shown and exposed.
QTEST_MAIN(TestWindowRefresh)
#include "test_window_refresh.moc"
