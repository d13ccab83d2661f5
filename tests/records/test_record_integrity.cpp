// A record leaves a terminal's "new" list only once it is stored here: the
// station against terminals that misbehave on the wire, over every transport.
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "record_station.h"
#include "link/terminal_frame.h"
#include "records/record_batches.h"
#include "terminal_config/terminal_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <QElapsedTimer>

using namespace velora;
using namespace velora::sim;
using namespace velora::test;

namespace {

constexpr int kRecords = 60;  // pages of 25, 25 and 10

QString key(const SimRecord &r)
{
    const QDateTime t = QDateTime(QDate(2000, 1, 2), QTime(0, 0)).addSecs(r.timeSeconds);
    return QStringLiteral("%1 %2").arg(r.personId).arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Records the terminal no longer counts as new but the database does not hold.
QStringList lost(const RecordStation &st, const SimTerminal &t)
{
    QSet<QString> stored;
    for (const QString &row : st.stored())
        stored.insert(row.section(QLatin1Char(' '), 0, 2));
    QStringList out;
    for (const SimRecord &r : t.records())
        if (!r.isNew && !stored.contains(key(r)))
            out << key(r);
    return out;
}

// Records stored that the terminal never held.
QStringList neverHeld(const RecordStation &st, const SimTerminal &t)
{
    QSet<QString> held;
    for (const SimRecord &r : t.records())
        held.insert(key(r));
    QStringList out;
    for (const QString &row : st.stored())
        if (!held.contains(row.section(QLatin1Char(' '), 0, 2)))
            out << row;
    return out;
}

FaultRule onPage(FaultKind kind, int page, int param = 0)
{
    return FaultRule{kind, Cmd::ReadRecords, page, param};
}

} // namespace

Q_DECLARE_METATYPE(velora::test::SimLink)

class TestRecordIntegrity : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setPumpHook({}); }

    void misbehavingTerminal_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<QList<FaultRule>>("faults");
        QTest::addColumn<QString>("why");  // the line a refused read ends with; empty: the read completes
        const QString shortPage = QStringLiteral("终端送来的记录少于所请求的数量，读取已中止，记录仍为新记录，请重新下载");
        const QString outOfStep =
            QStringLiteral("终端对同一请求多送了回答，无法确认各页对应所请求的记录，读取已中止，记录仍为新记录，请重新下载");
        for (const NamedSimLink &l : EverySimLink) {
            auto row = [&](const char *what) -> QTestData & { return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(l.name, what))); };
            row("burst before a page") << l.link << QList<FaultRule>{onPage(FaultKind::BurstFirst, 2)} << QString();
            // A second answer to a page that was answered: the read cannot tell
            // which answer was meant for which request and marks nothing. On a
            // serial line it comes with the answer, longer than announced, and
            // the page is asked for again.
            row("extra frame after a page") << l.link << QList<FaultRule>{onPage(FaultKind::ExtraAfter, 2)}
                                            << (l.link == SimLink::Rs485Pty ? QString() : outOfStep);
            row("duplicated page") << l.link << QList<FaultRule>{onPage(FaultKind::Duplicate, 2)} << QString();
            row("duplicated page, late copy") << l.link << QList<FaultRule>{onPage(FaultKind::Duplicate, 2, 15)}
                                              << QStringLiteral("*");
            // A serial line takes the copy for bytes beyond the answer: the mark is told as failed there.
            row("duplicated mark-read answer") << l.link
                                               << QList<FaultRule>{FaultRule{FaultKind::Duplicate, Cmd::ClearRecords, 1, 0}}
                                               << (l.link == SimLink::Rs485Pty ? QStringLiteral("*") : QString());
            row("short middle page") << l.link << QList<FaultRule>{onPage(FaultKind::ShortPage, 1, 15)} << shortPage;
            // The next page is asked for before a page is stored: every fault of
            // the page in flight still ends with each record stored once.
            row("surplus frames after the first page") << l.link << QList<FaultRule>{onPage(FaultKind::ExtraAfter, 1, 3)}
                                                       << QStringLiteral("*");
            row("silent last page") << l.link << QList<FaultRule>{onPage(FaultKind::Silence, 3)}
                                    << QStringLiteral("读取考勤记录失败");
            row("damaged page, good resend") << l.link << QList<FaultRule>{onPage(FaultKind::BadChecksum, 2)} << QString();
            // The dial-in link waits its time-out from the request on, not from
            // the last byte; a terminal dialing in from this process trickles
            // a byte a round of the wait, too slow for that.
            if (l.link != SimLink::DialIn)
                row("late page") << l.link << QList<FaultRule>{onPage(FaultKind::Trickle, 2, 2)} << QString();
            row("link dropped at the second page") << l.link << QList<FaultRule>{onPage(FaultKind::DropConnection, 2)}
                                                   << QStringLiteral("*");
            // On a serial line the extra frame arrives with the answer, longer than announced: refused there.
            row("identifies after every answer") << l.link
                                                 << QList<FaultRule>{FaultRule{FaultKind::IdentifyAfter, 0, 0, 0}}
                                                 << (l.link == SimLink::Rs485Pty ? QStringLiteral("*") : QString());
            // A page the terminal never held, well formed, right before the
            // real one: the answer it displaced shows the read was out of step.
            row("forged page before the answer") << l.link << QList<FaultRule>{onPage(FaultKind::ForgedFirst, 2)}
                                                 << (l.link == SimLink::Rs485Pty ? QStringLiteral("*") : outOfStep);
            row("burst before the counts") << l.link
                                           << QList<FaultRule>{FaultRule{FaultKind::BurstFirst, Cmd::ReadCounts, 1, 0}}
                                           << QStringLiteral("*");
        }
    }

    // Whatever the wire does, every record is either stored or still new on
    // the terminal, and the next download stores each exactly once.
    void misbehavingTerminal()
    {
        QFETCH(SimLink, link);
        QFETCH(QList<FaultRule>, faults);
        QFETCH(QString, why);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        t->generateRecords(kRecords, at("2025-03-01 08:00:00"));
        for (const FaultRule &f : faults)
            t->addFault(f);
        if (link == SimLink::DialIn)
            QTRY_VERIFY(st.server.findByTerminalId(QStringLiteral("101")));

        bool stepOk = false;
        BatchPlan plan = ReadNewRecordsBatch(*st.store, false);
        auto step = plan.step;
        plan.step = [&](TerminalSession &s) { return stepOk = step(s); };
        QVERIFY(st.run(plan));
        QCOMPARE(lost(st, *t), QStringList{});
        QCOMPARE(neverHeld(st, *t), QStringList{});
        if (why.isEmpty()) {
            QVERIFY2(stepOk, qPrintable(st.surface.lines.join(QLatin1Char('\n'))));
            QCOMPARE(t->newRecordCount(), 0);
        } else if (why != QLatin1String("*")) {
            QVERIFY(!stepOk);
            QCOMPARE(st.surface.lines.last(), "1[T1]" + why);
            QCOMPARE(t->newRecordCount(), kRecords);
        } else if (!stepOk && !st.surface.lines.last().contains(QStringLiteral("标记为已读"))) {
            // Refused or not, as the timing fell: a refused read marked nothing.
            QCOMPARE(t->newRecordCount(), kRecords);
        }

        t->clearFaults();
        // A dropped terminal dials in again by itself.
        if (link == SimLink::DialIn)
            QTRY_VERIFY(st.server.findByTerminalId(QStringLiteral("101")));
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(t->newRecordCount(), 0);
        QCOMPARE(st.count(QStringLiteral("Checkinout")), kRecords);
        QCOMPARE(lost(st, *t), QStringList{});
    }

    // One terminal's command holds the station while it waits for a slow
    // answer: a ribbon batch, another terminal's command and a second command
    // on the same terminal started meanwhile are ignored and change nothing.
    void slowAnswerKeepsTheStation()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        st.addTerminal();
        t->generateRecords(5, at("2025-03-01 08:00:00"));
        t->addFault({FaultKind::Trickle, Cmd::OpenDoor, 1, 20});
        bool tried = false;
        bool batchRan = true, otherRan = true;
        setPumpHook([&] {
            QCoreApplication::processEvents();
            if (tried || t->requestLog().isEmpty() || t->requestLog().last().at(5) != char(Cmd::OpenDoor))
                return;
            tried = true;
            batchRan = st.run(ReadNewRecordsBatch(*st.store, false));
            otherRan = RunSingleTerminal(*st.session, 1, [](TerminalSession &) { return true; });
        });

        QVERIFY(OpenDoorCommand(*st.session, 0));
        QVERIFY(tried);
        QVERIFY(!batchRan);
        QVERIFY(!otherRan);
        QCOMPARE(t->effects().doorOpened, 1);
        QVERIFY(st.requests(1, Cmd::ReadRecords).isEmpty());
        QVERIFY(!st.surface.lines.join(QString()).contains(QStringLiteral("连接不到机器")));
        QCOMPARE(st.list.row(0).connected, QStringLiteral("1"));
        QVERIFY(!st.session->linkInUse);
        QCOMPARE(t->newRecordCount(), 5);
    }

    // A connection sending identifications a thousand times a second (the rate
    // that once let a 5,000-record download store 250 in 53 s) does not slow a
    // dial-in download by more than half.
    void identificationFloodDoesNotSlowADownload()
    {
        constexpr int kRecords = 3000;
        RecordStation st;
        SimTerminal *t = st.addTerminal(SimLink::DialIn);
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        QTRY_VERIFY(st.server.findByTerminalId(QStringLiteral("101")));
        const auto download = [&](const char *day) {
            t->generateRecords(kRecords, at(day));
            QElapsedTimer took;
            took.start();
            const bool ran = st.run(ReadNewRecordsBatch(*st.store, false));
            return ran && t->newRecordCount() == 0 ? took.elapsed() : qint64(-1);
        };
        const qint64 quiet = download("2025-03-01 08:00:00");
        QVERIFY(quiet > 0);

        // The flood comes from a thread of its own, as another terminal's would.
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        const quint16 port = st.server.port();
        std::thread flooder([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                return;
            const QByteArray identification = TerminalFrame::buildResponse(999, 0xB8, 0, QByteArray(6, '\0'));
            while (!stop && ::send(fd, identification.constData(), size_t(identification.size()), MSG_NOSIGNAL) > 0) {
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::close(fd);
        });
        QTRY_VERIFY(sent > 100);
        const qint64 flooded = download("2025-04-01 08:00:00");
        stop = true;
        flooder.join();
        qInfo("%d records over a dial-in link: %lld ms quiet, %lld ms with identifications arriving about a thousand "
              "times a second (%d sent)",
              kRecords, quiet, flooded, sent.load());
        QVERIFY(flooded > 0);
        QVERIFY2(flooded <= 2 * quiet + 200, qPrintable(QString::number(double(flooded) / double(quiet))));
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 2 * kRecords);
    }

    void groupCommit_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("failingPage");
        // Three groups of 40 pages are committed; a page of the fourth fails.
        QTest::newRow("line dropped after the third group") << QStringLiteral("drop") << 130;
        QTest::newRow("database refuses a record after the third group") << QStringLiteral("database") << 130;
        // Pages are stored beside the wire: a failure on the last page is
        // known only once every page has come, and still nothing is marked.
        QTest::newRow("database refuses a record of the last page") << QStringLiteral("database") << 160;
    }

    // Pages share a transaction, and still nothing is marked read before it is
    // durably stored: when the terminal is told to mark, a connection of its
    // own finds every record in the file. A failure in the fourth group ends
    // the read with nothing marked; the next download stores each record once.
    void groupCommit()
    {
        QFETCH(QString, failure);
        QFETCH(int, failingPage);
        constexpr int records = 4000;  // 160 pages
        constexpr int kGroupPages = 40;
        // A clock that stands still: groups end by their page count alone, however fast the machine stores.
        ManualClock still(at("2025-03-01 08:00:00"));
        RecordStation st;
        st.useSessionClock(still);
        st.store->setGroupPageLimit(kGroupPages);
        SimTerminal *t = st.addTerminal();
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        const QDateTime start = at("2025-03-01 08:00:00");
        t->generateRecords(records, start);
        const QString firstRefused = start.addSecs(60LL * (failingPage - 1) * 25).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (failure == QLatin1String("drop"))
            t->addFault({FaultKind::DropConnection, Cmd::ReadRecords, failingPage, 0});
        else
            QVERIFY(st.dm.run(QStringLiteral("CREATE TRIGGER refuse_late BEFORE INSERT ON Checkinout WHEN NEW.CheckTime >= '%1' "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(firstRefused))
                        .isActive());

        // What another process would find in the file when the terminal is told to mark records read.
        TDM reader;
        QVERIFY(reader.open(DbConnection::defaultFor(QFileInfo(st.dm.database().databaseName()).path())));
        QList<int> durableAtMark;
        int marksSeen = 0;
        setPumpHook([&] {
            QCoreApplication::processEvents();
            const QStringList marks = st.requests(1, Cmd::ClearRecords);
            if (marks.size() > marksSeen) {
                marksSeen = static_cast<int>(marks.size());
                QSqlQuery q = reader.run(QStringLiteral("select count(*) from Checkinout"));
                durableAtMark << (q.next() ? q.value(0).toInt() : -1);
            }
        });

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QVERIFY(st.requests(1, Cmd::ClearRecords).isEmpty());
        QCOMPARE(t->newRecordCount(), records);
        // The failure is told once.
        QCOMPARE(st.surface.lines.filter(QStringLiteral("读取考勤记录失败")).size(), 1);
        QCOMPARE(lost(st, *t), QStringList{});
        const int kept = st.count(QStringLiteral("Checkinout"));
        // The three committed groups stay whatever happened to the fourth.
        QVERIFY2(kept >= 3 * kGroupPages * 25 && kept < records, qPrintable(QString::number(kept)));

        if (failure == QLatin1String("drop"))
            t->clearFaults();
        else
            QVERIFY(st.dm.run(QStringLiteral("DROP TRIGGER refuse_late")).isActive());
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(t->newRecordCount(), 0);
        QCOMPARE(st.count(QStringLiteral("Checkinout")), records);
        QSqlQuery distinct = st.dm.run(QStringLiteral("select count(*) from (select distinct Userid, CheckTime from Checkinout) d"));
        QVERIFY(distinct.next());
        QCOMPARE(distinct.value(0).toInt(), records);
        QCOMPARE(durableAtMark, QList<int>{records});
        QCOMPARE(lost(st, *t), QStringList{});
    }

    // kill -9 in the middle of a long download: the file stays sound, and the
    // next download stores every record exactly once.
    void killedDownloadLeavesASoundDatabase()
    {
        constexpr int records = 100000;
        RecordStation st;  // only for its free port
        SimTerminal terminal;
        terminal.config().terminalId = 7;
        terminal.generateRecords(records, at("2020-03-01 08:00:00"), 500);
        SimTcpServer server(terminal);
        QVERIFY(server.listen(static_cast<quint16>(st.timeouts.netPort), QStringLiteral("127.0.0.1")));
        QTemporaryDir dir;
        QFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The built-in Chinese texts, whatever the desktop's language (the program ships English).
        settings.write(QStringLiteral("[SYSCONTROL]\nNETPort=%1\nNET_RespTimeout=1\nLanguage=Chinese\n")
                           .arg(st.timeouts.netPort)
                           .toUtf8());
        settings.close();
        const QString file = DbConnection::defaultFor(dir.path()).database;
        auto start = [&](QProcess &p, const QStringList &args) {
            p.start(QStringLiteral(VELORA_CLI_PATH), QStringList{QStringLiteral("--app-dir"), dir.path()} + args);
            return p.waitForStarted();
        };
        auto finish = [&](QProcess &p) {
            QElapsedTimer waited;
            waited.start();
            while (p.state() != QProcess::NotRunning && waited.elapsed() < 240000)
                QTest::qWait(5);  // the simulated terminal answers from this event loop
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        auto stored = [&] {
            TDM dm;
            if (!dm.open(DbConnection::defaultFor(dir.path())))
                return -1;
            QSqlQuery q = dm.run(QStringLiteral("select count(*) from Checkinout"));
            return q.next() ? q.value(0).toInt() : -1;
        };
        {
            QProcess add;
            QVERIFY(start(add, {"terminal", "add", "--number", "1", "--id", "7", "--name", "T1", "--link", "1",
                                "--address", "127.0.0.1"}));
            QCOMPARE(finish(add), 0);
        }
        QProcess download;
        QVERIFY(start(download, {"records", "download"}));
        QElapsedTimer waited;
        waited.start();
        // Killed once a few groups are in the file and more are on their way.
        while (stored() < 5000 && download.state() != QProcess::NotRunning && waited.elapsed() < 240000)
            QTest::qWait(20);
        QVERIFY(download.state() != QProcess::NotRunning);
        ::kill(static_cast<pid_t>(download.processId()), SIGKILL);
        QVERIFY(download.waitForFinished(10000));
        QCOMPARE(terminal.newRecordCount(), records);

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("integrity"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery check(db);
            QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
            check = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("integrity"));
        const int afterKill = stored();
        QVERIFY2(afterKill > 0 && afterKill < records, qPrintable(QString::number(afterKill)));

        // Ctrl-C: the download stops before its next page and says what it stored.
        QProcess interrupted;
        QVERIFY(start(interrupted, {"records", "download"}));
        waited.restart();
        while (stored() < afterKill + 2000 && interrupted.state() != QProcess::NotRunning && waited.elapsed() < 240000)
            QTest::qWait(20);
        ::kill(static_cast<pid_t>(interrupted.processId()), SIGINT);
        QCOMPARE(finish(interrupted), 1);
        const QString said = QString::fromUtf8(interrupted.readAllStandardOutput());
        QVERIFY2(said.contains(QStringLiteral("读取已停止：已保存")), qPrintable(said.right(400)));
        QCOMPARE(terminal.newRecordCount(), records);

        QProcess again;
        QVERIFY(start(again, {"records", "download"}));
        QCOMPARE(finish(again), 0);
        QCOMPARE(stored(), records);
        QCOMPARE(terminal.newRecordCount(), 0);
    }

    // The command line tells a refused read by its exit code and a line that says why.
    void commandLineExitsNonZero()
    {
        RecordStation st;  // only for its free port and a simulated terminal on 127.0.0.1
        SimTerminal terminal;
        terminal.config().terminalId = 7;
        terminal.generateRecords(kRecords, at("2025-03-01 08:00:00"));
        terminal.addFault(onPage(FaultKind::ShortPage, 1, 15));
        SimTcpServer server(terminal);
        QVERIFY(server.listen(static_cast<quint16>(st.timeouts.netPort), QStringLiteral("127.0.0.1")));

        QTemporaryDir dir;
        QFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The built-in Chinese texts, whatever the desktop's language (the program ships English).
        settings.write(QStringLiteral("[SYSCONTROL]\nNETPort=%1\nNET_RespTimeout=1\nLanguage=Chinese\n")
                           .arg(st.timeouts.netPort)
                           .toUtf8());
        settings.close();
        auto cli = [&](const QStringList &args, QString *out) {
            QProcess p;
            p.start(QStringLiteral(VELORA_CLI_PATH), QStringList{QStringLiteral("--app-dir"), dir.path()} + args);
            if (!p.waitForStarted())
                return -1;
            QElapsedTimer waited;
            waited.start();
            while (p.state() != QProcess::NotRunning && waited.elapsed() < 60000)
                QTest::qWait(10);  // the simulated terminal answers from this event loop
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out;
        QCOMPARE(cli({"terminal", "add", "--number", "1", "--id", "7", "--name", "T1", "--link", "1", "--address",
                      "127.0.0.1"},
                     &out),
                 0);
        QCOMPARE(cli({"records", "download"}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("终端送来的记录少于所请求的数量")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("读取成功")), qPrintable(out));
        QCOMPARE(terminal.newRecordCount(), kRecords);

        terminal.clearFaults();
        QCOMPARE(cli({"records", "download"}, &out), 0);
        QCOMPARE(terminal.newRecordCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordIntegrity)
#include "test_record_integrity.moc"
