// velora-cli's person commands in-process: backup, restore, upload,
// fingerprint download, delete and sync against simulated network terminals.

#include "cli_station.h"
#include "link/command_codes.h"
#include "personnel/template_path.h"
#include "sim_persons.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "store/db/tdm.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace velora;
using velora::test::CliOutcome;
using sim::SimPersons;

namespace {

// Terminals 1 "前台" (127.0.0.2) and 2 "仓库" (127.0.0.3) are simulated
// terminals of the 30-byte layout; terminal 3 (127.0.0.4) does not answer.
struct CliStation : test::CliStationFolder {
    // The terminal members come before the servers that take them by reference, so they are built
    // first and destroyed last.
    sim::SimTerminal front;
    sim::SimTerminal store;
    sim::SimTcpServer frontServer{front};
    sim::SimTcpServer storeServer{store};
    // True only if the settings, both listeners and all three terminal registrations succeeded;
    // init() fails the test otherwise.
    bool ready = false;

    CliStation()
    {
        // Both servers listen on the same port, each on its own local address, so the station
        // reaches each terminal by address alone.
        const quint16 port = test::freeLocalPort();
        for (auto *t : {&front, &store}) {
            t->config().firmware = "V1.53.80";
            // Both simulated terminals answer with the 30-byte person record layout.
            t->group<SimPersons>().size = SimPersons::Size::Record30;
        }
        front.config().terminalId = 1;
        // The terminal ids match the station's numbers 1 and 2 registered below.
        store.config().terminalId = 2;
        // Device family 3, that of the simulated terminals' model (R16+).
        ready = writeNetworkSettings(port, QStringLiteral("[System]\nDeviceType=3\n")) && frontServer.listen(port, QStringLiteral("127.0.0.2")) &&
                storeServer.listen(port, QStringLiteral("127.0.0.3"));
        // n numbers the terminals 1 to 3 and gives each the address ending in n + 1; the third has
        // no server behind it, so it never answers.
        int n = 1;
        for (const char *name : {"前台", "仓库", "大门"}) {
            // ready && skips the remaining registrations once a step has failed.
            ready = ready && addTerminal(QString::number(n), QString::fromUtf8(name), QStringLiteral("127.0.0.%1").arg(n + 1)) == 0;
            ++n;
        }
    }

    // Opens the station database for each call and returns each row as its cells joined by a
    // blank, so an empty cell shows as two blanks, as in "2 Bob  3".
    QStringList query(const QString &sql) const
    {
        TDM dm;
        QStringList rows;
        // A database that will not open gives one marker row, which no expected list matches.
        if (!dm.open(DbConnection::defaultFor(dir.path())))
            return {QStringLiteral("<no database>")};
        QSqlQuery q = dm.run(sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char(' '));
        }
        return rows;
    }
};

} // namespace

class TestCliPersonsSync : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // init() runs before every test function, so each gets a new station folder and fresh
        // terminals with empty request logs.
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    // Destroying the station closes the servers before the next init() listens on a new port.
    void cleanup() { station.reset(); }

    void backupThenRestoreToAnotherTerminal()
    {
        SimPersons &front = station->front.group<SimPersons>();
        front.enrol(1, "Ann", {1}, 123456);
        // Bob's card 0xFFFFFFFF comes back as an empty Cardnum, and the trailing true argument
        // shows as MgFlag 3 where Ann has 1.
        front.enrol(2, "Bob", {}, 0xFFFFFFFFu, true);
        const CliOutcome backup = station->run({"persons", "backup", "--terminals", "1"});
        QCOMPARE(backup.err, QStringList{});
        // The timestamps come from the station's fixed clock, so the lines compare exactly.
        QCOMPARE(backup.out, (QStringList{"[2026-03-02 09:30:00]备份人员...", "[2026-03-02 09:30:00]备份人员：1[前台]",
                                          "[2026-03-02 09:30:00]1[前台]备份人员资料完成，记录总数：2 ，读取成功：2 ",
                                          "[2026-03-02 09:30:00]1[前台]开始备份人员指纹...",
                                          "[2026-03-02 09:30:00]1[前台]备份人员完成"}));
        QCOMPARE(backup.exitCode, 0);
        QCOMPARE(station->query(QStringLiteral("select Userid,Name,Cardnum,MgFlag from Userinfo order by Userid")),
                 (QStringList{"1 Ann 123456 1", "2 Bob  3"}));
        // Ann's enrolled finger 1 is saved as a template file by the backup.
        QVERIFY(QFile::exists(TemplatePath(station->dir.path(), 1, 1)));

        // Terminal 2 gets nobody until the station assigns persons to it.
        CliOutcome restore = station->run({"persons", "restore", "--terminals", "2"});
        QCOMPARE(restore.exitCode, 0);
        // The restore succeeds with exit code 0 but sends nothing, since no person is assigned to
        // terminal 2 in the database.
        QCOMPARE(restore.out.last(), QStringLiteral("2[仓库] 数据库中没有该机器的人员，无法恢复！"));

        // The upload still ends in 0 though terminal 2 receives nobody.
        const CliOutcome upload = station->run({"persons", "upload", "--persons", "1,2", "--terminals", "1,2"});
        QCOMPARE(upload.exitCode, 0);
        QCOMPARE(station->store.group<SimPersons>().persons.size(), 0);  // no UserPower rows for terminal 2
    }

    void syncCopiesEveryPersonAndFingerprint()
    {
        SimPersons &front = station->front.group<SimPersons>();
        // Thirteen persons, each with fingers 1 and 2 enrolled on the front terminal.
        front.enrolMany(13, 1, {1, 2});
        const CliOutcome o = station->run({"persons", "sync", "--from", "1", "--to", "2"});
        QCOMPARE(o.err, QStringList{});
        QCOMPARE(o.exitCode, 0);
        SimPersons &copy = station->store.group<SimPersons>();
        QCOMPARE(copy.persons.size(), 13);
        // The copied template must equal what templateFor gives for person 13, finger 2, byte for
        // byte.
        QCOMPARE(copy.find(13)->templates.value(2), SimPersons::templateFor(13, 2));
        QCOMPARE(station->query(QStringLiteral("select count(*) from UserPower where ClientNumber='2'")),
                 QStringList{QStringLiteral("13")});
        QVERIFY(o.out.contains(QStringLiteral("[2026-03-02 09:30:00]2[仓库]上传人员和指纹完成")));
    }

    void syncFromAnUnreachableTerminalSendsNothing()
    {
        const CliOutcome o = station->run({"persons", "sync", "--from", "3", "--to", "2"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err.size(), 2);
        // The first line says nothing was sent, since the source could not be read.
        QVERIFY2(o.err.first().contains(QStringLiteral("nothing was sent")), qPrintable(o.err.first()));
        // Then what to check for the terminal that was not reached.
        QVERIFY2(o.err.last().startsWith(QStringLiteral("terminal 3: nothing answered at ")), qPrintable(o.err.last()));
        // Terminal 2 was never contacted, as its empty request log shows.
        QCOMPARE(station->store.requestLog().size(), 0);
    }

    void syncToAnUnreachableTerminalFails()
    {
        station->front.group<SimPersons>().enrolMany(2);
        const CliOutcome o = station->run({"persons", "sync", "--from", "1", "--to", "2,3"});
        QCOMPARE(o.exitCode, 1);
        // Terminal 2 still receives both persons; only terminal 3 fails, and that makes the exit
        // code 1.
        QCOMPARE(station->store.group<SimPersons>().persons.size(), 2);
        QVERIFY(o.out.contains(QStringLiteral("[2026-03-02 09:30:00]3[大门]连接不到机器")));
    }

    void deleteAndDownloadOnSelectedPersons()
    {
        SimPersons &front = station->front.group<SimPersons>();
        front.enrolMany(3, 1, {1});
        QCOMPARE(station->run({"persons", "backup", "--terminals", "1"}).exitCode, 0);
        // Removing person 2's template file leaves the download as its only way back.
        QFile::remove(TemplatePath(station->dir.path(), 2, 1));

        const CliOutcome download = station->run({"persons", "download-fp", "--persons", "2", "--terminals", "1"});
        QCOMPARE(download.exitCode, 0);
        // download-fp fetches the template again from terminal 1 for the named person only.
        QVERIFY(QFile::exists(TemplatePath(station->dir.path(), 2, 1)));

        const CliOutcome withoutYes = station->run({"persons", "delete", "--persons", "1,3"});
        // Deleting from terminals without --yes is a usage error (2), and the message says what to
        // add.
        QCOMPARE(withoutYes.exitCode, 2);
        QCOMPARE(withoutYes.err, QStringList{"persons delete removes the persons from the terminals: add --yes"});
        const CliOutcome removed = station->run({"persons", "delete", "--persons", "1,3", "--terminals", "1", "--yes"});
        QCOMPARE(removed.exitCode, 0);
        QCOMPARE(front.persons.size(), 1);
        // Persons 1 and 3 leave the front terminal and the UserPower table; person 2 stays in
        // both.
        QCOMPARE(station->query(QStringLiteral("select Userid from UserPower order by Userid")), QStringList{"2"});
    }

    // A terminal that does not take a fingerprint: the line says so, and the
    // command ends with the failure, not with success.
    void uploadTheTerminalDoesNotTakeFails()
    {
        station->front.group<SimPersons>().enrolMany(2, 1, {1});
        QCOMPARE(station->run({"persons", "backup", "--terminals", "1"}).exitCode, 0);
        // The front terminal now stays silent on a template write, so one transfer of the upload
        // fails.
        station->front.addFault({sim::FaultKind::Silence, Cmd::WriteTemplate, 1, 0});
        const CliOutcome o = station->run({"persons", "upload", "--persons", "1,2", "--terminals", "1"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.value(0).startsWith(QStringLiteral("1 transfer(s) failed on the terminal")), qPrintable(o.err.join('|')));
        // Person 2's template still arrives, so the upload goes on after the failed transfer
        // instead of stopping.
        QCOMPARE(station->front.group<SimPersons>().find(2)->templates.value(1), SimPersons::templateFor(2, 1));
    }

    // A backup whose page of persons is not answered stores nothing, and says
    // what to do next, not only that it failed.
    void backupThePagesOfWhichAreNotAnsweredSaysWhatToDo()
    {
        station->front.group<SimPersons>().enrolMany(3);
        // The front terminal stays silent on the person page read, so the backup cannot finish.
        station->front.addFault({sim::FaultKind::Silence, Cmd::ReadPersonsLayout72, 0, 0});
        const CliOutcome o = station->run({"persons", "backup", "--terminals", "1"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.out.contains(QStringLiteral("[2026-03-02 09:30:00]1[前台]备份人员失败")));
        QCOMPARE(o.err, QStringList{"terminal 1 did not finish (see the lines above); check the link, and that the "
                                    "terminal list names the terminal's model and firmware, then run the command again"});
        // A failed backup stores no person, not even one read before the failure.
        QCOMPARE(station->query(QStringLiteral("select count(*) from Userinfo")), QStringList{QStringLiteral("0")});
    }

    // Enrollment starts on the first terminal of the list unless one is named.
    void enrollOnTheFirstOrTheNamedTerminal()
    {
        const CliOutcome first = station->run({"persons", "enroll"});
        QCOMPARE(first.err, QStringList{});
        QCOMPARE(first.exitCode, 0);
        // The last output line names the terminal and the person number it waits for.
        QCOMPARE(first.out.last(), QStringLiteral("terminal 1 waits for person 1's finger"));
        QVERIFY(!station->front.requestLog().isEmpty());
        // Only terminal 1 was asked, and terminal 2's request log stays empty.
        QCOMPARE(station->store.requestLog().size(), 0);

        QCOMPARE(station->run({"persons", "enroll", "--terminal", "2"}).exitCode, 0);
        QVERIFY(!station->store.requestLog().isEmpty());

        const CliOutcome silent = station->run({"persons", "enroll", "--terminal", "3"});
        // Terminal 3 does not answer, so enrollment fails with 1 and a line naming it.
        QCOMPARE(silent.exitCode, 1);
        QVERIFY2(silent.err.value(0).startsWith(QStringLiteral("terminal 3 did not start enrolling")),
                 qPrintable(silent.err.join('|')));
        // Terminal 9 is not registered; the command line is well formed, so the exit code is 1.
        QCOMPARE(station->run({"persons", "enroll", "--terminal", "9"}).exitCode, 1);
    }

    // A person the station does not know: the command line is right, the work
    // cannot be done (exit 1, as persons grant), and no terminal is asked.
    void unknownPersonsFailTheWork_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("upload") << QStringList{"persons", "upload", "--persons", "404"};
        QTest::newRow("download-fp") << QStringList{"persons", "download-fp", "--persons", "404"};
        QTest::newRow("delete") << QStringList{"persons", "delete", "--persons", "404", "--yes"};
    }
    void unknownPersonsFailTheWork()
    {
        QFETCH(QStringList, arguments);
        // Person 404 is not in the database, so each command stops before reaching any terminal.
        const CliOutcome o = station->run(arguments);
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"not in the database: 404 (persons list shows the persons there)"});
        // No progress line is printed before the refusal.
        QVERIFY(o.out.isEmpty());
        QVERIFY(station->front.requestLog().isEmpty());
        QVERIFY(station->store.requestLog().isEmpty());
    }

    void usageErrorsSayWhatToDo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::newRow("upload without persons") << QStringList{"persons", "upload"} << "--persons ID,... is required";
        QTest::newRow("sync without --to")
            << QStringList{"persons", "sync", "--from", "1"}
            << "persons sync: --from N (the terminal to copy) and --to N,... are required";
        QTest::newRow("sync onto itself")
            << QStringList{"persons", "sync", "--from", "1", "--to", "1,2"}
            << "persons sync: the terminal --from cannot also be in --to";
    }
    void usageErrorsSayWhatToDo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        // Usage errors end in exit code 2 with exactly one line on standard error.
        const CliOutcome o = station->run(arguments);
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err, QStringList{err});
    }

private:
    // Held by pointer so init() and cleanup() can build and tear down a station for each test
    // function.
    std::unique_ptr<CliStation> station;
};

// The sync tests draw nothing, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestCliPersonsSync)
#include "test_cli_persons_sync.moc"
