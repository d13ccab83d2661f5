// velora-bench-records: what storing attendance records costs the download,
// and how fast the record query is on a large history.
//
// (a) Download. The simulated terminal (velora-terminal-sim, a separate
//     process) holds N new records. A protocol-only client pages through all
//     of them over TCP loopback with command 0x40 (25 a page) and keeps
//     nothing; then the station's own download (ReadNewRecords) fetches the
//     same records page by page into a fresh SQLite database, one transaction
//     per page, and marks them read. The ratio of the two rates is what
//     storing costs. A third figure stores the pages the protocol-only client
//     received, without the wire, to show where the time goes. The download
//     runs once with the database as the station opens it and once in WAL
//     mode with synchronous=NORMAL.
//
// (b) Query. A database with M records spread over three years, 2000 persons in
//     10 departments and 5 terminals; the records grid's query for one month
//     (RecordQueryModel::reload), against the sqlite3 shell running the same
//     statement on the same file. Best of several runs each.

#include "link/command_codes.h"
#include "session/operator_surface.h"
#include "quiet_surface.h"
#include "session/terminal_session.h"
#include "link/tcp_client_link.h"
#include "link/terminal_server.h"
#include "platform/serial_port_map.h"
#include "records/record_commands.h"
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
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/prctl.h>

#ifndef VELORA_TERMINAL_SIM_PATH
#define VELORA_TERMINAL_SIM_PATH "velora-terminal-sim"
#endif

using namespace velora;

namespace {

constexpr int kSimStartLimitMs = 10000;
const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// ---------------------------------------------------------------------------
// The simulated terminal as a child process.

class SimProcess {
public:
    explicit SimProcess(QString program) : m_program(std::move(program)) {}
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // The TCP port the terminal listens on; 0 on failure.
    int start(const QStringList &arguments, QString *error)
    {
        m_process.setProgram(m_program);
        m_process.setArguments(arguments);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QIODevice::ReadOnly);
        if (!m_process.waitForStarted(kSimStartLimitMs)) {
            *error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process.errorString());
            return 0;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kSimStartLimitMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("tcp ")))
                    return line.section(QLatin1Char(':'), -1).toInt();
            }
            if (m_process.state() == QProcess::NotRunning) {
                *error = QStringLiteral("the simulated terminal exited: %1")
                             .arg(QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed());
                return 0;
            }
            m_process.waitForReadyRead(100);
        }
        *error = QStringLiteral("the simulated terminal did not print its tcp line");
        return 0;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QString m_program;
    QProcess m_process;
};

// An operator who says yes and looks away.
using bench::QuietSurface;

// A database brought up to date as the station does at start-up.
struct Database {
    QTemporaryDir dir;
    TDM dm;
    StatusCache statuses;
    QString error;

    explicit Database(bool walNormal)
    {
        if (!dm.open(DbConnection::defaultFor(dir.path()), &error))
            return;
        UpgradeSchema(dm);
        SeedStatus(dm, statuses);
        if (walNormal) {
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

// The station's side of one terminal on TCP loopback.
struct Station {
    QuietSurface surface;
    TerminalList list;
    LinkTimeouts timeouts;
    SerialPortMap ports;
    TerminalServer server{nullptr};
    std::unique_ptr<TerminalSession> session;

    explicit Station(int port)
    {
        timeouts.netPort = port;
        TerminalRow row;
        row.clientNumber = QStringLiteral("1");
        row.clientName = QStringLiteral("bench");
        row.clientId = QStringLiteral("1");
        row.linkMode = QStringLiteral("1");
        row.address = QStringLiteral("127.0.0.1");
        list.appendRow(row);
        session = std::make_unique<TerminalSession>(list, surface, timeouts,
                                                    LinkSet::standard(nullptr, timeouts, ports, server));
        session->select(0);
    }
    bool open() { return session->open() && PrepareRecordRead(*session); }
};

struct Rate {
    qint64 records = 0;
    double seconds = 0;
    bool ok = false;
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

Rate storeOnly(TerminalSession &session, const std::vector<ResponseBuffer> &pages, bool walNormal)
{
    Rate rate;
    Database db(walNormal);
    if (!db.error.isEmpty())
        return rate;
    RecordStore store(db.dm, db.statuses);
    QElapsedTimer timer;
    timer.start();
    for (const ResponseBuffer &page : pages) {
        const PageStoreResult r = store.StoreRecordPage(session, page, RecordsPerPage);
        if (!r.ok)
            return rate;
        rate.records += r.inserted;
    }
    rate.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rate.ok = true;
    return rate;
}

struct DownloadResult {
    QString setting;
    Rate protocol;
    Rate stored;
    Rate withStore;
    bool ok = false;
};

DownloadResult runDownload(const QString &simPath, int records, bool walNormal)
{
    DownloadResult result;
    result.setting = walNormal ? QStringLiteral("WAL, synchronous=NORMAL") : QStringLiteral("as opened (WAL, synchronous=FULL)");
    SimProcess sim(simPath);
    QString error;
    const int port = sim.start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--id"), QStringLiteral("1"),
                                QStringLiteral("--records"), QString::number(records), QStringLiteral("--persons"),
                                QStringLiteral("2000"), QStringLiteral("--start"), QStringLiteral("2023-01-01T06:00:00")},
                               &error);
    if (port <= 0) {
        std::fprintf(stderr, "download: %s\n", qPrintable(error));
        return result;
    }
    Database db(walNormal);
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
    result.withStore = download(*station.session, store, db);
    station.session->close();
    result.stored = storeOnly(*station.session, pages, walNormal);
    result.ok = result.protocol.ok && result.withStore.ok && result.stored.ok && result.withStore.records == records;
    if (!result.ok)
        std::fprintf(stderr, "download (%s): incomplete (%lld of %d stored)\n", qPrintable(result.setting),
                     static_cast<long long>(result.withStore.records), records);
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

struct QueryResult {
    double stationSeconds = 0;
    double shellSeconds = 0;
    qint64 stationRows = 0;
    qint64 shellRows = 0;
    double fillSeconds = 0;
    bool ok = false;
};

QueryResult runQuery(int records, int repeats)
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

    const QDate first(2023, 6, 1), last(2023, 6, 30);
    RecordQueryModel model;
    result.stationSeconds = 1e9;
    for (int i = 0; i <= repeats; ++i) {  // the first run warms the page cache
        timer.restart();
        if (!model.reload(db.dm, first, last))
            return result;
        const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (i > 0)
            result.stationSeconds = std::min(result.stationSeconds, s);
    }
    result.stationRows = model.rowCount();

    const QString sql = withLiterals(RecordQueryStatement(),
                                     {first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
                                      last.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")});
    result.shellSeconds = 1e9;
    for (int i = 0; i <= repeats; ++i) {
        QProcess shell;
        timer.restart();
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db.path()});
        shell.write(sql.toUtf8() + ";\n");
        shell.closeWriteChannel();
        qint64 rows = 0;
        while (shell.state() != QProcess::NotRunning || shell.bytesAvailable() > 0) {
            if (!shell.canReadLine() && !shell.waitForReadyRead(5000) && shell.state() == QProcess::NotRunning &&
                !shell.canReadLine())
                break;
            while (shell.canReadLine()) {
                shell.readLine();
                ++rows;
            }
        }
        shell.waitForFinished(30000);
        const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (shell.exitCode() != 0 || shell.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "query: sqlite3 failed: %s\n", shell.readAllStandardError().constData());
            return result;
        }
        if (i > 0)
            result.shellSeconds = std::min(result.shellSeconds, s);
        result.shellRows = rows;
    }
    result.ok = result.stationRows == result.shellRows && result.stationRows > 0;
    if (!result.ok)
        std::fprintf(stderr, "query: the station found %lld rows, sqlite3 %lld\n",
                     static_cast<long long>(result.stationRows), static_cast<long long>(result.shellRows));
    return result;
}

int positiveValue(const QCommandLineParser &cli, const QString &name, int fallback, bool *ok)
{
    if (!cli.isSet(name))
        return fallback;
    bool parsed = false;
    const int v = cli.value(name).toInt(&parsed);
    if (!parsed || v <= 0) {
        std::fprintf(stderr, "--%s: expected a number above 0\n", qPrintable(name));
        *ok = false;
    }
    return v;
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
        {QStringLiteral("query-only"), QStringLiteral("Measure the query only.")},
    });
    cli.process(app);
    bool ok = true;
    const int records = positiveValue(cli, QStringLiteral("records"), 100000, &ok);
    const int history = positiveValue(cli, QStringLiteral("history"), 1000000, &ok);
    const int repeats = positiveValue(cli, QStringLiteral("repeats"), 3, &ok);
    if (!ok)
        return 2;
    const QString simPath = cli.isSet(QStringLiteral("sim")) ? cli.value(QStringLiteral("sim"))
                                                             : QStringLiteral(VELORA_TERMINAL_SIM_PATH);
    bool allOk = true;

    if (!cli.isSet(QStringLiteral("query-only"))) {
        std::printf("(a) download of %d new records over TCP loopback into SQLite, %d records a page\n\n", records,
                    RecordsPerPage);
        std::printf("%-36s %12s %12s %12s %12s %9s\n", "database setting", "protocol/s", "download/s", "store only/s",
                    "store us/pg", "ratio");
        std::vector<DownloadResult> results;
        for (bool wal : {false, true}) {
            results.push_back(runDownload(simPath, records, wal));
            const DownloadResult &r = results.back();
            allOk = allOk && r.ok;
            std::printf("%-36s %12.0f %12.0f %12.0f %12.1f %9.3f%s\n", qPrintable(r.setting), r.protocol.perSecond(),
                        r.withStore.perSecond(), r.stored.perSecond(), r.stored.microsPerPage(),
                        r.protocol.perSecond() > 0 ? r.withStore.perSecond() / r.protocol.perSecond() : 0.0,
                        r.ok ? "" : "  (incomplete)");
            std::fflush(stdout);
        }
        std::printf("ratio = download rate / protocol-only rate; the goal is at least 0.800\n");
        // A page of 25 records on a 57600-baud line: 12 request and 362 response bytes, 10 bits each.
        const double linePageMs = (12 + 362) * 10 * 1000.0 / 57600;
        for (const DownloadResult &r : results)
            std::printf("%s: storing a page costs %.2f ms, %.1f%% of the %.1f ms a page takes on a 57600-baud line\n",
                        qPrintable(r.setting), r.stored.microsPerPage() / 1000, r.stored.microsPerPage() / 10 / linePageMs,
                        linePageMs);
        std::printf("\n");
    }

    if (!cli.isSet(QStringLiteral("download-only"))) {
        std::printf("(b) record query for 2023-06-01..2023-06-30 over %d records (2022-2024), best of %d\n\n", history,
                    repeats);
        const QueryResult q = runQuery(history, repeats);
        allOk = allOk && q.ok;
        std::printf("%-36s %12s %12s\n", "runner", "rows", "seconds");
        std::printf("%-36s %12lld %12.3f\n", "station (RecordQueryModel::reload)", static_cast<long long>(q.stationRows),
                    q.stationSeconds);
        std::printf("%-36s %12lld %12.3f\n", "sqlite3 shell, same statement", static_cast<long long>(q.shellRows),
                    q.shellSeconds);
        std::printf("station / sqlite3 = %.2f   (history stored in %.1f s)\n", q.shellSeconds > 0 ? q.stationSeconds / q.shellSeconds : 0.0,
                    q.fillSeconds);
    }
    return allOk ? 0 : 1;
}
