// The HTTP API over loopback: who may ask what (401, 403, 400 naming the
// field, 413, 429), hostile requests, cursor paging while records are being
// stored, the persons, departments and daily summary, and the event stream.

#include "api_test_station.h"

#include "api/api_json.h"
#include "attendance_summary/daily_summary.h"
#include "store/terminal_list.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>

using namespace velora;
using namespace velora::test;

namespace {

// Fixed start time for the test. m_clock begins here, every stored record is an offset from it,
// and the filter and summary tests expect times derived from it, such as Start plus 1 day giving
// 2026-03-03T08:00:00.
const QDateTime Start(QDate(2026, 3, 2), QTime(8, 0, 0));

// Sends bytes as they stand and returns what came back until the server
// closed or answered: no client would send these.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    bool closed = false;
    // The reply may arrive in several reads, so each chunk is appended rather than kept alone.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // Flags a disconnect so the wait below also ends when the server drops the connection without
    // answering.
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The write is only queued here. The bytes actually leave while qWaitFor spins the event loop.
    socket.write(request);
    // Until the head of an answer is there or the server closed; the server
    // runs on this thread, so the wait keeps the event loop going.
    (void)QTest::qWaitFor([&] { return closed || answer.contains("\r\n\r\n"); }, 20000);
    // Can be only the head of an answer, or empty when the server closed silently or the 20-second
    // wait ran out. statusOf turns empty into 0.
    return answer;
}

// Expects exactly "HTTP/1.1 " (9 bytes) and reads the next three, so "HTTP/1.1 413 Payload Too
// Large" gives 413. An answer from any other version also gives 0.
int statusOf(const QByteArray &rawAnswer)
{
    // "HTTP/1.1 413 ..."; 0 when the server closed without a word.
    return rawAnswer.startsWith("HTTP/1.1 ") ? rawAnswer.mid(9, 3).toInt() : 0;
}

} // namespace

// Each slot gets a fresh database, station connection and tokens from init(), and cleanup() tears
// them down. Because initTestCase_data adds global rows, the whole suite runs once for each row
// that addEngineRows adds.
class TestApiServer : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<TDM> m_dm;      // the API's connection
    std::unique_ptr<TDM> m_writer;  // another station process storing records
    std::unique_ptr<ApiServer> m_server;
    std::unique_ptr<ApiClient> m_client;
    // Passed to every server as its clock, so time-based behaviour such as token rate refill moves
    // only when advanceMs is called.
    ManualClock m_clock{Start};
    QString m_read;
    QString m_write;
    QString m_revoked;
    // Deptid the database assigned to the department inserted in init(). It is read back rather
    // than assumed.
    int m_production = 0;

    // Each test that needs a server calls this once, optionally with tuned options. The clock and
    // top-department name are always overwritten here.
    void startServer(ApiServerOptions options = {})
    {
        options.clock = &m_clock;
        options.topDepartmentName = QStringLiteral("总公司");
        m_server = std::make_unique<ApiServer>(*m_dm, options);
        QString error;
        // Port 0 lets the system choose a free loopback port. start returns the bound port, or 0
        // with error filled in.
        const quint16 port = m_server->start(QHostAddress::LocalHost, 0, &error);
        QVERIFY2(port != 0, qPrintable(error));
        // The client can only be built after start, because it needs the port start returned.
        m_client = std::make_unique<ApiClient>(port);
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // An engine that is not available skips the test instead of failing it.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_dm = OpenStationDatabase(*m_db, true, &error);
        QVERIFY2(m_dm, qPrintable(error));
        // A second, separate TDM on the same connection settings. Its inserts come from outside
        // the API's own connection, which is what the paging and event tests rely on.
        m_writer = std::make_unique<TDM>();
        QVERIFY2(m_writer->open(m_db->connection(), &error), qPrintable(error));
        m_dm->run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(?,?)"), {QStringLiteral("生产部"), 0});
        // The Deptid is assigned by the database, so it is looked up by name.
        QSqlQuery q = m_dm->run(QStringLiteral("Select Deptid from Dept where DeptName=?"), {QStringLiteral("生产部")});
        QVERIFY(q.next());
        m_production = q.value(0).toInt();
        // Person 1001 is the only person at the start. personsDepartmentsAndSummary expects
        // exactly two after adding 2001.
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values(?,?,?)"),
                          {QStringLiteral("1001"), QStringLiteral("张三"), m_production})
                    .isActive());
        const ApiTokens tokens(*m_dm);
        // prepare must succeed before any create call.
        QVERIFY2(tokens.prepare(&error), qPrintable(error));
        // value_or gives an empty string on failure, which the check at the end of init catches
        // for the read and write tokens.
        m_read = tokens.create(QStringLiteral("payroll"), TokenScope::Read, QStringLiteral("2026-03-02 08:00:00")).value_or(QString());
        m_write = tokens.create(QStringLiteral("hr"), TokenScope::Write, QStringLiteral("2026-03-02 08:00:00")).value_or(QString());
        int revokedId = 0;
        // The out-parameter returns the row id, which revoke needs. The token string alone is not
        // enough.
        m_revoked = tokens.create(QStringLiteral("old"), TokenScope::Write, QStringLiteral("2026-03-02 08:00:00"), &revokedId)
                        .value_or(QString());
        bool found = false;
        QVERIFY(tokens.revoke(revokedId, &found));
        QVERIFY(!m_read.isEmpty() && !m_write.isEmpty());
    }

    // Tears down in reverse order of creation. The client goes before the server, and the server
    // goes before m_dm, which it was built on. The connections close before the database object
    // goes.
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
        m_writer.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Every stored value is 64 characters and shares no substring relation with any issued token,
    // in either direction, so the plain token text is not what is kept.
    void tokensAreKeptHashed()
    {
        QSqlQuery q = m_dm->run(QStringLiteral("Select TokenHash from ApiToken"));
        while (q.next()) {
            const QString stored = q.value(0).toString();
            QCOMPARE(stored.size(), 64);
            for (const QString &token : {m_read, m_write, m_revoked})
                QVERIFY(!stored.contains(token) && !token.contains(stored));
        }
        QVERIFY(ApiTokens(*m_dm).check(m_read));
        QVERIFY(!ApiTokens(*m_dm).check(m_revoked));
        // A token with one extra character is refused, so check matches the whole token and not a
        // prefix.
        QVERIFY(!ApiTokens(*m_dm).check(m_read + QLatin1Char('x')));
    }

    // "who" picks a token made in init() ("read", "write", "revoked"); any other string is sent as
    // it stands, and "" sends none. An empty "field" means the answer must carry no field name.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        const QByteArray none;
        QTest::newRow("no token") << QByteArray("GET") << "/api/v1/records" << "" << none << 401 << "";
        QTest::newRow("unknown token") << QByteArray("GET") << "/api/v1/records" << "vst_bogus" << none << 401 << "";
        QTest::newRow("revoked token") << QByteArray("GET") << "/api/v1/persons" << "revoked" << none << 401 << "";
        QTest::newRow("read token writes") << QByteArray("PUT") << "/api/v1/persons/1001" << "read"
                                           << QByteArray(R"({"name":"x"})") << 403 << "";
        QTest::newRow("limit 0") << QByteArray("GET") << "/api/v1/records?limit=0" << "read" << none << 400 << "limit";
        QTest::newRow("limit huge") << QByteArray("GET") << "/api/v1/records?limit=99999999" << "read" << none << 400 << "limit";
        QTest::newRow("after text") << QByteArray("GET") << "/api/v1/records?after=abc" << "read" << none << 400 << "after";
        // A repeated parameter is refused rather than one of its values being picked.
        QTest::newRow("after twice") << QByteArray("GET") << "/api/v1/records?after=1&after=2" << "read" << none << 400 << "after";
        QTest::newRow("unknown parameter") << QByteArray("GET") << "/api/v1/records?colour=red" << "read" << none << 400 << "colour";
        QTest::newRow("from not a time") << QByteArray("GET") << "/api/v1/records?from=yesterday" << "read" << none << 400 << "from";
        // %27 decodes to an apostrophe, so the person filter must be refused as not a number
        // rather than reach a query.
        QTest::newRow("person not a number") << QByteArray("GET") << "/api/v1/records?person=1%27or%271" << "read" << none << 400
                                             << "person";
        QTest::newRow("person id not a number") << QByteArray("GET") << "/api/v1/persons/12a" << "read" << none << 400 << "id";
        QTest::newRow("summary without to") << QByteArray("GET") << "/api/v1/summary/daily?from=2026-03-02" << "read" << none
                                            << 400 << "to";
        QTest::newRow("summary reversed") << QByteArray("GET") << "/api/v1/summary/daily?from=2026-03-05&to=2026-03-02"
                                          << "read" << none << 400 << "to";
        QTest::newRow("broken JSON") << QByteArray("PUT") << "/api/v1/persons/1001" << "write" << QByteArray("{\"name\":") << 400
                                     << "body";
        QTest::newRow("not an object") << QByteArray("PUT") << "/api/v1/persons/1001" << "write" << QByteArray("[1]") << 400
                                       << "body";
        QTest::newRow("unknown field") << QByteArray("PUT") << "/api/v1/persons/1001" << "write"
                                       << QByteArray(R"({"name":"x","salary":1})") << 400 << "salary";
        QTest::newRow("card with letters") << QByteArray("PUT") << "/api/v1/persons/1001" << "write"
                                           << QByteArray(R"({"card":"12ab"})") << 400 << "card";
        QTest::newRow("name a number") << QByteArray("PUT") << "/api/v1/persons/1001" << "write" << QByteArray(R"({"name":5})")
                                       << 400 << "name";
        QTest::newRow("no such department") << QByteArray("PUT") << "/api/v1/persons/1001" << "write"
                                            << QByteArray(R"({"dept":987654})") << 400 << "dept";
        // 0123 is refused even though it parses as a number, so person numbers have a single
        // spelling.
        QTest::newRow("person number with leading 0") << QByteArray("PUT") << "/api/v1/persons/0123" << "write"
                                                      << QByteArray(R"({"name":"x"})") << 400 << "id";
        QTest::newRow("deep JSON") << QByteArray("PUT") << "/api/v1/persons/1001" << "write"
                                   << QByteArray(5000, '[') + QByteArray(5000, ']') << 400 << "body";
        QTest::newRow("wrong method") << QByteArray("POST") << "/api/v1/records" << "write" << QByteArray("{}") << 405 << "";
        QTest::newRow("no such resource") << QByteArray("GET") << "/api/v1/salaries" << "read" << none << 404 << "";
        QTest::newRow("outside the API") << QByteArray("GET") << "/etc/passwd" << "read" << none << 404 << "";
        // The contract is the one resource served without a token. It answers 200 and carries no
        // field.
        QTest::newRow("contract without token") << QByteArray("GET") << "/api/v1/openapi.json" << "" << none << 200 << "";
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, who);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        startServer();
        // Maps the row's "who" to a real token. Unknown names pass through, as in "vst_bogus".
        const QString token = who == QLatin1String("read")      ? m_read
                              : who == QLatin1String("write")   ? m_write
                              : who == QLatin1String("revoked") ? m_revoked
                                                                : who;
        const HttpAnswer answer = m_client->send(method, path, token, body);
        QCOMPARE(answer.status, status);
        // Every refusal carries a non-empty "error" text; the body is shown when it does not.
        if (status >= 400)
            QVERIFY2(!answer.json().value(QStringLiteral("error")).toString().isEmpty(), answer.body.constData());
        // Checked for every row, including the 200 one. A missing "field" reads as an empty string
        // and so matches "".
        QCOMPARE(answer.json().value(QStringLiteral("field")).toString(), field);
    }

    // Each row lists every status accepted for it. A server may refuse the same malformed request
    // at different stages.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<int>>("statuses");  // 0: closed without an answer
        const QByteArray auth = "Authorization: Bearer ";
        // A 300000-byte header against the 64 KiB limit that hostileRequests sets.
        QTest::newRow("huge header") << QByteArray("GET /api/v1/records HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(300000, 'a') + "\r\n\r\n")
                                     << QList<int>{413};
        QTest::newRow("huge body") << QByteArray("PUT /api/v1/persons/1 HTTP/1.1\r\nHost: x\r\nContent-Length: 400000\r\n\r\n"
                                                 + QByteArray(400000, '{'))
                                   << QList<int>{413};
        // "zz" is not a hexadecimal chunk size. 401 is also accepted because the request has no
        // Authorization header.
        QTest::newRow("broken chunking") << QByteArray("PUT /api/v1/persons/1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                       "zz\r\nabc\r\n0\r\n\r\n")
                                         << QList<int>{400, 401, 0};
        // No token is sent, so the answer may be 401 before the path is even resolved, or 404.
        QTest::newRow("dot segments") << QByteArray("GET /api/v1/../../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n")
                                      << QList<int>{401, 404};
        // TOKEN is replaced with the read token in hostileRequests, so the path itself is what
        // gets refused.
        QTest::newRow("encoded slash") << QByteArray("GET /api/v1/persons/1%2F..%2F2 HTTP/1.1\r\nHost: x\r\n" + auth + "TOKEN\r\n\r\n")
                                       << QList<int>{400, 404};
        QTest::newRow("garbage") << QByteArray("\x01\x02\x03 nothing like HTTP\r\n\r\n") << QList<int>{400, 0};
    }

    void hostileRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<int>, statuses);
        ApiServerOptions options;
        // 64 * 1024 = 65536 bytes, well below both the 300000-byte header and the 400000-byte body
        // rows.
        options.maxRequestBytes = 64 * 1024;
        startServer(options);
        // Only rows containing the TOKEN placeholder are changed.
        request.replace("TOKEN", m_read.toLatin1());
        const QByteArray answer = rawExchange(m_client->port(), request);
        // The first 200 bytes of the answer are shown on failure.
        QVERIFY2(statuses.contains(statusOf(answer)), answer.left(200).constData());
        // The server still answers the next client.
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/records"), m_read).status, 200);
    }

    // Burst 3 and 1 per second: three requests pass, the fourth gets 429, and one second on the
    // manual clock allows one more.
    void rateLimitPerToken()
    {
        ApiServerOptions options;
        options.rateBurst = 3;
        options.ratePerSecond = 1;
        startServer(options);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_client->get(QStringLiteral("/api/v1/departments"), m_read).status, 200);
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/departments"), m_read).status, 429);
        // Another token has a bucket of its own.
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/departments"), m_write).status, 200);
        // Wall time between requests does not count, because the server reads m_clock. Only this
        // advance refills the read token's bucket, by 1000 ms × 1/s = one request.
        m_clock.advanceMs(1000);
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/departments"), m_read).status, 200);
    }

    // Pages are read while another connection keeps storing records: in the
    // end every record came exactly once, in Logid order.
    void cursorPagingWhileStoring()
    {
        startServer();
        QSet<qint64> stored;
        // Advances one second per record, so every record gets a distinct time.
        int second = 0;
        auto storeMore = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const qint64 logid = storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(second++));
                QVERIFY(logid > 0);
                stored.insert(logid);
            }
        };
        storeMore(1500);
        QList<qint64> received;
        qint64 after = 0;
        // Pages 0 to 19 each store 40 more records, giving 1500 + 20 × 40 = 2300 in all. From page
        // 20 on nothing more is stored, and the loop ends at the first empty page. At 137 per
        // page, 20 pages could take 2740 records, so the reader catches up with the writer while
        // records are still arriving.
        for (int page = 0;; ++page) {
            const HttpAnswer answer = m_client->get(QStringLiteral("/api/v1/records?after=%1&limit=137").arg(after), m_read);
            QCOMPARE(answer.status, 200);
            const QJsonArray records = answer.json().value(QStringLiteral("records")).toArray();
            for (const QJsonValue &r : records)
                received << r.toObject().value(QStringLiteral("logid")).toInteger();
            const qint64 next = answer.json().value(QStringLiteral("next")).toInteger();
            // The cursor must never move backwards, even on an empty page.
            QVERIFY(next >= after);
            after = next;
            if (page < 20)
                storeMore(40);
            else if (records.isEmpty())
                break;
        }
        QCOMPARE(received.size(), stored.size());
        // Strictly increasing ids rule out duplicates. Together with equal sizes and equal sets,
        // this proves each stored record came exactly once.
        for (int i = 1; i < received.size(); ++i)
            QVERIFY(received[i - 1] < received[i]);
        QCOMPARE(QSet<qint64>(received.begin(), received.end()), stored);
    }

    // PostgreSQL numbers records when they are inserted, not when they are
    // committed: a record of a write still open must not be passed over by a
    // page that already shows a later one.
    void openWriteHoldsLaterRecordsBack()
    {
        if (m_db->engine() != SqlEngine::Postgres)
            QSKIP("SQLite has one writer at a time: a later record cannot commit before an earlier one");
        startServer();
        // The writer's connection opens a transaction, so the early record stays uncommitted until
        // the commit below.
        QSqlDatabase slow = m_writer->database();
        QVERIFY(slow.transaction());
        const qint64 early = storeRecord(*m_writer, QStringLiteral("1001"), Start);
        QVERIFY(early > 0);
        QString error;
        // A third connection stores the late record outside that transaction.
        TDM other;
        QVERIFY2(other.open(m_db->connection(), &error), qPrintable(error));
        const qint64 late = storeRecord(other, QStringLiteral("1001"), Start.addSecs(60));
        // The late record got the larger Logid although it became visible first.
        QVERIFY(late > early);
        HttpAnswer answer = m_client->get(QStringLiteral("/api/v1/records?after=0"), m_read);
        QCOMPARE(answer.status, 200);
        // The server must show nothing yet. Handing out the late record now would move the cursor
        // past the early one.
        QVERIFY2(answer.json().value(QStringLiteral("records")).toArray().isEmpty(), answer.body.constData());
        const qint64 next = answer.json().value(QStringLiteral("next")).toInteger();
        // The returned cursor stays below the early record, so the next page starts before it.
        QVERIFY(next < early);
        QVERIFY(slow.commit());
        answer = m_client->get(QStringLiteral("/api/v1/records?after=%1").arg(next), m_read);
        const QJsonArray records = answer.json().value(QStringLiteral("records")).toArray();
        // Once the early record commits, both come in Logid order.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].toObject().value(QStringLiteral("logid")).toInteger(), early);
        QCOMPARE(records[1].toObject().value(QStringLiteral("logid")).toInteger(), late);
    }

    void recordFilters()
    {
        startServer();
        // Three records: 1001 on 03-02 at terminal 1, 1001 on 03-03 at terminal 2, and 1002, who
        // is not in Userinfo, on 03-03 five seconds later.
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start, "I", "1"));
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start.addDays(1), "O", "2"));
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1002"), Start.addDays(1).addSecs(5), "I", "2"));
        const struct {
            const char *query;
            QStringList expected;  // person@time
        } cases[] = {
            {"", {"1001@2026-03-02T08:00:00", "1001@2026-03-03T08:00:00", "1002@2026-03-03T08:00:05"}},
            {"&person=1002", {"1002@2026-03-03T08:00:05"}},
            {"&terminal=1", {"1001@2026-03-02T08:00:00"}},
            {"&from=2026-03-03", {"1001@2026-03-03T08:00:00", "1002@2026-03-03T08:00:05"}},
            {"&to=2026-03-03T08:00:01", {"1001@2026-03-02T08:00:00", "1001@2026-03-03T08:00:00"}},
            {"&to=2026-03-02", {"1001@2026-03-02T08:00:00"}},
            {"&from=2026-03-03&to=2026-03-03", {"1001@2026-03-03T08:00:00", "1002@2026-03-03T08:00:05"}},
        };
        for (const auto &c : cases) {
            // after=0 is always present, so each case appends its filters with a leading &.
            const HttpAnswer answer = m_client->get(QStringLiteral("/api/v1/records?after=0") + QLatin1String(c.query), m_read);
            QCOMPARE(answer.status, 200);
            QStringList got;
            for (const QJsonValue &v : answer.json().value(QStringLiteral("records")).toArray())
                got << v.toObject().value(QStringLiteral("person")).toString() + QLatin1Char('@')
                           + v.toObject().value(QStringLiteral("time")).toString();
            QCOMPARE(got, c.expected);
        }
        // The first record overall is from person 1001, so its name and department come from the
        // Userinfo and Dept rows made in init().
        const QJsonObject first =
            m_client->get(QStringLiteral("/api/v1/records?limit=1"), m_read).json().value(QStringLiteral("records")).toArray()[0].toObject();
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("张三"));
        QCOMPARE(first.value(QStringLiteral("department")).toString(), QStringLiteral("生产部"));
        // terminal and logid are JSON numbers, not strings.
        QVERIFY(first.value(QStringLiteral("terminal")).isDouble());
        QVERIFY(first.value(QStringLiteral("logid")).isDouble());
    }

    void personsDepartmentsAndSummary()
    {
        ApiServerOptions options;
        options.deviceFamily = 2;  // terminals that keep card numbers
        startServer(options);
        // A new person, then a change of it; the password never leaves.
        HttpAnswer answer = m_client->send("PUT", QStringLiteral("/api/v1/persons/2001"), m_write,
                                           QByteArray(R"({"name":"李四","card":"12345","dept":)")
                                               + QByteArray::number(m_production) + "}");
        // Creating an unknown person answers 201, and changing it afterwards answers 200.
        QVERIFY2(answer.status == 201, answer.body.constData());
        // A change sending only duty keeps name, card and dept, as the reads below check.
        answer = m_client->send("PUT", QStringLiteral("/api/v1/persons/2001"), m_write, R"({"duty":"焊工"})");
        QCOMPARE(answer.status, 200);
        QJsonObject p = m_client->get(QStringLiteral("/api/v1/persons/2001"), m_read).json();
        QCOMPARE(p.value(QStringLiteral("name")).toString(), QStringLiteral("李四"));
        QCOMPARE(p.value(QStringLiteral("card")).toString(), QStringLiteral("12345"));
        QCOMPARE(p.value(QStringLiteral("duty")).toString(), QStringLiteral("焊工"));
        QCOMPARE(p.value(QStringLiteral("dept")).toInt(), m_production);
        QVERIFY(!p.contains(QStringLiteral("password")));
        // The card belongs to 2001 now.
        answer = m_client->send("PUT", QStringLiteral("/api/v1/persons/1001"), m_write, R"({"card":"12345"})");
        // Giving 1001 a card already held by 2001 is a 409 that names "card".
        QCOMPARE(answer.status, 409);
        QCOMPARE(answer.json().value(QStringLiteral("field")).toString(), QStringLiteral("card"));
        QCOMPARE(m_client->get(QStringLiteral("/api/v1/persons/3001"), m_read).status, 404);
        const QJsonArray persons = m_client->get(QStringLiteral("/api/v1/persons"), m_read).json().value(QStringLiteral("persons")).toArray();
        // Counts 1001 from init() plus 2001 created above.
        QCOMPARE(persons.size(), 2);

        const QJsonArray depts = m_client->get(QStringLiteral("/api/v1/departments"), m_read).json().value(QStringLiteral("departments")).toArray();
        bool found = false;
        for (const QJsonValue &d : depts)
            found = found || (d.toObject().value(QStringLiteral("id")).toInt() == m_production
                              && d.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("生产部"));
        QVERIFY2(found, QJsonDocument(depts).toJson().constData());

        // The same rows as report daily computes.
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(3600), "I"));
        // 1001 is in at 09:00 and out at 18:00 on 03-02, which gives the 9 × 3600 = 32400 present
        // seconds checked below.
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(10 * 3600), "O"));
        DailySummary expected;
        QString error;
        // Computes the expected rows directly from the database over 03-02 to 03-03. The API's
        // rows are then compared with these.
        QVERIFY2(ComputeDailySummary(*m_dm, AttendanceRules{}, {QDate(2026, 3, 2), QDate(2026, 3, 3), std::nullopt, true},
                                     &expected, &error),
                 qPrintable(error));
        const QJsonArray rows = m_client->get(QStringLiteral("/api/v1/summary/daily?from=2026-03-02&to=2026-03-03"), m_read)
                                    .json()
                                    .value(QStringLiteral("rows"))
                                    .toArray();
        QCOMPARE(rows.size(), static_cast<int>(expected.rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].toObject(), DailySummaryJson(expected.rows[size_t(i)]));
        // A fixed value is also checked, so a fault shared by both computations cannot pass
        // unnoticed.
        bool worked = false;
        for (const QJsonValue &r : rows)
            worked = worked || (r.toObject().value(QStringLiteral("person")).toString() == QStringLiteral("1001")
                                && r.toObject().value(QStringLiteral("presentSeconds")).toInteger() == 9 * 3600
                                && r.toObject().value(QStringLiteral("firstIn")).toString() == QStringLiteral("2026-03-02T09:00:00"));
        QVERIFY(worked);
    }

    // Every resource the server answers is in the contract, and what it
    // answers has the contract's shape.
    void answersMatchTheContract()
    {
        startServer();
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start));
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(9 * 3600), "O"));
        QVERIFY(storeRecord(*m_writer, QStringLiteral("4242"), Start));  // nobody the station knows
        const HttpAnswer contractAnswer = m_client->get(QStringLiteral("/api/v1/openapi.json"), QString());
        QCOMPARE(contractAnswer.status, 200);
        const QJsonObject contract = contractAnswer.json();
        // The contract declares OpenAPI 3.0.3.
        QCOMPARE(contract.value(QStringLiteral("openapi")).toString(), QStringLiteral("3.0.3"));
        const QJsonObject paths = contract.value(QStringLiteral("paths")).toObject();
        const struct {
            const char *path;
            const char *request;
        } endpoints[] = {
            {"/records", "/api/v1/records?after=0"},
            {"/persons", "/api/v1/persons"},
            {"/persons/{id}", "/api/v1/persons/1001"},
            {"/departments", "/api/v1/departments"},
            {"/terminals", "/api/v1/terminals"},
            {"/summary/daily", "/api/v1/summary/daily?from=2026-03-02&to=2026-03-03"},
        };
        for (const auto &e : endpoints) {
            // Walks get, responses, 200, content, application/json, schema. A missing step yields
            // an empty object, which the next check reports with the path.
            const QJsonObject schema = paths.value(QLatin1String(e.path)).toObject().value(QStringLiteral("get")).toObject()
                                           .value(QStringLiteral("responses")).toObject().value(QStringLiteral("200")).toObject()
                                           .value(QStringLiteral("content")).toObject().value(QStringLiteral("application/json"))
                                           .toObject().value(QStringLiteral("schema")).toObject();
            QVERIFY2(!schema.isEmpty(), e.path);
            const HttpAnswer answer = m_client->get(QLatin1String(e.request), m_read);
            QCOMPARE(answer.status, 200);
            // An empty string means the answer fits the schema; otherwise the text describes the
            // mismatch and is printed with the body.
            const QString broken = contractViolation(contract, schema, QJsonDocument::fromJson(answer.body).object(), QLatin1String(e.path));
            QVERIFY2(broken.isEmpty(), qPrintable(broken + QLatin1Char(' ') + QString::fromUtf8(answer.body)));
        }
        // These paths must appear in the contract, but they are not called here.
        for (const char *path : {"/events", "/openapi.json", "/records/download", "/persons/{id}/upload", "/jobs/{id}"})
            QVERIFY2(paths.contains(QLatin1String(path)), path);
        QVERIFY(paths.value(QStringLiteral("/persons/{id}")).toObject().contains(QStringLiteral("put")));
        // A refusal must fit the contract's Error schema too.
        const HttpAnswer refused = m_client->get(QStringLiteral("/api/v1/records?limit=0"), m_read);
        const QString broken = contractViolation(contract, contract.value(QStringLiteral("components")).toObject().value(QStringLiteral("schemas"))
                                                       .toObject().value(QStringLiteral("Error")).toObject(),
                                         refused.json(), QStringLiteral("error"));
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }

    void terminalsWithTheirState()
    {
        TerminalList list;
        TerminalRow reached;
        reached.clientNumber = QStringLiteral("1");
        reached.clientName = QStringLiteral("Gate");
        reached.clientId = QStringLiteral("1");
        reached.linkMode = QStringLiteral("1");
        reached.address = QStringLiteral("192.168.1.20");
        reached.connected = QStringLiteral("1");
        reached.icon = TerminalRow::Reachable;
        reached.lastConnection = QStringLiteral("2026-03-02 07:59:30");
        // A copy of the reachable row that differs only in number, connected flag, icon and a
        // cleared last connection.
        TerminalRow silent = reached;
        silent.clientNumber = QStringLiteral("2");
        silent.connected = QStringLiteral("0");
        silent.icon = TerminalRow::Unreachable;
        silent.lastConnection.clear();
        list.appendRow(reached);
        list.appendRow(silent);
        ApiServerOptions options;
        options.terminals = &list;
        startServer(options);
        const QJsonArray terminals =
            m_client->get(QStringLiteral("/api/v1/terminals"), m_read).json().value(QStringLiteral("terminals")).toArray();
        QCOMPARE(terminals.size(), 2);
        const QJsonObject first = terminals[0].toObject();
        // Text fields become typed JSON: "1" becomes the number 1 and "1" for connected becomes
        // true.
        QCOMPARE(first.value(QStringLiteral("number")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("reachable")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("connected")).toBool(), true);
        // The stored "2026-03-02 07:59:30" comes back with a T between date and time.
        QCOMPARE(first.value(QStringLiteral("lastConnection")).toString(), QStringLiteral("2026-03-02T07:59:30"));
        const QJsonObject second = terminals[1].toObject();
        QCOMPARE(second.value(QStringLiteral("reachable")).toBool(), false);
        // A cleared last connection comes back as JSON null, not an empty string.
        QVERIFY(second.value(QStringLiteral("lastConnection")).isNull());
    }

    void eventStreamDeliversNewRecords()
    {
        ApiServerOptions options;
        // The server polls for new records every 20 ms.
        options.eventPollMs = 20;
        startServer(options);
        QVERIFY(storeRecord(*m_writer, QStringLiteral("1001"), Start));  // before: not an event
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/events").arg(m_client->port())));
        request.setRawHeader("Authorization", "Bearer " + m_read.toLatin1());
        // The stream stays open, so data arrives piece by piece through readyRead until the reply
        // is aborted.
        QNetworkReply *reply = m_client->manager().get(request);
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
        // Waits until the server counts the subscriber, so the two records below are stored only
        // after the stream is live.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->eventClients() == 1, 30000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const qint64 first = storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(1));
        const qint64 second = storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(2));
        // Each event carries its Logid in an "id:" line.
        QTRY_VERIFY_WITH_TIMEOUT(received.contains("id: " + QByteArray::number(second) + "\n"), 30000);
        QVERIFY(received.contains("id: " + QByteArray::number(first) + "\n"));
        QVERIFY(received.indexOf("id: " + QByteArray::number(first)) < received.indexOf("id: " + QByteArray::number(second)));
        // Exactly two record events arrive: the record stored before subscribing is not sent.
        QCOMPARE(received.count("event: record"), 2);
        // abort closes the stream so the server drops the subscriber. deleteLater frees the reply
        // once control returns to the event loop.
        reply->abort();
        reply->deleteLater();
    }
};

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestApiServer)
#include "test_api_server.moc"
