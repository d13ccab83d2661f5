// velora-bench-api: the HTTP API of velora-cli serve --http against the command
// line on the same rows, all three in one run so their ratio holds on any machine:
//   1. GET /records in pages of 1,000 over every record (a client that keeps the
//      cursor) against velora-cli records query over the same records;
//   2. many clients paging at once, each with a token of its own: none may fail;
//   3. the event stream: from a record being stored to its event arriving.
// Options: --records N (default 1,000,000), --clients N (default 100),
// --events N (default 50).

#include "bench_support.h"
#include "station_database.h"

#include "api/api_tokens.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef VELORA_CLI_PATH
// Used when the build gives no path: a bare program name, which QProcess resolves through the
// search path when serve is started.
#define VELORA_CLI_PATH "velora-cli"
#endif

using namespace velora;

namespace {

// Listens on the loopback address with no port given, so the system picks one, and returns that
// number. The listener closes when probe goes out of scope, so the port is free when it is read
// but is not held for its later user.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// One client paging through the records: pages until an empty one, or until
// `pages` pages when that is more than 0.
struct Pager : QObject {
    QNetworkAccessManager manager;
    QString base;
    QByteArray token;
    // The cursor sent as after=; each page's "next" value replaces it, so the following request
    // continues where that page ended.
    qint64 after = 0;
    qint64 rows = 0;
    int pages = 0;
    // 0 means no limit: only a page with no records ends the paging.
    int maxPages = 0;
    int failures = 0;
    bool done = false;

    // Requests one page and, from that reply's finished handler, the next one. A Pager therefore
    // has at most one request in flight, and the chain runs on the event loop. The caller must
    // keep the loop running, here through QTest::qWaitFor, until done is set.
    void next()
    {
        QNetworkRequest request(QUrl(base + QStringLiteral("/records?after=%1&limit=1000").arg(after)));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = manager.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            // Any status other than 200 counts as one failure and ends this client's paging, with
            // no retry.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                ++failures;
                done = true;
                return;
            }
            const QJsonObject page = QJsonDocument::fromJson(reply->readAll()).object();
            const qint64 count = page.value(QStringLiteral("records")).toArray().size();
            rows += count;
            after = page.value(QStringLiteral("next")).toInteger();
            ++pages;
            // With maxPages 20, the twentieth page sets done even when records remain. With
            // maxPages 0, paging goes on until a page comes back empty.
            if (count == 0 || (maxPages > 0 && pages >= maxPages))
                done = true;
            else
                next();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("records"), QStringLiteral("records stored (default 1000000)"), QStringLiteral("N")});
    cli.addOption({QStringLiteral("clients"), QStringLiteral("clients paging at once (default 100)"), QStringLiteral("N")});
    cli.addOption({QStringLiteral("events"), QStringLiteral("records stored one by one for the event stream (default 50)"),
                   QStringLiteral("N")});
    cli.process(app);
    bool ok = true;
    const int records = bench::numberOption(cli, QStringLiteral("records"), 1000000, 1000, &ok);
    const int clients = bench::numberOption(cli, QStringLiteral("clients"), 100, 1, &ok);
    const int events = bench::numberOption(cli, QStringLiteral("events"), 50, 1, &ok);
    // Exit code 2 sets bad options apart from the code 1 of setup failures.
    if (!ok)
        return 2;

    QTemporaryDir folder;
    QString error;
    if (!bench::createStationDatabase(folder.path(), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return 1;
    }
    const QString script = QStringLiteral(
        "PRAGMA journal_mode=WAL;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
        "INSERT INTO Userinfo(Userid,Name,Deptid) SELECT i, 'Person ' || i, 1 FROM n;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
        "INSERT INTO Checkinout(Userid,CheckTime,CheckType,Sensorid,WorkType,AttFlag) "
        "SELECT (i % 2000) + 1, strftime('%Y-%m-%d %H:%M:%S', '2025-01-01', '+' || (i / 2000 * 600) || ' seconds'), "
        "CASE WHEN i % 2 = 0 THEN 'I' ELSE 'O' END, (i % 5) + 1, 0, 1 FROM n;\n")
                               .arg(records);
    if (!bench::runSqliteScript(bench::stationDatabaseFile(folder.path()), script, &error)) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(error));
        return 1;
    }

    // 1a. The command line on the same rows.
    const QString cliPath = QStringLiteral(VELORA_CLI_PATH);
    // The query's date range covers every generated time, so the command line writes out all rows
    // into query.txt, which is counted next.
    const bench::ChildRun query =
        bench::runChild({cliPath, QStringLiteral("--app-dir"), folder.path(), QStringLiteral("records"), QStringLiteral("query"),
                         QStringLiteral("--from"), QStringLiteral("2000-01-01"), QStringLiteral("--to"), QStringLiteral("2099-12-31")},
                        folder.filePath(QStringLiteral("query.txt")));
    // One line of the output is left out of the count. The final check requires the remaining
    // lines to equal records.
    const qint64 queryLines = bench::lineCount(folder.filePath(QStringLiteral("query.txt"))) - 1;

    // Tokens, one per client, made before serve starts.
    TDM dm;
    // Opened on the same file serve will use. It creates the tokens now and later stores the
    // event-stream records while serve runs.
    if (!dm.open(DbConnection::defaultFor(folder.path()), &error)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<QByteArray> tokens;
    for (int i = 0; i < clients; ++i)
        tokens.push_back(ApiTokens(dm).create(QStringLiteral("bench%1").arg(i), TokenScope::Read, QString()).value_or(QString()).toLatin1());

    // The HTTP port, passed to serve on its command line.
    const quint16 port = freePort();
    QFile settings(QDir(folder.path()).filePath(QStringLiteral("ZADeriz.dat")));
    settings.open(QIODevice::WriteOnly);
    // NETPort gets the port from a second probe, not the HTTP port above.
    settings.write(QStringLiteral("[SYSCONTROL]\nNETPort=%1\n").arg(freePort()).toUtf8());
    settings.close();
    QProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedChannels);
    serve.start(cliPath, {QStringLiteral("--app-dir"), folder.path(), QStringLiteral("serve"), QStringLiteral("--http"),
                          QString::number(port)});
    const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port);
    {
        QTcpSocket probe;
        // Retries a connect, waiting 200 ms each time, until one succeeds or 30 s pass. A
        // successful connection shows serve is listening before any request is sent.
        if (!QTest::qWaitFor([&] {
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            }, 30000)) {
            std::fprintf(stderr, "serve --http did not start\n");
            return 1;
        }
    }

    // 1b. One client pages through everything.
    Pager one;
    one.base = base;
    one.token = tokens.front();
    QElapsedTimer clock;
    clock.start();
    one.next();
    (void)QTest::qWaitFor([&] { return one.done; }, 3600 * 1000);
    // If the hour-long wait ran out, this time includes the wait and one.rows stays below records,
    // which the final check catches.
    const double pagingSeconds = clock.nsecsElapsed() / 1e9;

    // 2. Many clients at once, each 20 pages.
    std::vector<std::unique_ptr<Pager>> pagers;
    clock.restart();
    for (int i = 0; i < clients; ++i) {
        auto p = std::make_unique<Pager>();
        p->base = base;
        p->token = tokens[size_t(i)];
        p->maxPages = 20;
        // Each client starts at its own offset. With 1,000,000 records and 100 clients, client 3
        // starts after 30,000. Its 20 pages can reach 20,000 rows past that, so with these
        // defaults neighbouring ranges overlap.
        p->after = qint64(i) * (records / clients);
        p->next();
        pagers.push_back(std::move(p));
    }
    (void)QTest::qWaitFor([&] { return std::all_of(pagers.begin(), pagers.end(), [](const auto &p) { return p->done; }); }, 3600 * 1000);
    // Time of the whole group, from the first request until the last client is done.
    const double concurrentSeconds = clock.nsecsElapsed() / 1e9;
    int failed = 0;
    qint64 concurrentRows = 0;
    for (const auto &p : pagers) {
        failed += p->failures;
        concurrentRows += p->rows;
    }

    // 3. The event stream.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QStringLiteral("/events")));
    request.setRawHeader("Authorization", "Bearer " + tokens.front());
    QNetworkReply *stream = manager.get(request);
    QByteArray received;
    // Collects every byte the stream sends; the loop below clears it before each insert, so an
    // earlier id cannot match.
    QObject::connect(stream, &QNetworkReply::readyRead, [&] { received += stream->readAll(); });
    (void)QTest::qWaitFor([&] { return received.contains("velora events"); }, 30000);
    std::vector<double> latencies;
    for (int i = 0; i < events; ++i) {
        received.clear();
        // Each record is stored through this process's own connection, not through the API. The
        // times are one second apart in 2030.
        QSqlQuery q = dm.run(QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid,WorkType,AttFlag) "
                                            "values(?,?,?,?,?,?)"),
                             {QStringLiteral("1"), dateTimeParam(QDateTime(QDate(2030, 1, 1), QTime(8, 0)).addSecs(i)),
                              QStringLiteral("I"), QStringLiteral("1"), 0, 1});
        // The clock starts after the insert has returned, so a latency covers the wait for the
        // event and not the insert itself.
        clock.restart();
        // The event is matched by its id line, built from the new row's Logid: a Logid of 42 gives
        // the bytes "id: 42" and a newline.
        const QByteArray id = "id: " + QByteArray::number(dm.lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toLongLong()) + "\n";
        // An event that does not arrive within 10 s ends the loop. The missing latencies then fail
        // the final check.
        if (!QTest::qWaitFor([&] { return received.contains(id); }, 10000))
            break;
        latencies.push_back(clock.nsecsElapsed() / 1e6);
        QTest::qWait(30);
    }
    // Closes the stream before serve is asked to end; serve then gets up to 30 s to finish.
    stream->abort();
    serve.terminate();
    serve.waitForFinished(30000);
    // Sorted so the median and the worst can be read by index.
    std::sort(latencies.begin(), latencies.end());

    std::printf("records: %d\n", records);
    std::printf("velora-cli records query: %lld rows in %.2f s (%.0f rows/s)\n", queryLines, query.seconds,
                queryLines / query.seconds);
    std::printf("GET /records, pages of 1000: %lld rows in %.2f s (%.0f rows/s), %d pages\n", one.rows, pagingSeconds,
                one.rows / pagingSeconds, one.pages);
    // Compares rates, not times. For example, 250,000 rows/s over the API and 400,000 rows/s on
    // the command line give 0.63.
    std::printf("ratio API / command line: %.2f (goal at least 0.5)\n", (one.rows / pagingSeconds) / (queryLines / query.seconds));
    if (one.failures)
        std::printf("the single client was refused a page (429: the token's rate limit?)\n");
    std::printf("%d clients paging at once: %lld rows in %.2f s, %d failed (goal 0)\n", clients, concurrentRows,
                concurrentSeconds, failed);
    if (!latencies.empty())
        std::printf("event stream: %zu events, median %.1f ms, worst %.1f ms (goal median at most 100 ms)\n", latencies.size(),
                    latencies[latencies.size() / 2], latencies.back());
    // Exit code 0 requires all of these: the single client's rows and the command line's lines
    // both equal records, no concurrent client failed, and every event arrived.
    const bool complete = one.rows == records && queryLines == records && failed == 0 && int(latencies.size()) == events;
    return complete ? 0 : 1;
}
