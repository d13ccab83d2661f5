// velora-bench-records: what storing attendance records costs the download,
// and how fast the record query is on a large history.
//
// (a) Download. The simulated terminal (velora-terminal-sim, a separate
//     process) holds N new records. A protocol-only client pages through all
//     of them over TCP loopback with command 0x40 (25 a page) and keeps
//     nothing; then the station's own download (ReadNewRecords) fetches the
//     same records page by page into a fresh SQLite database (group commit),
//     and marks them read; on SQLite its writer thread stores the pages while
//     the next one is on the wire (--inline-store: each page is stored before
//     the next is read). The ratio of the two rates is what storing costs.
//     A third figure stores the pages the protocol-only client received,
//     without the wire and on the calling thread, to show where the time goes. The download runs with
//     the database as the station opens it, in WAL mode with
//     synchronous=NORMAL, and on PostgreSQL when VELORA_TEST_PG names a server.
//     For SQLite, the sqlite3 shell then stores the same rows into a fresh
//     database of the station's schema, with no wire and none of the station's
//     code: in commits of one group, and in one transaction. That is what the
//     library itself needs, against which the download's time can be judged.
//
// (b) Query. A database with M records spread over three years, 2000 persons in
//     10 departments and 5 terminals; `velora-cli records query` for one month
//     and for one year, against the sqlite3 shell running the same statement on
//     the same file, both writing to a file, with each one's peak memory; and
//     the time the records grid takes to show its first rows of the year
//     (RecordQueryModel::reload) against the shell's first 100 rows.
//
// (c) Fleet. T simulated terminals with R new records each over TCP loopback,
//     S of them silent (they take the connection and never answer), each
//     waited for 5 s: the download one terminal after the other, and with
//     --jobs 8 and 16, as the window reads them with "Terminals read at once"
//     raised; with the longest stall of the calling thread's event loop.

#include "link/command_codes.h"
#include "session/operator_surface.h"
#include "bench_support.h"
#include "loopback_station.h"
#include "session/terminal_session.h"
#include "link/tcp_client_link.h"
#include "link/terminal_server.h"
#include "platform/serial_port_map.h"
#include "records/record_batches.h"
#include "records/worker_batch.h"
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include "records/record_batches.h"
#include "records/record_commands.h"
#include "session/batch_run.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "records/record_download.h"
#include "records/record_query.h"
#include "records/record_store.h"
#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"
#include "store/terminal_list.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QFile>

#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

#ifndef VELORA_TERMINAL_SIM_PATH
#define VELORA_TERMINAL_SIM_PATH "velora-terminal-sim"
#endif
#ifndef VELORA_CLI_PATH
#define VELORA_CLI_PATH "velora-cli"
#endif

using namespace velora;
using bench::SimProcess;
using bench::numberOption;

namespace {

// The sqlite3 shell stores the rows in commits of this many pages, as the
// station once committed its groups.
constexpr int kShellGroupPages = 40;

const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An operator who says yes and looks away.
using bench::QuietSurface;

// A database brought up to date as the station does at start-up.
struct Database {
    QTemporaryDir dir;
    TDM dm;
    StatusCache statuses;
    QString error;

    explicit Database(bool walNormal, const DbConnection *server = nullptr)
    {
        if (!dm.open(server ? *server : DbConnection::defaultFor(dir.path()), &error))
            return;
        UpgradeSchema(dm);
        SeedStatus(dm, statuses);
        if (walNormal && !server) {
            dm.run(QStringLiteral("PRAGMA journal_mode=WAL"));
            dm.run(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    }
    QString path() const { return DbConnection::defaultFor(dir.path()).database; }
    qint64 count(const QString &table) const
    {
        QSqlQuery q = dm.run(QStringLiteral("select count(*) from ") + table);
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};

// The PostgreSQL database of the benchmark, emptied: its tables dropped.
bool resetServerDatabase(const DbConnection &server)
{
    TDM dm;
    QString error;
    if (!dm.open(server, &error)) {
        std::fprintf(stderr, "postgresql: %s\n", qPrintable(error));
        return false;
    }
    dm.run(QStringLiteral("DROP SCHEMA public CASCADE"));
    return dm.run(QStringLiteral("CREATE SCHEMA public")).isActive();
}

// The station's side of one terminal on TCP loopback, ready to read records.
struct Station : bench::LoopbackStation {
    using LoopbackStation::LoopbackStation;
    bool open() { return session->open() && PrepareRecordRead(*session); }
};

// CPU time of this thread: what a step costs, whatever else the machine runs.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Rate {
    qint64 records = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
    double cpuMicrosPerPage() const { return records > 0 ? cpuSeconds * 1e6 / (records / double(RecordsPerPage)) : 0; }
    double perSecond() const { return seconds > 0 ? records / seconds : 0; }
    double microsPerPage() const { return records > 0 ? seconds * 1e6 / (records / double(RecordsPerPage)) : 0; }
};

// Pages through every record (page mode 1, then 0) and keeps the answers.
Rate pageOnly(TerminalSession &session, std::vector<ResponseBuffer> *pages)
{
    Rate rate;
    const std::optional<RecordCounts> counts = ReadCounts(session);
    if (!counts)
        return rate;
    const std::uint32_t total = counts->allRecords;
    pages->clear();
    pages->reserve(total / RecordsPerPage + 1);
    ResponseBuffer reply;
    QElapsedTimer timer;
    timer.start();
    for (std::uint32_t read = 0; read < total;) {
        const int asked = static_cast<int>(std::min<std::uint32_t>(RecordsPerPage, total - read));
        if (!ReadRecordPage(session, read == 0 ? PageMode::FirstOfAll : PageMode::Next, asked, reply))
            return rate;
        pages->push_back(reply);
        rate.records += PageRecordCount(reply);
        read += static_cast<std::uint32_t>(asked);
    }
    rate.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rate.ok = rate.records == total;
    return rate;
}

Rate download(TerminalSession &session, RecordStore &store, const Database &db)
{
    Rate rate;
    session.operationRunning = true;
    QElapsedTimer timer;
    timer.start();
    const bool ok = ReadNewRecords(session, store, false);
    rate.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    session.operationRunning = false;
    rate.records = db.count(QStringLiteral("Checkinout"));
    rate.ok = ok;
    return rate;
}

Rate storeOnly(TerminalSession &session, const std::vector<ResponseBuffer> &pages, bool walNormal,
               const DbConnection *server)
{
    Rate rate;
    if (server && !resetServerDatabase(*server))
        return rate;
    Database db(walNormal, server);
    if (!db.error.isEmpty())
        return rate;
    RecordStore store(db.dm, db.statuses);
    // On this thread, so that the CPU time is the storing's own.
    store.setStoreBesideTheWire(false);
    store.beginGroup(Clock::system());
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuSeconds();
    for (const ResponseBuffer &page : pages) {
        const PageStoreResult r = store.StoreRecordPage(session, page, RecordsPerPage);
        if (!r.ok)
            return rate;
    }
    if (!store.endGroup())
        return rate;
    rate.records = store.groupInserted();
    rate.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rate.cpuSeconds = threadCpuSeconds() - cpuStart;
    rate.ok = true;
    return rate;
}

// The same records stored by the sqlite3 shell into a fresh database of the
// station's schema, without the wire and without the station's code: what the
// SQLite library itself needs for them, in commits of `rowsPerCommit` rows
// (0: one transaction). The rows come from an unindexed temporary table; only
// the statements that store them are timed (the shell's own timer, summed).
// Commits run at synchronous=NORMAL, as within the station's group.
double shellStoreSeconds(const QString &downloaded, qint64 rows, int rowsPerCommit)
{
    Database target(false);
    if (!target.error.isEmpty())
        return -1;
    const QString path = target.path();
    target.dm.close();
    QString script = QStringLiteral("PRAGMA synchronous=NORMAL;\nATTACH '%1' AS src;\n"
                                    "CREATE TEMP TABLE inbox AS SELECT Userid,CheckTime,CheckType,Sensorid,WorkType,"
                                    "AttFlag FROM src.Checkinout ORDER BY Logid;\n.timer on\n")
                         .arg(downloaded);
    const QString insert = QStringLiteral("BEGIN IMMEDIATE;\nINSERT INTO Checkinout(Userid,CheckTime,CheckType,Sensorid,"
                                          "WorkType,AttFlag) SELECT Userid,CheckTime,CheckType,Sensorid,WorkType,AttFlag "
                                          "FROM inbox WHERE rowid > %1 AND rowid <= %2 ON CONFLICT DO NOTHING;\nCOMMIT;\n");
    const qint64 step = rowsPerCommit > 0 ? rowsPerCommit : rows;
    for (qint64 first = 0; first < rows; first += step)
        script += insert.arg(first).arg(first + step);
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    static const QRegularExpression realTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    double seconds = 0;
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    for (auto match = realTime.globalMatch(out); match.hasNext();)
        seconds += match.next().captured(1).toDouble();
    return seconds;
}

struct DownloadResult {
    QString setting;
    Rate protocol;
    Rate stored;
    Rate withStore;
    double shellGroups = -1;   // the sqlite3 shell, the same rows in commits of one group
    double shellOneTransaction = -1;
    bool ok = false;
};

DownloadResult runDownload(const QString &simPath, int records, bool walNormal, const DbConnection *server, bool inlineStore)
{
    DownloadResult result;
    result.setting = server ? QStringLiteral("PostgreSQL") : walNormal ? QStringLiteral("WAL, synchronous=NORMAL")
                                                                         : QStringLiteral("as opened (WAL, synchronous=FULL)");
    SimProcess sim(simPath);
    QString error;
    const int port = sim.startTcp({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--id"), QStringLiteral("1"),
                                   QStringLiteral("--records"), QString::number(records), QStringLiteral("--persons"),
                                   QStringLiteral("2000"), QStringLiteral("--start"), QStringLiteral("2023-01-01T06:00:00")},
                                  &error);
    if (port <= 0) {
        std::fprintf(stderr, "download: %s\n", qPrintable(error));
        return result;
    }
    Database db(walNormal, server);
    if (!db.error.isEmpty()) {
        std::fprintf(stderr, "download: %s\n", qPrintable(db.error));
        return result;
    }
    Station station(port);
    if (!station.open()) {
        std::fprintf(stderr, "download: cannot reach the simulated terminal on port %d\n", port);
        return result;
    }
    std::vector<ResponseBuffer> pages;
    result.protocol = pageOnly(*station.session, &pages);
    RecordStore store(db.dm, db.statuses);
    store.setStoreBesideTheWire(!inlineStore);
    result.withStore = download(*station.session, store, db);
    station.session->close();
    if (!server) {
        const int groupRows = kShellGroupPages * RecordsPerPage;
        result.shellGroups = shellStoreSeconds(db.path(), result.withStore.records, groupRows);
        result.shellOneTransaction = shellStoreSeconds(db.path(), result.withStore.records, 0);
    }
    result.stored = storeOnly(*station.session, pages, walNormal, server);
    result.ok = result.protocol.ok && result.withStore.ok && result.stored.ok && result.withStore.records == records;
    if (!result.ok)
        std::fprintf(stderr, "download (%s): incomplete (%lld of %d stored)\n", qPrintable(result.setting),
                     static_cast<long long>(result.withStore.records), records);
    return result;
}

// ---------------------------------------------------------------------------
// A fleet of simulated terminals in this process.

struct FleetResult {
    double seconds = 0;
    qint64 records = 0;
    double longestStallMs = 0;  // the calling thread's event loop, between two 5 ms ticks
    bool ok = false;
};

FleetResult runFleet(int terminals, int recordsEach, int silent, int jobs, int timeoutSec)
{
    FleetResult result;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    QuietSurface surface;
    TerminalList list;
    LinkTimeouts timeouts;
    timeouts.netPort = port;
    timeouts.netRespTimeoutSec = timeoutSec;
    SerialPortMap ports;
    TerminalServer server{nullptr};
    // The simulated terminals answer on a thread of their own, so that the
    // calling thread's stalls are the station's.
    QThread simThread;
    simThread.start();
    QObject simContext;
    simContext.moveToThread(&simThread);
    std::vector<std::unique_ptr<sim::SimTerminal>> sims;
    std::vector<std::unique_ptr<sim::SimTcpServer>> servers;
    const int silentEvery = silent > 0 ? std::max(1, terminals / silent) : 0;
    int silenced = 0;
    bool listening = true;
    for (int i = 0; i < terminals; ++i) {
        auto terminal = std::make_unique<sim::SimTerminal>();
        terminal->config().terminalId = static_cast<std::uint32_t>(101 + i);
        // Days apart, so that no two terminals hold the same person at the same minute.
        terminal->generateRecords(recordsEach, QDateTime(QDate(2024, 1, 1).addDays(i), QTime(6, 0)), 50);
        if (silentEvery > 0 && i % silentEvery == 0 && silenced < silent) {
            terminal->addFault({sim::FaultKind::Silence, 0, 0, 0});
            ++silenced;
        }
        TerminalRow row;
        row.clientNumber = QString::number(i + 1);
        row.clientName = QStringLiteral("T%1").arg(i + 1);
        row.clientId = QString::number(101 + i);
        row.linkMode = QStringLiteral("1");
        row.address = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        list.appendRow(row);
        std::unique_ptr<sim::SimTcpServer> tcp;
        QMetaObject::invokeMethod(
            &simContext,
            [&] {
                tcp = std::make_unique<sim::SimTcpServer>(*terminal);
                if (!tcp->listen(static_cast<quint16>(port), row.address)) {
                    std::fprintf(stderr, "fleet: cannot listen on %s\n", qPrintable(row.address));
                    listening = false;
                }
            },
            Qt::BlockingQueuedConnection);
        sims.push_back(std::move(terminal));
        servers.push_back(std::move(tcp));
    }
    const auto closeSims = [&] {
        QMetaObject::invokeMethod(&simContext, [&] { servers.clear(); }, Qt::BlockingQueuedConnection);
        simThread.quit();
        simThread.wait();
    };
    Database db(false);
    if (!listening || !db.error.isEmpty()) {
        closeSims();
        return result;
    }
    TerminalSession session(list, surface, timeouts, LinkSet::standard(nullptr, timeouts, ports, server));
    WorkerBatchPlan plan = RecordDownloadBatch(RecordRead::New, false);
    plan.jobs = std::max(1, jobs);
    plan.workers.database = DbConnection::defaultFor(db.dir.path());
    plan.workers.timeouts = &timeouts;
    plan.workers.ports = &ports;
    plan.workers.server = &server;
    plan.workers.statuses = db.statuses;
    WorkerBatch download(session);
    QEventLoop loop;
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start(5);
    if (download.start(plan, [&](bool) { loop.quit(); }))
        loop.exec();
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    tick.stop();
    result.longestStallMs = static_cast<double>(longestGapNs) / 1e6;
    result.records = db.count(QStringLiteral("Checkinout"));
    result.ok = result.records == qint64(terminals - silenced) * recordsEach;
    if (!result.ok)
        for (const QString &line : surface.lines)
            if (line.contains(QLatin1String("database")) || line.contains(QStringLiteral("失败")))
                std::fprintf(stderr, "fleet: %s\n", qPrintable(line));
    closeSims();
    return result;
}

// ---------------------------------------------------------------------------
// The record query.

// Persons, departments, terminals, and the records generated by SQLite itself:
// one statement, so that filling a large history takes seconds, not minutes.
bool fillHistory(const TDM &dm, int records)
{
    QSqlDatabase db = dm.database();
    if (!db.transaction())
        return false;
    for (int d = 1; d <= 10; ++d)
        dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(:a,0)"), {QStringLiteral("Dept %1").arg(d)});
    for (int p = 1; p <= 2000; ++p)
        dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid,Duty) values(:a,:b,:c,:d)"),
               {QString::number(p), QStringLiteral("Person %1").arg(p), p % 10 + 1, QStringLiteral("Staff")});
    for (int t = 1; t <= 5; ++t)
        dm.run(QStringLiteral("Insert into FingerClient(Clientid,ClientName,ClientNumber,RecStatus) values(:a,:b,:c,0)"),
               {100 + t, QStringLiteral("Gate %1").arg(t), QString::number(t)});
    // Three years are about 94.6 million seconds.
    const int stepSeconds = static_cast<int>(94'600'000LL / records);
    const bool filled =
        dm.run(QStringLiteral(
                   "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n + 1 < :records) "
                   "INSERT INTO Checkinout(Userid,CheckTime,CheckType,Sensorid,WorkType,AttFlag) "
                   "SELECT CAST(n % 2000 + 1 AS TEXT), datetime('2022-01-01 00:00:00', '+' || (n * :step) || ' seconds'), "
                   "CASE n % 2 WHEN 0 THEN 'I' ELSE 'O' END, CAST(n % 5 + 1 AS TEXT), 0, "
                   "CASE n % 6 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 4 WHEN 3 THEN 5 WHEN 4 THEN 8 ELSE 9 END FROM k"),
               {records, stepSeconds})
            .isActive();
    if (!filled) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// The statement with its placeholders replaced by quoted texts, in order.
QString withLiterals(const QString &sql, const QStringList &bounds)
{
    static const QRegularExpression placeholder(QStringLiteral(":\\w+"));
    QString out;
    qsizetype from = 0;
    for (const QString &b : bounds) {
        const QRegularExpressionMatch m = placeholder.match(sql, from);
        if (!m.hasMatch())
            break;
        out += sql.mid(from, m.capturedStart() - from) + QLatin1Char('\'') + b + QLatin1Char('\'');
        from = m.capturedEnd();
    }
    return out + sql.mid(from);
}

// One run of a child process: stdin from a file, stdout into a file, and its
// own peak memory as the kernel counted it.
struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    qint64 lines = 0;
    bool ok = false;
};

ChildRun runChild(const QString &program, const QStringList &arguments, const QString &stdinFile,
                  const QString &stdoutFile)
{
    ChildRun run;
    bench::SpawnArguments args(QStringList{program} + arguments);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray in = QFile::encodeName(stdinFile.isEmpty() ? QStringLiteral("/dev/null") : stdinFile);
    const QByteArray out = QFile::encodeName(stdoutFile);
    posix_spawn_file_actions_addopen(&files, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args.argv()[0], &files, nullptr, args.argv(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return run;
    // The peak as the child's own memory map counts it (VmHWM): the kernel's
    // ru_maxrss of a spawned child starts from this process's size.
    int status = 0;
    const QString statusFile = QStringLiteral("/proc/%1/status").arg(pid);
    for (;;) {
        QFile proc(statusFile);
        if (proc.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : proc.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    run.peakKb = std::max(run.peakKb, line.mid(6).trimmed().split(' ').value(0).toLong());
        }
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0)
            return run;
        usleep(2000);
    }
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QFile written(stdoutFile);
    if (written.open(QIODevice::ReadOnly)) {
        while (!written.atEnd()) {
            const QByteArray chunk = written.read(1 << 20);
            run.lines += chunk.count('\n');
        }
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Seconds until the sqlite3 shell has written its first `lines` rows of the statement.
double shellFirstRows(const QString &dbPath, const QString &sql, int lines)
{
    QProcess shell;
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath});
    shell.write(sql.toUtf8() + ";\n");
    shell.closeWriteChannel();
    int seen = 0;
    while (seen < lines && (shell.state() != QProcess::NotRunning || shell.canReadLine())) {
        if (!shell.canReadLine())
            shell.waitForReadyRead(50);
        while (seen < lines && shell.canReadLine()) {
            shell.readLine();
            ++seen;
        }
    }
    const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    shell.kill();
    shell.waitForFinished(5000);
    return seen >= lines ? s : -1;
}

struct RangeResult {
    QString name;
    ChildRun station;
    ChildRun shell;
};

struct QueryResult {
    std::vector<RangeResult> ranges;
    double gridFirstRows = 0;   // RecordQueryModel::reload of the year, its first batch
    double shellFirst100 = 0;
    double fillSeconds = 0;
    bool ok = false;
};

QueryResult runQuery(const QString &cliPath, int records, int repeats)
{
    QueryResult result;
    Database db(false);
    if (!db.error.isEmpty()) {
        std::fprintf(stderr, "query: %s\n", qPrintable(db.error));
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    if (!fillHistory(db.dm, records)) {
        std::fprintf(stderr, "query: the history could not be stored\n");
        return result;
    }
    db.dm.run(QStringLiteral("ANALYZE"));
    result.fillSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const QString dayFormat = QStringLiteral("yyyy-MM-dd");
    struct Range {
        const char *name;
        QDate first, last;
    };
    const Range ranges[] = {{"one month (2023-06)", QDate(2023, 6, 1), QDate(2023, 6, 30)},
                            {"one year (2023)", QDate(2023, 1, 1), QDate(2023, 12, 31)}};
    const QString output = db.dir.filePath(QStringLiteral("out.txt"));
    const QString sqlFile = db.dir.filePath(QStringLiteral("query.sql"));
    result.ok = true;
    for (const Range &range : ranges) {
        RangeResult r;
        r.name = QString::fromLatin1(range.name);
        const QString sql = withLiterals(RecordQueryStatement(),
                                         {range.first.toString(dayFormat) + QStringLiteral(" 00:00:00"),
                                          range.last.addDays(1).toString(dayFormat) + QStringLiteral(" 00:00:00")});
        QFile f(sqlFile);
        if (!f.open(QIODevice::WriteOnly))
            return result;
        f.write(sql.toUtf8() + ";\n");
        f.close();
        r.station.seconds = r.shell.seconds = 1e9;
        for (int i = 0; i <= repeats; ++i) {  // the first run warms the page cache
            const ChildRun station = runChild(cliPath,
                                              {QStringLiteral("--app-dir"), db.dir.path(), QStringLiteral("records"),
                                               QStringLiteral("query"), QStringLiteral("--from"),
                                               range.first.toString(dayFormat), QStringLiteral("--to"),
                                               range.last.toString(dayFormat)},
                                              QString(), output);
            const ChildRun shell = runChild(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-batch"), db.path()},
                                            sqlFile, output);
            if (!station.ok || !shell.ok) {
                std::fprintf(stderr, "query: %s failed\n", station.ok ? "sqlite3" : "velora-cli");
                result.ok = false;
                return result;
            }
            if (i == 0)
                continue;
            if (station.seconds < r.station.seconds)
                r.station = station;
            if (shell.seconds < r.shell.seconds)
                r.shell = shell;
        }
        // The command line prints its column captions first.
        if (r.station.lines - 1 != r.shell.lines || r.shell.lines == 0) {
            std::fprintf(stderr, "query %s: the station printed %lld rows, sqlite3 %lld\n", range.name,
                         static_cast<long long>(r.station.lines - 1), static_cast<long long>(r.shell.lines));
            result.ok = false;
        }
        result.ranges.push_back(r);
    }

    const Range &year = ranges[1];
    const QString yearSql = withLiterals(RecordQueryStatement(),
                                         {year.first.toString(dayFormat) + QStringLiteral(" 00:00:00"),
                                          year.last.addDays(1).toString(dayFormat) + QStringLiteral(" 00:00:00")});
    result.gridFirstRows = result.shellFirst100 = 1e9;
    for (int i = 0; i <= repeats; ++i) {
        RecordQueryModel model;
        timer.restart();
        if (!model.reload(db.dm, year.first, year.last) || model.rowCount() == 0)
            return result;
        const double grid = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double shell = shellFirstRows(db.path(), yearSql, 100);
        if (i > 0) {
            result.gridFirstRows = std::min(result.gridFirstRows, grid);
            result.shellFirst100 = std::min(result.shellFirst100, shell);
        }
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-bench-records"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Record download into SQLite against a protocol-only client, and the record query on a large history "
        "against the sqlite3 shell."));
    cli.addHelpOption();
    cli.addOptions({
        {QStringLiteral("records"), QStringLiteral("New records on the simulated terminal (default 100000)."), QStringLiteral("N")},
        {QStringLiteral("history"), QStringLiteral("Stored records for the query (default 1000000)."), QStringLiteral("N")},
        {QStringLiteral("repeats"), QStringLiteral("Query runs after a warm-up, the best counts (default 3)."), QStringLiteral("N")},
        {QStringLiteral("sim"), QStringLiteral("Path of velora-terminal-sim (default: the one built with this benchmark)."), QStringLiteral("PATH")},
        {QStringLiteral("download-only"), QStringLiteral("Measure the download only.")},
        {QStringLiteral("inline-store"), QStringLiteral("The download stores each page before it reads the next (no writer thread).")},
        {QStringLiteral("query-only"), QStringLiteral("Measure the query only.")},
        {QStringLiteral("fleet-only"), QStringLiteral("Measure the fleet download only.")},
        {QStringLiteral("fleet"), QStringLiteral("Terminals of the fleet download (default 100)."), QStringLiteral("N")},
        {QStringLiteral("fleet-records"), QStringLiteral("New records on each of them (default 1000)."), QStringLiteral("N")},
        {QStringLiteral("fleet-silent"), QStringLiteral("Of them silent (default 10)."), QStringLiteral("N")},
        {QStringLiteral("fleet-timeout"), QStringLiteral("Seconds a terminal is waited for (default 5)."), QStringLiteral("S")},
    });
    cli.process(app);
    bool ok = true;
    const int records = numberOption(cli, QStringLiteral("records"), 100000, 1, &ok);
    const int history = numberOption(cli, QStringLiteral("history"), 1000000, 1, &ok);
    const int repeats = numberOption(cli, QStringLiteral("repeats"), 3, 1, &ok);
    const int fleetTerminals = numberOption(cli, QStringLiteral("fleet"), 100, 1, &ok);
    const int fleetRecords = numberOption(cli, QStringLiteral("fleet-records"), 1000, 1, &ok);
    const int fleetTimeout = numberOption(cli, QStringLiteral("fleet-timeout"), 5, 1, &ok);
    const int fleetSilent = cli.isSet(QStringLiteral("fleet-silent")) ? cli.value(QStringLiteral("fleet-silent")).toInt() : 10;
    if (!ok)
        return 2;
    const QString simPath = cli.isSet(QStringLiteral("sim")) ? cli.value(QStringLiteral("sim"))
                                                             : QStringLiteral(VELORA_TERMINAL_SIM_PATH);
    bool allOk = true;

    if (!cli.isSet(QStringLiteral("query-only")) && !cli.isSet(QStringLiteral("fleet-only"))) {
        std::printf("(a) download of %d new records over TCP loopback into SQLite, %d records a page\n\n", records,
                    RecordsPerPage);
        std::printf("%-36s %12s %12s %12s %12s %12s %9s\n", "database setting", "protocol/s", "download/s",
                    "store only/s", "store us/pg", "store cpu/pg", "ratio");
        std::vector<DownloadResult> results;
        const QString pgText = qEnvironmentVariable("VELORA_TEST_PG");
        const DbConnection pg = DbConnection::parse(pgText, QString());
        for (int run = 0; run < 3; ++run) {
            if (run == 2 && (pgText.isEmpty() || !resetServerDatabase(pg)))
                break;
            const bool wal = run == 1;
            results.push_back(runDownload(simPath, records, wal, run == 2 ? &pg : nullptr, cli.isSet(QStringLiteral("inline-store"))));
            const DownloadResult &r = results.back();
            allOk = allOk && r.ok;
            std::printf("%-36s %12.0f %12.0f %12.0f %12.1f %12.1f %9.3f%s\n", qPrintable(r.setting),
                        r.protocol.perSecond(), r.withStore.perSecond(), r.stored.perSecond(), r.stored.microsPerPage(),
                        r.stored.cpuMicrosPerPage(),
                        r.protocol.perSecond() > 0 ? r.withStore.perSecond() / r.protocol.perSecond() : 0.0,
                        r.ok ? "" : "  (incomplete)");
            std::fflush(stdout);
        }
        std::printf("ratio = download rate / protocol-only rate; the goal is at least 0.800\n");
        // What SQLite itself needs for the same rows, without the wire: a ratio
        // of 0.8 asks the whole download to end within 1.25 times the
        // protocol-only time, storing included.
        for (const DownloadResult &r : results) {
            if (r.shellGroups < 0 || r.protocol.perSecond() <= 0)
                continue;
            const double protocolSeconds = r.protocol.records / r.protocol.perSecond();
            std::printf("%s: protocol-only %.3f s, so 0.8 needs the download within %.3f s; the sqlite3 shell alone "
                        "stores the same rows in %.3f s in commits of %d pages, %.3f s in one transaction\n",
                        qPrintable(r.setting), protocolSeconds, protocolSeconds / 0.8, r.shellGroups,
                        kShellGroupPages, r.shellOneTransaction);
        }
        // A page of 25 records on a 57600-baud line: 12 request and 362 response bytes, 10 bits each.
        const double linePageMs = (12 + 362) * 10 * 1000.0 / 57600;
        for (const DownloadResult &r : results)
            std::printf("%s: storing a page costs %.2f ms, %.1f%% of the %.1f ms a page takes on a 57600-baud line\n",
                        qPrintable(r.setting), r.stored.microsPerPage() / 1000, r.stored.microsPerPage() / 10 / linePageMs,
                        linePageMs);
        std::printf("\n");
    }

    if (!cli.isSet(QStringLiteral("download-only")) && !cli.isSet(QStringLiteral("fleet-only"))) {
        std::printf("(b) record query over %d records (2022-2024), best of %d, output to a file\n\n", history, repeats);
        const QueryResult q = runQuery(QStringLiteral(VELORA_CLI_PATH), history, repeats);
        allOk = allOk && q.ok;
        std::printf("%-22s %10s %12s %10s %12s %10s %8s\n", "range", "rows", "velora-cli s", "peak MB", "sqlite3 s",
                    "peak MB", "ratio");
        for (const RangeResult &r : q.ranges)
            std::printf("%-22s %10lld %12.3f %10.1f %12.3f %10.1f %8.2f\n", qPrintable(r.name),
                        static_cast<long long>(r.shell.lines), r.station.seconds, r.station.peakKb / 1024.0,
                        r.shell.seconds, r.shell.peakKb / 1024.0,
                        r.shell.seconds > 0 ? r.station.seconds / r.shell.seconds : 0.0);
        std::printf("goals: one month at most 1.15, one year at most 1.50 and under 60 MB for velora-cli\n");
        std::printf("records grid, first rows of the year: %.3f s; sqlite3 shell, first 100 rows: %.3f s; ratio %.2f "
                    "(goal at most 1.50)\n",
                    q.gridFirstRows, q.shellFirst100, q.shellFirst100 > 0 ? q.gridFirstRows / q.shellFirst100 : 0.0);
        std::printf("(history stored in %.1f s)\n\n", q.fillSeconds);
    }

    if (!cli.isSet(QStringLiteral("download-only")) && !cli.isSet(QStringLiteral("query-only"))) {
        std::printf("(c) fleet: %d terminals with %d new records each, %d of them silent, over TCP loopback\n\n",
                    fleetTerminals, fleetRecords, fleetSilent);
        std::printf("%-28s %10s %12s %12s %8s %14s\n", "download", "seconds", "records", "records/s", "ratio",
                    "longest stall");
        double oneAfterTheOther = 0;
        for (int jobs : {1, 8, 16}) {
            const FleetResult f = runFleet(fleetTerminals, fleetRecords, fleetSilent, jobs, fleetTimeout);
            allOk = allOk && f.ok;
            if (jobs == 1)
                oneAfterTheOther = f.seconds;
            std::printf("%-28s %10.2f %12lld %12.0f %8.3f %11.1f ms%s\n",
                        qPrintable(jobs == 1 ? QStringLiteral("one after the other") : QStringLiteral("--jobs %1").arg(jobs)),
                        f.seconds, static_cast<long long>(f.records), f.seconds > 0 ? f.records / f.seconds : 0.0,
                        oneAfterTheOther > 0 ? f.seconds / oneAfterTheOther : 0.0, f.longestStallMs,
                        f.ok ? "" : "  (incomplete)");
            std::fflush(stdout);
        }
        std::printf("goal: --jobs 16 at most 0.15 of one after the other; the calling thread's event loop never "
                    "stalls more than 50 ms\n");
    }
    return allOk ? 0 : 1;
}
