/*
 * Serves the HTTP API under /api/v1/ through Qt HTTP Server on a TCP server whose sockets cap the
 * bytes of each request. A request goes from handleRequest to route, which checks the path prefix,
 * the bearer token, the token's rate bucket, then the resource, method and write scope, and calls
 * one handler that returns a Reply; handleRequest then writes it with Content-Type and
 * Content-Length. Terminal work is handed to ApiJobs and answered with 202 and the job's address.
 * GET /events instead keeps the socket as a server-sent event stream that pollEvents feeds from
 * the record table on a timer, started by the first stream and stopped when none is left.
 */
#include "api/api_server.h"

#include "api/api_json.h"
#include "api/record_feed.h"
#include "attendance_summary/daily_summary.h"
#include "personnel/departments.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_query.h"
#include "personnel/person_record.h"
#include "store/db/tdm.h"
#include "store/terminal_list.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace velora {

namespace {

// A connection that counts what a request brings before Qt HTTP Server keeps
// it: past the limit the rest is dropped unread and the client is told 413, so
// a huge head or body costs no more memory than the limit.
class BoundedSocket : public QTcpSocket {
public:
    // The limit counts the bytes of one request; requestDone sets the count back to 0 between
    // requests on a kept connection.
    BoundedSocket(qint64 limit, QObject *parent) : QTcpSocket(parent), m_limit(limit)
    {
        // Connected before the server connects its own reader, so this runs first.
        connect(this, &QTcpSocket::readyRead, this, [this] { counted(); });
    }
    // Called once a request has been handed on, so each request on a kept-alive connection gets
    // the whole limit. A refusal is not undone here: m_refused stays set for the socket's life.
    void requestDone() { m_received = 0; }

private:
    // Adds the bytes waiting at each readyRead to the count of the current request.
    void counted()
    {
        // After the refusal everything that arrives is read and dropped here, so the server's
        // reader finds nothing more to parse.
        if (m_refused) {
            readAll();
            return;
        }
        m_received += bytesAvailable();
        // A request of exactly the limit passes; one byte more is refused.
        if (m_received <= m_limit)
            return;
        m_refused = true;
        readAll();
        const QByteArray body = R"({"error":"the request is larger than the station accepts","field":"body"})";
        // A complete 413 answer written straight to the socket, past the server's responder, with
        // Connection: close so the client expects the end.
        write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
              "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closing while the client still sends would reset the connection and
        // take the answer with it: the rest is read and dropped for a moment.
        QTimer::singleShot(2000, this, [this] { disconnectFromHost(); });
    }

    qint64 m_limit;
    // Bytes of the current request seen so far.
    qint64 m_received = 0;
    // Once set, stays set until the socket goes.
    bool m_refused = false;
};

// Hands every accepted connection a BoundedSocket, so the byte limit holds for each client.
class BoundedTcpServer : public QTcpServer {
public:
    BoundedTcpServer(qint64 limit, QObject *parent) : QTcpServer(parent), m_limit(limit) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new BoundedSocket(m_limit, this);
        // The socket is parented to the server and deleted at once when the descriptor cannot be
        // taken.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Queues the socket for nextPendingConnection, as QTcpServer's own incomingConnection
        // would.
        addPendingConnection(socket);
    }

private:
    qint64 m_limit;
};

// The first header whose name matches regardless of case; an absent header and an empty one both
// give an empty array.
QByteArray headerValue(const QHttpServerRequest &request, const char *name)
{
    for (const auto &header : request.headers())
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

// 4 << 20 is 4194304 bytes, 4 MiB of unsent data per event stream.
constexpr qint64 MaxUnsentEventBytes = 4 << 20;

// 1 to 20 ASCII digits, nothing more; the same test serves for person numbers, terminal numbers
// and job ids, and says nothing about leading zeros or range.
bool isPersonNumberText(const QString &id)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    return digits.match(id).hasMatch();
}

} // namespace

QByteArray ApiContract()
{
    // Read from the compiled-in resources; an empty array when the resource cannot be opened.
    QFile file(QStringLiteral(":/velora/api/openapi.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ApiServer::Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    // Only an array or an object is written; any other JSON value comes out as {} because toObject
    // gives an empty object for it.
    static Reply json(const QJsonValue &value, int status = 200)
    {
        Reply r;
        r.status = status;
        r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        return r;
    }
    // The body is {"error":message}, with "field" added only when a field is named.
    static Reply error(int status, const QString &message, const QString &field = {})
    {
        QJsonObject o{{QStringLiteral("error"), message}};
        if (!field.isEmpty())
            o.insert(QStringLiteral("field"), field);
        return json(o, status);
    }
};

// The clock is dereferenced here when terminal work is given and on every rate check and event
// poll, so options.clock has to point to a clock. ApiJobs exists only when terminal work is given;
// without it job routes answer 503 or 404.
ApiServer::ApiServer(const TDM &dm, ApiServerOptions options, QObject *parent)
    : QAbstractHttpServer(parent), m_dm(dm), m_options(std::move(options)), m_tokens(dm), m_eventTimer(new QTimer(this))
{
    if (m_options.openApiJson.isEmpty())
        m_options.openApiJson = ApiContract();
    // Set up but not started: openStream starts it with the first stream.
    m_eventTimer->setInterval(m_options.eventPollMs);
    connect(m_eventTimer, &QTimer::timeout, this, &ApiServer::pollEvents);
    if (m_options.terminalWork)
        m_jobs = std::make_unique<ApiJobs>(*m_options.terminalWork, *m_options.clock);
}

ApiServer::~ApiServer() = default;

// Returns the port actually bound, which matters when port 0 lets the system choose, or 0 with
// *error set when error is given.
quint16 ApiServer::start(const QHostAddress &address, quint16 port, QString *error)
{
    QString prepareError;
    // Tokens are prepared before listening, so a failure here leaves no port open.
    if (!m_tokens.prepare(&prepareError)) {
        if (error)
            *error = prepareError;
        return 0;
    }
    auto *server = new BoundedTcpServer(m_options.maxRequestBytes, this);
    if (!server->listen(address, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        return 0;
    }
    // Hands the listening server to the HTTP server, which takes its connections from then on.
    bind(server);
    return server->serverPort();
}

// A token bucket per token id: it starts full at rateBurst, refills ratePerSecond per second of
// monotonic time up to rateBurst, and each request takes 1. With burst 10 and rate 5, ten quick
// requests empty it; 300 ms later the level is 1.5, so one more passes and leaves 0.5.
bool ApiServer::takeFromBucket(int tokenId)
{
    const qint64 now = m_options.clock->monotonicMs();
    auto it = m_buckets.find(tokenId);
    if (it == m_buckets.end())
        it = m_buckets.insert(tokenId, Bucket{m_options.rateBurst, now});
    // The refill is computed and atMs moved on even when the request is then refused, so no time
    // is counted twice or lost.
    it->level = std::min(m_options.rateBurst, it->level + (now - it->atMs) * m_options.ratePerSecond / 1000.0);
    it->atMs = now;
    // A level below 1 is left as it is and keeps filling; nothing is taken for a refused request.
    if (it->level < 1)
        return false;
    it->level -= 1;
    return true;
}

void ApiServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    handleRequest(request, socket);
}

// The byte count is reset first so the next request on the connection starts from 0. A stream's
// answer was already written by openStream, so only other replies are written here; true is
// returned in every case.
bool ApiServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Any socket that is no BoundedSocket gets no reset.
    if (auto *bounded = dynamic_cast<BoundedSocket *>(socket))
        bounded->requestDone();
    bool streaming = false;
    const Reply reply = route(request, socket, &streaming);
    if (streaming)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto &header : reply.headers)
        responder.writeHeader(header.first, header.second);
    responder.writeBody(reply.body);
    return true;
}

// Checks run in this order: prefix, the contract (needs no token), Authorization, token, rate
// bucket, then resource and method. A request with a known token costs from its bucket even when
// it then gets 404 or 405; a refused token never touches a bucket.
ApiServer::Reply ApiServer::route(const QHttpServerRequest &request, QTcpSocket *socket, bool *streaming)
{
    // The path stays percent-encoded, so an encoded slash does not split: /api/v1/persons/12%2F3
    // gives the parts persons and 12%2F3, which then fails the digit test.
    const QString path = request.url().path(QUrl::FullyEncoded);
    const auto method = request.method();
    static const QString prefix = QStringLiteral("/api/v1/");
    if (!path.startsWith(prefix))
        return Reply::error(404, QStringLiteral("no such resource; the API lies under /api/v1/"));
    // "/api/v1/persons/42/upload" gives ["persons","42","upload"]; a trailing slash adds an empty
    // last part, so "/api/v1/records/" matches nothing and is 404.
    const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
    // The contract describes the API, not the station's data: anyone may read it.
    if (parts == QStringList{QStringLiteral("openapi.json")}) {
        if (method != QHttpServerRequest::Method::Get)
            return Reply::error(405, QStringLiteral("openapi.json is read with GET"));
        Reply r;
        r.body = m_options.openApiJson;
        return r;
    }
    const QByteArray authorization = headerValue(request, "Authorization");
    // The scheme is matched with its case and one space; what follows the 7 bytes, trimmed, is the
    // token.
    if (!authorization.startsWith("Bearer ")) {
        Reply r = Reply::error(401, QStringLiteral("send a token: Authorization: Bearer TOKEN (velora-cli api token create makes one)"));
        r.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        return r;
    }
    const std::optional<ApiTokenRow> token = m_tokens.check(QString::fromLatin1(authorization.mid(7).trimmed()));
    if (!token) {
        Reply r = Reply::error(401, QStringLiteral("the token is unknown or revoked; velora-cli api token list shows the live ones"));
        r.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer error=\"invalid_token\"")));
        return r;
    }
    if (!takeFromBucket(token->id)) {
        Reply r = Reply::error(429, QStringLiteral("too many requests for this token; wait a second and ask again"));
        r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
        return r;
    }
    const bool get = method == QHttpServerRequest::Method::Get;
    const bool put = method == QHttpServerRequest::Method::Put;
    const bool post = method == QHttpServerRequest::Method::Post;
    // Empty for a write token, otherwise the 403 to send; each route checks its method first, so a
    // wrong method gets 405 before a read token gets 403.
    const auto mayWrite = [&]() {
        return token->scope == TokenScope::Write
                   ? std::optional<Reply>()
                   : std::optional<Reply>(Reply::error(
                         403, QStringLiteral("this token may only read; changes need a token made with --scope write")));
    };
    // Work on terminals: queued, answered at once with the job to follow.
    if (parts == QStringList{QStringLiteral("records"), QStringLiteral("download")}) {
        if (!post)
            return Reply::error(405, QStringLiteral("this resource takes POST"));
        if (auto refused = mayWrite())
            return *refused;
        return queueJob(JobKind::Download, {}, request);
    }
    // Order of refusals: 405 for another method, 403 for a read token, then 400 for a malformed
    // person number.
    if (parts.size() == 3 && parts[0] == QLatin1String("persons") && parts[2] == QLatin1String("upload")) {
        if (!post)
            return Reply::error(405, QStringLiteral("this resource takes POST"));
        if (auto refused = mayWrite())
            return *refused;
        if (!isPersonNumberText(parts[1]))
            return Reply::error(400, QStringLiteral("a person number is 1 to 20 digits"), QStringLiteral("id"));
        return queueJob(JobKind::Upload, parts[1], request);
    }
    // Any valid token, read or write, may look at any job.
    if (parts.size() == 2 && parts[0] == QLatin1String("jobs")) {
        if (!get)
            return Reply::error(405, QStringLiteral("this resource takes GET"));
        return job(parts[1]);
    }
    // A read resource: the method is checked before anything is read.
    auto readOnly = [&](auto answer) {
        return get ? answer() : Reply::error(405, QStringLiteral("this resource takes GET"));
    };
    if (parts == QStringList{QStringLiteral("records")})
        return readOnly([&] { return records(request); });
    if (parts == QStringList{QStringLiteral("persons")})
        return readOnly([&] { return persons(request); });
    // The number is checked before the method, so a malformed number is 400 whatever the method.
    if (parts.size() == 2 && parts[0] == QLatin1String("persons")) {
        if (!isPersonNumberText(parts[1]))
            return Reply::error(400, QStringLiteral("a person number is 1 to 20 digits"), QStringLiteral("id"));
        if (get)
            return person(parts[1]);
        if (!put)
            return Reply::error(405, QStringLiteral("this resource takes GET or PUT"));
        if (auto refused = mayWrite())
            return *refused;
        return putPerson(parts[1], request);
    }
    if (parts == QStringList{QStringLiteral("departments")})
        return readOnly([&] { return departments(request); });
    if (parts == QStringList{QStringLiteral("terminals")})
        return readOnly([&] { return terminals(request); });
    if (parts == QStringList{QStringLiteral("summary"), QStringLiteral("daily")})
        return readOnly([&] { return dailySummary(request); });
    if (parts == QStringList{QStringLiteral("events")}) {
        if (!get)
            return Reply::error(405, QStringLiteral("this resource takes GET"));
        Reply refusal;
        // On success the answer is already on the socket; the streaming flag makes handleRequest
        // write nothing more, and the empty reply is never sent.
        if (openStream(request, socket, &refusal)) {
            *streaming = true;
            return {};
        }
        return refusal;
    }
    return Reply::error(404, QStringLiteral("no such resource; /api/v1/openapi.json lists them"));
}

namespace {

// The query's parameters, each at most once and each one the resource takes;
// otherwise the 400 that names the one at fault.
std::optional<QString> checkParameters(const QUrlQuery &query, const QStringList &known, QString *field)
{
    // *field is set before each check so an error names that parameter; with an empty known list
    // every parameter is refused.
    QStringList seen;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        *field = item.first;
        if (!known.contains(item.first))
            return QStringLiteral("unknown parameter %1; this resource takes %2").arg(item.first, known.join(QStringLiteral(", ")));
        if (seen.contains(item.first))
            return QStringLiteral("%1 is given twice").arg(item.first);
        seen << item.first;
    }
    return std::nullopt;
}

// A date ("2026-03-02", the start of that day) or a date-time ("2026-03-02T08:00:00").
std::optional<QDateTime> parseTime(const QString &text)
{
    // A bare date must be exactly 10 characters, e.g. "2026-03-02", and stands for midnight that
    // day.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    // Only a zone-free date-time is taken: a text ending in Z or with an offset parses to another
    // time spec and is refused.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        return t;
    return std::nullopt;
}

} // namespace

// Every parameter is optional; each given one is parsed and checked before the page is read, and a
// failed read is 503.
ApiServer::Reply ApiServer::records(const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    QString field;
    if (auto why = checkParameters(query, {QStringLiteral("after"), QStringLiteral("limit"), QStringLiteral("from"),
                                          QStringLiteral("to"), QStringLiteral("person"), QStringLiteral("terminal")},
                                   &field))
        return Reply::error(400, *why, field);
    FeedRequest feed;
    bool ok = true;
    // Absent after or limit leave FeedRequest's defaults in place.
    if (query.hasQueryItem(QStringLiteral("after"))) {
        feed.after = query.queryItemValue(QStringLiteral("after")).toLongLong(&ok);
        if (!ok || feed.after < 0)
            return Reply::error(400, QStringLiteral("after is the next of the last page, a number 0 or more"), QStringLiteral("after"));
    }
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        feed.limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || feed.limit < 1 || feed.limit > m_options.maxPageSize)
            return Reply::error(400, QStringLiteral("limit is a number from 1 to %1").arg(m_options.maxPageSize), QStringLiteral("limit"));
    }
    for (const char *name : {"from", "to"}) {
        const QString key = QLatin1String(name);
        if (!query.hasQueryItem(key))
            continue;
        const QString text = query.queryItemValue(key, QUrl::FullyDecoded);
        std::optional<QDateTime> t = parseTime(text);
        if (!t)
            return Reply::error(400, QStringLiteral("%1 is a date 2026-03-02 or a time 2026-03-02T08:00:00").arg(key), key);
        // A day as the last one takes the whole day, as records query --to does.
        if (key == QLatin1String("to") && text.size() == 10)
            t = t->addDays(1);
        (key == QLatin1String("from") ? feed.from : feed.to) = t;
    }
    // An absent parameter and an empty value both give an empty text, which means no filter.
    feed.userid = query.queryItemValue(QStringLiteral("person"), QUrl::FullyDecoded);
    if (!feed.userid.isEmpty() && !isPersonNumberText(feed.userid))
        return Reply::error(400, QStringLiteral("person is a person number, 1 to 20 digits"), QStringLiteral("person"));
    feed.sensorid = query.queryItemValue(QStringLiteral("terminal"), QUrl::FullyDecoded);
    if (!feed.sensorid.isEmpty() && !isPersonNumberText(feed.sensorid))
        return Reply::error(400, QStringLiteral("terminal is a terminal number"), QStringLiteral("terminal"));
    FeedPage page;
    QString error;
    if (!ReadRecordPage(m_dm, feed, &page, &error))
        return Reply::error(503, error);
    Reply r;
    r.body = RecordPageJson(page.records, page.next);
    return r;
}

// An empty dept value is taken as no filter, the same as leaving dept out.
ApiServer::Reply ApiServer::persons(const QHttpServerRequest &request)
{
    QString field;
    if (auto why = checkParameters(request.query(), {QStringLiteral("dept")}, &field))
        return Reply::error(400, *why, field);
    PersonFilter filter = PersonFilter::everyone();
    const QString dept = request.query().queryItemValue(QStringLiteral("dept"));
    if (!dept.isEmpty()) {
        bool ok = false;
        // Any whole number passes here, negatives included; whether such a department exists is
        // not checked.
        const int id = dept.toInt(&ok);
        if (!ok)
            return Reply::error(400, QStringLiteral("dept is a department id (GET /api/v1/departments)"), QStringLiteral("dept"));
        filter = PersonFilter::departments({id});
    }
    std::vector<PersonRow> rows;
    QString error;
    if (!LoadPersons(m_dm, filter, &rows, &error))
        return Reply::error(503, error);
    QJsonArray items;
    for (const PersonRow &p : rows)
        items.append(PersonJson(p));
    return Reply::json(QJsonObject{{QStringLiteral("persons"), items}});
}

ApiServer::Reply ApiServer::person(const QString &id)
{
    std::vector<PersonRow> rows;
    QString error;
    // The number is bound as a query parameter; only the first row found is answered.
    if (!LoadPersons(m_dm, PersonFilter{QStringLiteral(" Where Userid=?"), {id}}, &rows, &error))
        return Reply::error(503, error);
    if (rows.empty())
        return Reply::error(404, QStringLiteral("no person %1 is stored").arg(id), QStringLiteral("id"));
    return Reply::json(PersonJson(rows.front()));
}

// The number is checked against the digit limit of the station's device family, then the body; a
// stored person is loaded and only the keys the body holds are changed, so left-out keys keep
// their stored values, or PersonRecord's defaults for a new person. The answer is the person read
// back.
ApiServer::Reply ApiServer::putPerson(const QString &id, const QHttpServerRequest &request)
{
    switch (CheckPersonNumber(id, PersonNumberLimit(m_options.deviceFamily))) {
    case NumberCheck::Ok:
        break;
    case NumberCheck::LeadingZero:
        return Reply::error(400, QStringLiteral("a person number does not begin with 0"), QStringLiteral("id"));
    default:
        // Every check result other than Ok and LeadingZero is reported as the digit limit.
        return Reply::error(400, QStringLiteral("a person number is at most %1 digits for this station's terminals")
                                     .arg(PersonNumberLimit(m_options.deviceFamily)),
                            QStringLiteral("id"));
    }
    QJsonObject body;
    QString field;
    if (auto why = ParsePersonBody(request.body(), &body, &field))
        return Reply::error(400, *why, field);
    QString error;
    std::optional<PersonRecord> existing = LoadPersonRecord(m_dm, id, &error);
    // No record with no error means the person is not stored and is added; no record with an error
    // is a failed read.
    if (!existing && !error.isEmpty())
        return Reply::error(503, error);
    const bool adding = !existing;
    PersonRecord p = existing.value_or(PersonRecord{});
    p.userid = id;
    if (body.contains(QStringLiteral("card"))) {
        const QString card = body.value(QStringLiteral("card")).toString();
        // An empty card clears it on any station; a non-empty one is refused where the terminals
        // keep no cards, and is 409 when another person holds it.
        if (!card.isEmpty() && !EditorLayoutOf(m_options.deviceFamily).cardEnabled)
            return Reply::error(400, QStringLiteral("the terminals of this station keep no card numbers"), QStringLiteral("card"));
        if (!card.isEmpty() && CardNumberTaken(m_dm, id, card))
            return Reply::error(409, QStringLiteral("card %1 belongs to another person").arg(card), QStringLiteral("card"));
        p.cardnum = card;
    }
    if (body.contains(QStringLiteral("dept"))) {
        const int deptId = body.value(QStringLiteral("dept")).toInt();
        DeptTree tree;
        // The department tree is read only when the body names a department.
        if (!BuildDeptTree(m_dm, m_options.topDepartmentName, &tree, &error))
            return Reply::error(503, error);
        if (tree.indexOf(deptId) < 0)
            return Reply::error(400, QStringLiteral("no department %1; GET /api/v1/departments lists them").arg(deptId),
                                QStringLiteral("dept"));
        p.deptid = deptId;
    }
    // Keys and members paired through pointers to members; the keys are the text keys
    // ParsePersonBody lets through, and each key present overwrites its member.
    const struct {
        const char *key;
        QString PersonRecord::*member;
    } texts[] = {{"name", &PersonRecord::name},           {"sex", &PersonRecord::sex},
                 {"duty", &PersonRecord::duty},           {"telephone", &PersonRecord::telephone},
                 {"mobile", &PersonRecord::mobile},       {"address", &PersonRecord::address}};
    for (const auto &t : texts)
        if (body.contains(QLatin1String(t.key)))
            p.*t.member = body.value(QLatin1String(t.key)).toString();
    const SaveResult saved = adding ? AddPerson(m_dm, p, {}, &error) : UpdatePerson(m_dm, p, &error);
    // Another request added the same number between the load above and this save.
    if (saved == SaveResult::NumberTaken)
        return Reply::error(409, QStringLiteral("person %1 was added meanwhile; send the change again").arg(id), QStringLiteral("id"));
    if (saved != SaveResult::Saved)
        return Reply::error(503, error);
    // Read back from the database so the answer shows what was stored; a failed read-back passes
    // on its own status, and then no 201 is given.
    Reply r = person(id);
    if (adding && r.status == 200)
        r.status = 201;
    return r;
}

namespace {

QJsonValue timeOrNull(const QDateTime &t)
{
    // An invalid time is written as null.
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue();
}

QJsonObject JobJson(const ApiJob &job)
{
    QJsonArray terminals;
    for (const JobTerminal &t : job.terminals) {
        terminals.append(QJsonObject{
            {QStringLiteral("number"), t.number.toLongLong()},
            {QStringLiteral("state"), jobStateText(t.state)},
            {QStringLiteral("ok"), t.ok},
            {QStringLiteral("lines"), QJsonArray::fromStringList(t.lines)},
            {QStringLiteral("records"), t.recordsStored >= 0 ? QJsonValue(t.recordsStored) : QJsonValue()},
        });
    }
    return QJsonObject{
        {QStringLiteral("job"), job.id},
        {QStringLiteral("kind"), job.kind == JobKind::Download ? QStringLiteral("download") : QStringLiteral("upload")},
        {QStringLiteral("person"), job.person.isEmpty() ? QJsonValue() : QJsonValue(job.person)},
        {QStringLiteral("state"), jobStateText(job.state)},
        {QStringLiteral("created"), timeOrNull(job.created)},
        {QStringLiteral("started"), timeOrNull(job.started)},
        {QStringLiteral("finished"), timeOrNull(job.finished)},
        {QStringLiteral("terminals"), terminals},
        {QStringLiteral("error"), job.error.isEmpty() ? QJsonValue() : QJsonValue(job.error)},
    };
}

} // namespace

// Order of checks: parameters, whether jobs are possible, that an uploaded person is stored, the
// terminals, then submission. With terminals left out the job covers every registered terminal,
// and only then is an empty list an error.
ApiServer::Reply ApiServer::queueJob(JobKind kind, const QString &person, const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    QString field;
    if (auto why = checkParameters(query, {QStringLiteral("terminals")}, &field))
        return Reply::error(400, *why, field);
    if (!m_jobs)
        return Reply::error(503, QStringLiteral("this station works on no terminals over the API; velora-cli serve --http does"));
    QString error;
    if (kind == JobKind::Upload) {
        std::vector<PersonRow> rows;
        if (!LoadPersons(m_dm, PersonFilter{QStringLiteral(" Where Userid=?"), {person}}, &rows, &error))
            return Reply::error(503, error);
        if (rows.empty())
            return Reply::error(404, QStringLiteral("no person %1 is stored; GET /api/v1/persons lists them").arg(person),
                                QStringLiteral("id"));
    }
    static const TerminalList noTerminals;
    // Without a terminal list every number given is unknown and refused, and leaving terminals out
    // finds none.
    const TerminalList &list = m_options.terminals ? *m_options.terminals : noTerminals;
    std::vector<TerminalRow> chosen;
    const QString terminals = QStringLiteral("terminals");
    if (query.hasQueryItem(terminals)) {
        QStringList taken;
        // "1,,2" has an empty item, which fails the digit test and refuses the whole request;
        // "1,2,1" gives the terminals 1 and 2, in that order, the repeat skipped.
        for (const QString &item : query.queryItemValue(terminals, QUrl::FullyDecoded).split(QLatin1Char(','))) {
            const QString number = item.trimmed();
            if (!isPersonNumberText(number))
                return Reply::error(400, QStringLiteral("terminals lists terminal numbers, e.g. terminals=1,2"), terminals);
            const int row = list.findByNumber(number);
            if (row < 0)
                return Reply::error(400, QStringLiteral("terminal %1 is not registered; GET /api/v1/terminals lists them").arg(number),
                                    terminals);
            if (taken.contains(number))
                continue;
            taken << number;
            chosen.push_back(list.row(row));
        }
    } else {
        for (int row = 0; row < list.rowCount(); ++row)
            chosen.push_back(list.row(row));
        if (chosen.empty())
            return Reply::error(400, QStringLiteral("no terminal is registered; add one with velora-cli terminal add"), terminals);
    }
    const int id = m_jobs->submit(kind, person, chosen);
    // 0 means keptJobs jobs already wait or run; the client is told to come back after 10 seconds.
    if (id == 0) {
        Reply r = Reply::error(503, QStringLiteral("%1 jobs wait or run already; ask again when some of them ended")
                                        .arg(m_jobs->keptJobs()));
        r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("10")));
        return r;
    }
    const QString href = QStringLiteral("/api/v1/jobs/%1").arg(id);
    // 202 with the job's address in the body and in Location; the job has only been queued.
    Reply r = Reply::json(QJsonObject{{QStringLiteral("job"), id}, {QStringLiteral("state"), QStringLiteral("queued")},
                                      {QStringLiteral("href"), href}},
                          202);
    r.headers.append(qMakePair(QByteArray("Location"), href.toLatin1()));
    return r;
}

ApiServer::Reply ApiServer::job(const QString &idText)
{
    bool ok = false;
    const int id = idText.toInt(&ok);
    // toInt and the digit test together: "+5" converts but fails the digits, "007" passes both and
    // is job 7.
    if (!ok || id < 1 || !isPersonNumberText(idText))
        return Reply::error(400, QStringLiteral("a job id is a number from 1"), QStringLiteral("id"));
    // Without ApiJobs every id is 404, with a kept count of 0 in the message.
    const ApiJob *found = m_jobs ? m_jobs->find(id) : nullptr;
    if (!found)
        return Reply::error(404, QStringLiteral("no job %1: the station keeps the last %2 jobs in memory, none over a restart")
                                     .arg(id)
                                     .arg(m_jobs ? m_jobs->keptJobs() : 0),
                            QStringLiteral("id"));
    return Reply::json(JobJson(*found));
}

// Takes no parameters. Each node gives its id, its name and its parent's id, or null for the top
// node; node.parent is an index into tree.nodes, not a department id.
ApiServer::Reply ApiServer::departments(const QHttpServerRequest &request)
{
    QString field;
    if (auto why = checkParameters(request.query(), {}, &field))
        return Reply::error(400, *why, field);
    DeptTree tree;
    QString error;
    if (!BuildDeptTree(m_dm, m_options.topDepartmentName, &tree, &error))
        return Reply::error(503, error);
    QJsonArray items;
    for (const DeptNode &node : tree.nodes) {
        QJsonObject o{{QStringLiteral("id"), node.deptId}, {QStringLiteral("name"), node.name}};
        o.insert(QStringLiteral("parent"), node.parent >= 0 ? QJsonValue(tree.nodes[node.parent].deptId) : QJsonValue());
        items.append(o);
    }
    return Reply::json(QJsonObject{{QStringLiteral("departments"), items}});
}

ApiServer::Reply ApiServer::terminals(const QHttpServerRequest &request)
{
    QString field;
    if (auto why = checkParameters(request.query(), {}, &field))
        return Reply::error(400, *why, field);
    QJsonArray items;
    // Answered from the terminal list in memory, without the database; no list gives an empty
    // array.
    if (const TerminalList *list = m_options.terminals)
        for (int i = 0; i < list->rowCount(); ++i)
            items.append(TerminalJson(list->row(i)));
    return Reply::json(QJsonObject{{QStringLiteral("terminals"), items}});
}

// from and to are both required: a missing one gives an empty text, an invalid date and 400. The
// span is counted with daysTo: 2026-01-01 to 2027-01-02 is 366 days and passes, to 2027-01-03 is
// 367 and is refused.
ApiServer::Reply ApiServer::dailySummary(const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    QString field;
    if (auto why = checkParameters(query, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("dept")}, &field))
        return Reply::error(400, *why, field);
    QDate days[2];
    const char *names[2] = {"from", "to"};
    for (int i = 0; i < 2; ++i) {
        const QString text = query.queryItemValue(QLatin1String(names[i]));
        days[i] = QDate::fromString(text, Qt::ISODate);
        if (!days[i].isValid() || text.size() != 10)
            return Reply::error(400, QStringLiteral("%1 is a day 2026-03-02").arg(QLatin1String(names[i])), QLatin1String(names[i]));
    }
    if (days[1] < days[0])
        return Reply::error(400, QStringLiteral("to is before from"), QStringLiteral("to"));
    if (days[0].daysTo(days[1]) > 366)
        return Reply::error(400, QStringLiteral("at most a year at a time"), QStringLiteral("to"));
    DailySummaryRequest summaryRequest{days[0], days[1], std::nullopt, true};
    if (query.hasQueryItem(QStringLiteral("dept"))) {
        bool ok = false;
        const int deptId = query.queryItemValue(QStringLiteral("dept")).toInt(&ok);
        DeptTree tree;
        QString error;
        if (!BuildDeptTree(m_dm, m_options.topDepartmentName, &tree, &error))
            return Reply::error(503, error);
        // A dept that is no number gets the same 400 as an unknown department id.
        const int node = ok ? tree.indexOf(deptId) : -1;
        if (node < 0)
            return Reply::error(400, QStringLiteral("dept is a department id (GET /api/v1/departments)"), QStringLiteral("dept"));
        // A department brings those below it; the top one is everyone, as in report daily.
        if (tree.nodes[node].parent >= 0)
            summaryRequest.deptIds = tree.subtreeIds(node);
    }
    DailySummary summary;
    QString error;
    if (!ComputeDailySummary(m_dm, m_options.rules, summaryRequest, &summary, &error))
        return Reply::error(503, error);
    QJsonArray items;
    for (const DailySummaryRow &row : summary.rows)
        items.append(DailySummaryJson(row));
    return Reply::json(QJsonObject{{QStringLiteral("rows"), items}});
}

// after= takes precedence over Last-Event-ID. With neither, or with an empty after=, the stream
// starts at the record table's high-water mark, so only records stored later are sent.
bool ApiServer::openStream(const QHttpServerRequest &request, QTcpSocket *socket, Reply *refusal)
{
    QString field;
    if (auto why = checkParameters(request.query(), {QStringLiteral("after")}, &field)) {
        *refusal = Reply::error(400, *why, field);
        return false;
    }
    // A client that comes back names the last event it had (Last-Event-ID, or
    // after=); a new one gets the records stored from now on.
    QString resume = QString::fromLatin1(headerValue(request, "Last-Event-ID"));
    if (request.query().hasQueryItem(QStringLiteral("after")))
        resume = request.query().queryItemValue(QStringLiteral("after"));
    qint64 after = 0;
    if (!resume.isEmpty()) {
        bool ok = false;
        after = resume.toLongLong(&ok);
        if (!ok || after < 0) {
            *refusal = Reply::error(400, QStringLiteral("after (or Last-Event-ID) is a record's logid"), QStringLiteral("after"));
            return false;
        }
    } else {
        QString error;
        const std::optional<qint64> mark = RecordHighWater(m_dm, &error);
        if (!mark) {
            *refusal = Reply::error(503, error);
            return false;
        }
        after = *mark;
    }
    // The responder writes the status line and headers; the raw write below ends the header block
    // with the blank line and opens the body with a comment line, which event-stream clients
    // ignore.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Content-Type", "text/event-stream");
    responder.writeHeader("Cache-Control", "no-cache");
    responder.writeHeader("Connection", "close");
    // The stream ends when the client goes; until then the body is the events.
    socket->write("\r\n: velora events\n\n");
    // lastSent starts at the resume point; pollEvents sends only records with a greater logid.
    m_streams.push_back(Stream{socket, after});
    if (!m_eventTimer->isActive())
        m_eventTimer->start();
    return true;
}

// Drops streams whose socket is gone or no longer connected, reads one page of up to 1000 records
// after the lowest lastSent of all streams, and gives each record to every stream that has not had
// it. With streams at 100 and 250, records 101 to 250 go only to the first and later ones to both;
// a stream far behind catches up 1000 records per tick.
void ApiServer::pollEvents()
{
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [](const Stream &s) { return !s.socket || s.socket->state() != QAbstractSocket::ConnectedState; }),
                    m_streams.end());
    if (m_streams.empty()) {
        m_eventTimer->stop();
        return;
    }
    qint64 oldest = m_streams.front().lastSent;
    for (const Stream &s : m_streams)
        oldest = std::min(oldest, s.lastSent);
    FeedRequest feed;
    feed.after = oldest;
    feed.limit = 1000;
    FeedPage page;
    if (!ReadRecordPage(m_dm, feed, &page))
        return;  // the next tick tries again
    for (const FeedRecord &r : page.records) {
        // The id line carries the logid, so a client's Last-Event-ID after a reconnect is the last
        // record it got.
        QByteArray event = "id: " + QByteArray::number(r.logid) + "\nevent: record\ndata: ";
        AppendRecordJson(&event, r);
        event += "\n\n";
        for (Stream &s : m_streams)
            if (r.logid > s.lastSent && s.socket) {
                // A client that stops reading is let go rather than kept in
                // memory; it comes back with Last-Event-ID and misses nothing.
                if (s.socket->bytesToWrite() > MaxUnsentEventBytes) {
                    // abort closes at once without sending what waits; the next tick drops the
                    // stream by its socket state.
                    s.socket->abort();
                    continue;
                }
                s.socket->write(event);
                s.lastSent = r.logid;
            }
    }
    // Streams with nothing new still learn that the station is there, so that
    // proxies keep the connection and clients notice one that died.
    const qint64 now = m_options.clock->monotonicMs();
    // Every 15 seconds of monotonic time each stream gets a comment line, whether or not records
    // were just sent.
    if (now - m_lastKeepAliveMs >= 15000) {
        m_lastKeepAliveMs = now;
        for (Stream &s : m_streams)
            s.socket->write(": keep-alive\n\n");
    }
}

} // namespace velora
