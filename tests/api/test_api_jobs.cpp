// Jobs over the HTTP API on simulated terminals: a record download and a
// person upload queued with POST, followed with GET /jobs/{id} while the
// server goes on answering, one job at a time per terminal, an unreachable
// terminal, and who may ask.

#include "api_test_station.h"
#include "person_station.h"
#include "sim_persons.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace velora;
using namespace velora::test;

namespace {

// Base time for simulated records. Tests shift it by whole days so the records of different
// terminals never share a time.
const QDateTime Start(QDate(2026, 3, 2), QTime(8, 0, 0));

// A job has ended once it is done or failed. Any other state, such as queued or running, means the
// caller keeps asking.
bool ended(const QJsonObject &job)
{
    const QString state = job.value(QStringLiteral("state")).toString();
    return state == QLatin1String("done") || state == QLatin1String("failed");
}

// The schema of an answer, through a shared response ("$ref": "#/components/responses/...").
QJsonObject schemaOf(const QJsonObject &contract, const char *path, const char *method, const char *status)
{
    // Walks paths, then the path, the method, responses and the status code. A missing key at any
    // step yields an empty object, which callers test for.
    QJsonObject response = contract.value(QStringLiteral("paths")).toObject().value(QLatin1String(path)).toObject()
                               .value(QLatin1String(method)).toObject().value(QStringLiteral("responses")).toObject()
                               .value(QLatin1String(status)).toObject();
    // Shared responses are resolved one level deep, the same way contractViolation resolves
    // schemas: "#/" is dropped and each segment is taken as a key.
    const QString ref = response.value(QStringLiteral("$ref")).toString();
    if (!ref.isEmpty()) {
        QJsonValue target = contract;
        for (const QString &part : ref.mid(2).split(QLatin1Char('/')))
            target = target.toObject().value(part);
        response = target.toObject();
    }
    // Empty when the response declares no application/json body. The test treats that as the
    // contract lacking the answer.
    return response.value(QStringLiteral("content")).toObject().value(QStringLiteral("application/json")).toObject()
        .value(QStringLiteral("schema")).toObject();
}

} // namespace

// initTestCase_data makes every test run once per engine row. Each run gets a fresh database,
// station and tokens in init, and cleanup tears them down.
class TestApiJobs : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<PersonStation> m_station;
    std::unique_ptr<ApiServer> m_server;
    std::unique_ptr<ApiClient> m_client;
    // Bearer tokens with read scope and write scope, both created fresh in init for every test
    // run.
    QString m_read;
    QString m_write;
    QStringList m_ended;  // "number:connected" of each terminal's work, as it ended

    // Builds the server over the station's terminal list, statuses, timeouts, ports, server and
    // folder. Each test calls it only after adding its own terminals and persons.
    void startServer()
    {
        ApiServerOptions options;
        options.terminals = &m_station->list;
        // The name given to the top department, used by the API's department answers.
        options.topDepartmentName = QStringLiteral("总公司");
        ApiTerminalWork work;
        work.workers.database = m_db->connection();
        work.workers.statuses = m_station->statuses;
        work.workers.timeouts = &m_station->timeouts;
        work.workers.ports = &m_station->ports;
        work.workers.server = &m_station->server;
        work.stationFolder = m_station->folder.path();
        // Lets the worker handle up to four terminals at the same time.
        work.terminalsAtOnce = 4;
        // Runs as each terminal's work ends. It stores "number:connected" so
        // unreachableTerminalSaysWhatToDo can compare against "1:1" and "2:0".
        work.terminalEnded = [this](const TerminalRow &after) { m_ended << after.clientNumber + QLatin1Char(':') + after.connected; };
        options.terminalWork = work;
        m_server = std::make_unique<ApiServer>(m_station->dm, options);
        QString error;
        // Port 0 asks the system for a free port. start returns the port it bound, or 0 with error
        // filled in.
        const quint16 port = m_server->start(QHostAddress::LocalHost, 0, &error);
        QVERIFY2(port != 0, qPrintable(error));
        m_client = std::make_unique<ApiClient>(port);
    }

    // POSTs and answers the job's id, after checking the 202 against the contract.
    int queue(const QString &path)
    {
        // The write token is used on every call, so queuing always runs with write scope.
        const HttpAnswer answer = m_client->send("POST", path, m_write);
        // Any status other than 202 logs the path and body and returns 0. Callers then fail on
        // QVERIFY(id > 0).
        if (answer.status != 202) {
            qWarning("%s: %d %s", qPrintable(path), answer.status, answer.body.constData());
            return 0;
        }
        const QJsonObject body = answer.json();
        const int id = body.value(QStringLiteral("job")).toInt();
        // The 202 body must say "queued" and point at its own job, for example job 2 gives
        // "/api/v1/jobs/2". Otherwise 0 is returned.
        if (body.value(QStringLiteral("state")).toString() != QLatin1String("queued")
            || body.value(QStringLiteral("href")).toString() != QStringLiteral("/api/v1/jobs/%1").arg(id))
            return 0;
        return id;
    }

    // Asks for the job until it ended; every answer comes while it runs.
    QJsonObject waitFor(int id)
    {
        // qWaitFor runs the lambda again and again, turning the event loop between tries, for up
        // to 120 s. Each try is a fresh GET with the read token.
        QJsonObject job;
        (void)QTest::qWaitFor(
            [&] {
                job = m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(id), m_read).json();
                return ended(job);
            },
            120000);
        // If the wait times out, this is the last answer seen, which has not ended, so the
        // caller's state check fails.
        return job;
    }

private slots:
    // Global data: every test function runs once for each database engine row.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // An engine that is not available skips the test instead of failing it.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        m_station = std::make_unique<PersonStation>(m_db->connection());
        QVERIFY2(m_station->error().isEmpty(), qPrintable(m_station->error()));
        // prepare readies the token storage before any token is made. Both tokens are then issued
        // at the same fixed time.
        const ApiTokens tokens(m_station->dm);
        QString error;
        QVERIFY2(tokens.prepare(&error), qPrintable(error));
        m_read = tokens.create(QStringLiteral("payroll"), TokenScope::Read, QStringLiteral("2026-03-02 08:00:00")).value_or(QString());
        m_write = tokens.create(QStringLiteral("hr"), TokenScope::Write, QStringLiteral("2026-03-02 08:00:00")).value_or(QString());
        // value_or gives an empty string when creation failed, and this check catches it.
        QVERIFY(!m_read.isEmpty() && !m_write.isEmpty());
    }

    // Order matters here. The client and the server, which holds the terminalEnded callback into
    // this object, go first. Then m_ended is cleared, and only after that go the station and the
    // database they point into.
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
        m_ended.clear();
        m_station.reset();
        m_db.reset();
    }

    // Columns: the HTTP method, the path with its query, who ("" for no token, "read" or "write"),
    // the expected status, and the field the error names ("" when it names none).
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::newRow("download without token") << QByteArray("POST") << "/api/v1/records/download" << "" << 401 << "";
        QTest::newRow("upload without token") << QByteArray("POST") << "/api/v1/persons/1001/upload" << "" << 401 << "";
        QTest::newRow("job without token") << QByteArray("GET") << "/api/v1/jobs/1" << "" << 401 << "";
        QTest::newRow("read token downloads") << QByteArray("POST") << "/api/v1/records/download" << "read" << 403 << "";
        QTest::newRow("read token uploads") << QByteArray("POST") << "/api/v1/persons/1001/upload" << "read" << 403 << "";
        // Only person 1001 is ever added, so 4242 is unknown. The 404 names the id field.
        QTest::newRow("unknown person") << QByteArray("POST") << "/api/v1/persons/4242/upload" << "write" << 404 << "id";
        QTest::newRow("person not a number") << QByteArray("POST") << "/api/v1/persons/12a/upload" << "write" << 400 << "id";
        QTest::newRow("terminals not numbers") << QByteArray("POST") << "/api/v1/records/download?terminals=1,x" << "write"
                                               << 400 << "terminals";
        QTest::newRow("terminals empty") << QByteArray("POST") << "/api/v1/records/download?terminals=" << "write" << 400
                                         << "terminals";
        // Only terminal 1 is registered, so the list is refused as a whole because of 9.
        QTest::newRow("terminal not registered") << QByteArray("POST") << "/api/v1/persons/1001/upload?terminals=1,9"
                                                 << "write" << 400 << "terminals";
        // A query parameter the route does not know is refused, and the error names that
        // parameter.
        QTest::newRow("unknown parameter") << QByteArray("POST") << "/api/v1/records/download?all=1" << "write" << 400
                                           << "all";
        // The download route exists but accepts only POST, hence 405 rather than 404.
        QTest::newRow("download with GET") << QByteArray("GET") << "/api/v1/records/download" << "write" << 405 << "";
        // This test queues nothing, so any job id is unknown.
        QTest::newRow("unknown job") << QByteArray("GET") << "/api/v1/jobs/77" << "read" << 404 << "id";
        QTest::newRow("job not a number") << QByteArray("GET") << "/api/v1/jobs/1x" << "read" << 400 << "id";
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QString, field);
        // One terminal and person 1001 exist, so only the condition under test can cause the
        // refusal.
        m_station->addTerminal();
        QVERIFY(m_station->addPerson(QStringLiteral("1001"), QStringLiteral("N"), {}, {QStringLiteral("1")}));
        startServer();
        // Turns the row's who column into a token. An empty who stays empty and sends no header.
        const QString token = who == QLatin1String("read") ? m_read : who == QLatin1String("write") ? m_write : who;
        const HttpAnswer answer = m_client->send(method, path, token);
        QCOMPARE(answer.status, status);
        // Every refusal must carry a non-empty error message. field is compared as a string, so an
        // absent field reads as "".
        QVERIFY2(!answer.json().value(QStringLiteral("error")).toString().isEmpty(), answer.body.constData());
        QCOMPARE(answer.json().value(QStringLiteral("field")).toString(), field);
        // Nothing was queued: the terminal heard nothing.
        QCOMPARE(m_station->sim(1).requestLog().size(), 0);
    }

    // Records of two terminals through a job, then through GET /records; the
    // answers have the contract's shape.
    void downloadJobStoresRecords()
    {
        // Terminal 1 gets 1500 records and terminal 2 gets 7, starting 30 and 60 days after Start.
        // Together they make the 1507 expected from GET /records.
        for (int n = 1; n <= 2; ++n) {
            sim::SimTerminal *t = m_station->addTerminal();
            QVERIFY(t);
            t->generateRecords(n == 1 ? 1500 : 7, Start.addDays(30 * n), 20);  // apart: no record twice
        }
        startServer();
        const int id = queue(QStringLiteral("/api/v1/records/download?terminals=1,2"));
        QVERIFY(id > 0);
        // The server answers while the job runs.
        const HttpAnswer early = m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(id), m_read);
        QCOMPARE(early.status, 200);
        QVERIFY2(!ended(early.json()), early.body.constData());
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/departments"), m_read).status, 200);

        const QJsonObject job = waitFor(id);
        // If the job did not end as done, its whole JSON is printed as the failure message.
        QVERIFY2(job.value(QStringLiteral("state")).toString() == QLatin1String("done"), QJsonDocument(job).toJson().constData());
        QVERIFY(job.value(QStringLiteral("error")).isNull());
        QVERIFY(QDateTime::fromString(job.value(QStringLiteral("started")).toString(), Qt::ISODate).isValid());
        QVERIFY(QDateTime::fromString(job.value(QStringLiteral("finished")).toString(), Qt::ISODate).isValid());
        const QJsonArray terminals = job.value(QStringLiteral("terminals")).toArray();
        QCOMPARE(terminals.size(), 2);
        // Expected record counts per terminal, in the order the terminals were asked for.
        const int expected[] = {1500, 7};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject t = terminals[i].toObject();
            QCOMPARE(t.value(QStringLiteral("number")).toInt(), i + 1);
            QVERIFY2(t.value(QStringLiteral("ok")).toBool(), qPrintable(QJsonDocument(t).toJson()));
            QCOMPARE(t.value(QStringLiteral("records")).toInt(), expected[i]);
            QVERIFY(!t.value(QStringLiteral("lines")).toArray().isEmpty());
        }
        // Terminal 1 has no new records left, so the job took all of them from it.
        QCOMPARE(m_station->sim(1).newRecordCount(), 0);

        // A limit of 10000 exceeds the 1507 stored, so one page holds them all. The terminal=2
        // filter then keeps only that terminal's 7.
        const QJsonObject page = m_client->get(QStringLiteral("/api/v1/records?after=0&limit=10000"), m_read).json();
        QCOMPARE(page.value(QStringLiteral("records")).toArray().size(), 1507);
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/records?after=0&limit=10000&terminal=2"), m_read)
                     .json().value(QStringLiteral("records")).toArray().size(),
                 7);

        // The contract is fetched without a token, so openapi.json must be served without
        // authorization.
        const QJsonObject contract = m_client->get(QStringLiteral("/api/v1/openapi.json"), QString()).json();
        // Each answer is checked against the schema the contract gives for its path, method and
        // status. The 202 body is rebuilt by hand, since queue keeps only the id.
        const struct {
            const char *path;
            const char *method;
            const char *status;
            QJsonObject answer;
        } shapes[] = {
            {"/records/download", "post", "202", QJsonObject{{"job", 2}, {"state", "queued"}, {"href", "/api/v1/jobs/2"}}},
            {"/jobs/{id}", "get", "200", job},
        };
        for (const auto &shape : shapes) {
            const QJsonObject schema = schemaOf(contract, shape.path, shape.method, shape.status);
            QVERIFY2(!schema.isEmpty(), shape.path);
            const QString broken = contractViolation(contract, schema, shape.answer, QLatin1String(shape.path));
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
        }
        // The upload route must also declare a JSON schema for its 202, although no upload answer
        // is checked against it here.
        QVERIFY(!schemaOf(contract, "/persons/{id}/upload", "post", "202").isEmpty());
    }

    void uploadJobPutsThePersonOnTheTerminal()
    {
        m_station->addPersonTerminal(sim::SimPersons::Size::Record30);
        QVERIFY(m_station->addPerson(QStringLiteral("1001"), QStringLiteral("N"), {}, {QStringLiteral("1")}));
        // One template in finger slot 1, made by templateFor for person 1001. The terminal should
        // end up with exactly that slot.
        QVERIFY(m_station->writeTemplate(QStringLiteral("1001"), 1, sim::SimPersons::templateFor(1001, 1)));
        startServer();
        // Without terminals: every registered one, as persons upload does.
        const int id = queue(QStringLiteral("/api/v1/persons/1001/upload"));
        QVERIFY(id > 0);
        const QJsonObject job = waitFor(id);
        QVERIFY2(job.value(QStringLiteral("state")).toString() == QLatin1String("done"), qPrintable(QJsonDocument(job).toJson()));
        QCOMPARE(job.value(QStringLiteral("person")).toString(), QStringLiteral("1001"));
        // An upload moves no records, so the terminal's records field is null rather than 0.
        const QJsonObject terminal = job.value(QStringLiteral("terminals")).toArray()[0].toObject();
        QVERIFY(terminal.value(QStringLiteral("records")).isNull());
        sim::SimPersons::Person *person = m_station->persons(1).find(1001);
        QVERIFY(person);
        // The person's template keys on the terminal must be exactly slot 1, the one template
        // written.
        QCOMPARE(person->templates.keys(), QList<int>{1});
    }

    void unreachableTerminalSaysWhatToDo()
    {
        QVERIFY(m_station->addTerminal());
        m_station->sim(1).generateRecords(3, Start);
        // Terminal 2 is added over SimLink::Tcp with false. It is the terminal this test expects
        // to stay silent.
        m_station->addTerminal(SimLink::Tcp, false);
        startServer();
        // With no terminals parameter, the download covers every registered terminal, here both of
        // them.
        const int id = queue(QStringLiteral("/api/v1/records/download"));
        QVERIFY(id > 0);
        const QJsonObject job = waitFor(id);
        // The silent terminal fails the whole job even though terminal 1 succeeded, and the error
        // names "terminal(s) 2".
        QCOMPARE(job.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
        QVERIFY(job.value(QStringLiteral("error")).toString().contains(QStringLiteral("terminal(s) 2 ")));
        const QJsonArray terminals = job.value(QStringLiteral("terminals")).toArray();
        QVERIFY(terminals[0].toObject().value(QStringLiteral("ok")).toBool());
        QCOMPARE(terminals[0].toObject().value(QStringLiteral("records")).toInt(), 3);
        const QJsonObject silent = terminals[1].toObject();
        QVERIFY(!silent.value(QStringLiteral("ok")).toBool());
        QCOMPARE(silent.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
        const QJsonArray lines = silent.value(QStringLiteral("lines")).toArray();
        // The silent terminal's last line tells the operator what to check.
        QVERIFY2(lines.last().toString().contains(QStringLiteral("check that it is switched on")),
                 qPrintable(QJsonDocument(lines).toJson()));
        // The station's list learns who answered.
        m_ended.sort();
        // The list is sorted first, since terminals worked at the same time may end in either
        // order.
        QCOMPARE(m_ended, (QStringList{"1:1", "2:0"}));
    }

    // Held (serve's scheduled download has the terminals), a job waits; released, it runs.
    void heldJobsWait()
    {
        QVERIFY(m_station->addTerminal());
        m_station->sim(1).generateRecords(3, Start);
        startServer();
        // hold(true) keeps queued jobs from starting, standing in for a scheduled download that
        // has the terminals.
        m_server->jobs()->hold(true);
        const int id = queue(QStringLiteral("/api/v1/records/download"));
        QVERIFY(id > 0);
        // Each answer turns the event loop: the job had its chances to start.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(id), m_read).json().value(QStringLiteral("state")).toString(),
                     QStringLiteral("queued"));
        // The terminal heard no request and no job is running, so the hold stopped the job before
        // any contact.
        QCOMPARE(m_station->sim(1).requestLog().size(), 0);
        QCOMPARE(m_server->jobs()->running(), 0);
        // Once released, the held job must run to done without being queued again.
        m_server->jobs()->hold(false);
        QCOMPARE(waitFor(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    }

    // A client pages through 100,000 stored records with its cursor while a
    // download job stores 10,000 more: it gets every record exactly once, in
    // Logid order.
    void pagingWhileADownloadWritesSeesEveryRecordOnce()
    {
        // 100,000 rows are inserted directly in a single transaction, committed once. The download
        // then adds 10,000 more from terminal 1.
        constexpr int Stored = 100000;
        constexpr int Downloaded = 10000;
        {
            QSqlDatabase db = m_station->dm.database();
            QVERIFY(db.transaction());
            QSqlQuery insert(db);
            QVERIFY(insert.prepare(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                                  "values(?,?,?,?,?,?)")));
            for (int i = 0; i < Stored; ++i) {
                // Userids run from 1 to 500 and repeat. Times step back one second per user and
                // one minute per batch of 500, all before Start. For example, i = 501 gives user 2
                // at Start minus 61 s.
                insert.bindValue(0, QString::number(1 + i % 500));
                insert.bindValue(1, dateTimeParam(Start.addSecs(-60LL * (i / 500) - i % 500)));
                insert.bindValue(2, QStringLiteral("I"));
                // These rows carry terminal "9", which is not one of the registered terminals.
                insert.bindValue(3, QStringLiteral("9"));
                insert.bindValue(4, 0);
                insert.bindValue(5, 1);
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
            QVERIFY(db.commit());
        }
        sim::SimTerminal *terminal = m_station->addTerminal();
        QVERIFY(terminal);
        // Terminal 1's records start 200 days after Start, later than every inserted row.
        terminal->generateRecords(Downloaded, Start.addDays(200), 50);
        startServer();
        const int id = queue(QStringLiteral("/api/v1/records/download?terminals=1"));
        QVERIFY(id > 0);

        QList<qint64> received;
        received.reserve(Stored + Downloaded);
        // The cursor starts at 0, before any Logid, and then follows each page's next value.
        qint64 after = 0;
        bool jobEnded = false;
        int pagesWhileRunning = 0;
        for (;;) {
            // Whether the job had ended is asked before the page: a page after
            // the end that comes back empty means nothing is left.
            jobEnded = jobEnded || ended(m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(id), m_read).json());
            // Pages of 1000 rows from the cursor. The server gives the cursor for the following
            // page in next.
            const HttpAnswer answer = m_client->get(QStringLiteral("/api/v1/records?after=%1&limit=1000").arg(after), m_read);
            QCOMPARE(answer.status, 200);
            const QJsonObject page = answer.json();
            const QJsonArray records = page.value(QStringLiteral("records")).toArray();
            for (const QJsonValue &r : records)
                received << r.toObject().value(QStringLiteral("logid")).toInteger();
            const qint64 next = page.value(QStringLiteral("next")).toInteger();
            // The cursor must never move backwards, or records could be returned twice.
            QVERIFY(next >= after);
            after = next;
            // Counts pages fetched before the job was seen to end. At least one must overlap the
            // download.
            pagesWhileRunning += jobEnded ? 0 : 1;
            // Stopping needs both conditions, because an empty page alone can come before the job
            // has stored its next batch.
            if (jobEnded && records.isEmpty())
                break;
        }
        QCOMPARE(waitFor(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        QVERIFY(pagesWhileRunning > 0);
        qInfo("%d pages while the download ran", pagesWhileRunning);

        QList<qint64> all;
        // The database's own Logid list, in order, is the reference. Equal lists mean no record
        // was skipped, repeated or returned out of order.
        QSqlQuery q = m_station->dm.run(QStringLiteral("Select Logid from Checkinout order by Logid"));
        while (q.next())
            all << q.value(0).toLongLong();
        QCOMPARE(all.size(), Stored + Downloaded);
        QCOMPARE(received.size(), all.size());
        QCOMPARE(received, all);  // each once, in Logid order
    }

    // Two jobs on one terminal: the second waits until the first ended.
    void oneJobAtATimePerTerminal()
    {
        // Terminal 1 has 2000 records and terminal 2 has none. Both jobs include terminal 1.
        QVERIFY(m_station->addTerminal());
        QVERIFY(m_station->addTerminal());
        m_station->sim(1).generateRecords(2000, Start);
        startServer();
        const int first = queue(QStringLiteral("/api/v1/records/download?terminals=1"));
        const int second = queue(QStringLiteral("/api/v1/records/download?terminals=1,2"));
        QVERIFY(first > 0 && second > 0);
        QJsonObject a;
        QJsonObject b;
        bool overlapped = false;
        (void)QTest::qWaitFor(
            [&] {
                // The second first: when it has begun on terminal 1, the first must have ended.
                b = m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(second), m_read).json();
                a = m_client->get(QStringLiteral("/api/v1/jobs/%1").arg(first), m_read).json();
                // Index 0 is terminal 1 in both jobs, since terminals are listed in the order they
                // were asked for.
                const QString firstOn1 = a.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("state")).toString();
                const QString secondOn1 = b.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("state")).toString();
                // An overlap is the second job leaving queued on terminal 1 while the first is
                // still running there. Once seen, it stays recorded.
                overlapped = overlapped || (secondOn1 != QLatin1String("queued") && firstOn1 == QLatin1String("running"));
                return ended(a) && ended(b);
            },
            120000);
        QVERIFY(!overlapped);
        QCOMPARE(a.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        QCOMPARE(b.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        QCOMPARE(a.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("records")).toInt(), 2000);
        // The second found nothing new on terminal 1.
        QCOMPARE(b.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("records")).toInt(), 0);
        // Characters 1 to 19 of the first log line of the second job on terminal 1 hold its time.
        // That time must not be earlier than the first job's finish.
        QVERIFY(QDateTime::fromString(b.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("lines")).toArray()
                                          .first().toString().mid(1, 19), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                >= QDateTime::fromString(a.value(QStringLiteral("finished")).toString(), Qt::ISODate));
    }
};

// QTEST_MAIN supplies the application object whose event loop the client, the server and every
// wait turn.
QTEST_MAIN(TestApiJobs)
#include "test_api_jobs.moc"
