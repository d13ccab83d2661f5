#pragma once

#include "api/api_jobs.h"
#include "api/api_tokens.h"
#include "common/clock.h"
#include "store/attendance_rules.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace velora {

class TDM;
class TerminalList;

struct ApiServerOptions {
    // The largest request, head and body together; beyond it the connection
    // is answered 413 and closed before more is kept in memory.
    qint64 maxRequestBytes = 1 << 20;
    // Requests per token: a bucket of `rateBurst` refilled at `ratePerSecond`.
    double ratePerSecond = 200;
    double rateBurst = 400;
    int maxPageSize = 10000;
    // How often the event stream looks for new records.
    int eventPollMs = 50;
    // Persons: the station's device family (person number length, card).
    int deviceFamily = 1;
    AttendanceRules rules;
    QString topDepartmentName;
    const TerminalList *terminals = nullptr;
    const Clock *clock = &Clock::system();
    // The contract served at /api/v1/openapi.json; empty: ApiContract().
    QByteArray openApiJson;
    // The terminal work of POST /records/download and POST
    // /persons/{id}/upload; without it those answer 503.
    std::optional<ApiTerminalWork> terminalWork;
};

// docs/openapi.yaml as JSON, built into the library.
QByteArray ApiContract();

// The station's HTTP API under /api/v1: JSON over Qt HTTP Server, bearer
// tokens of ApiTokens, a per-token rate limit and a bound on request size.
// Runs on the thread that made it, on a database connection of its own (so
// that it never reads a download's uncommitted page); the jobs it queues work
// on terminals on threads of their own (ApiJobs).
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    ApiServer(const TDM &dm, ApiServerOptions options, QObject *parent = nullptr);
    ~ApiServer() override;

    // Listens on address:port (port 0: any free one); the port, or 0 with why.
    quint16 start(const QHostAddress &address, quint16 port, QString *error = nullptr);
    int eventClients() const { return static_cast<int>(m_streams.size()); }
    // Looks for new records for the event stream now (the timer does it too).
    void pollEvents();
    // The jobs asked for so far; null without terminal work.
    const ApiJobs *jobs() const { return m_jobs.get(); }
    ApiJobs *jobs() { return m_jobs.get(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply;
    struct Stream {
        QPointer<QTcpSocket> socket;
        qint64 lastSent = 0;
    };
    Reply route(const QHttpServerRequest &request, QTcpSocket *socket, bool *streaming);
    Reply records(const QHttpServerRequest &request);
    Reply persons(const QHttpServerRequest &request);
    Reply person(const QString &id);
    Reply putPerson(const QString &id, const QHttpServerRequest &request);
    Reply departments(const QHttpServerRequest &request);
    Reply terminals(const QHttpServerRequest &request);
    Reply dailySummary(const QHttpServerRequest &request);
    Reply queueJob(JobKind kind, const QString &person, const QHttpServerRequest &request);
    Reply job(const QString &id);
    bool openStream(const QHttpServerRequest &request, QTcpSocket *socket, Reply *refusal);
    bool takeFromBucket(int tokenId);

    const TDM &m_dm;
    ApiServerOptions m_options;
    ApiTokens m_tokens;
    struct Bucket {
        double level = 0;
        qint64 atMs = 0;
    };
    QHash<int, Bucket> m_buckets;
    std::vector<Stream> m_streams;
    QTimer *m_eventTimer;
    std::unique_ptr<ApiJobs> m_jobs;
    qint64 m_lastKeepAliveMs = 0;
};

} // namespace velora
