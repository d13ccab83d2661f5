/*
 * Gives API tests three helpers: an HTTP client tied to the loopback port of a started ApiServer,
 * a function that inserts attendance rows straight into Checkinout, and a checker that walks a
 * JSON value against a schema from the served OpenAPI contract. ApiClient::send waits in a nested
 * event loop until each reply finishes, so a test can send requests one after another while the
 * server keeps answering. contractViolation recurses through objects and arrays and stops at the
 * first mismatch. It reports that mismatch with a path built from dots and "[]", so a failure
 * message shows where in the answer it lies.
 */
#pragma once

// A station database with persons and records behind an ApiServer on a free
// loopback port, and a client that speaks to it.

#include "engine_database.h"

#include "api/api_server.h"
#include "api/api_tokens.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace velora::test {

// Status and raw body of one reply. The status stays 0 when no HTTP status came back, for example
// when the connection was refused or the wait ran out.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    // Gives an empty object when the body is not a JSON object, so callers' value() lookups read
    // as undefined instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class ApiClient {
public:
    explicit ApiClient(quint16 port) : m_port(port) {}

    HttpAnswer send(const QByteArray &method, const QString &pathAndQuery, const QString &token = {},
                    const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery)));
        // An empty token sends no Authorization header at all, which is how the tests reach the
        // 401 answers.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        // The content type is declared only when there is a body, so a POST without a body goes
        // without it.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // sendCustomRequest takes any verb as bytes, so GET, POST and a verb the route refuses all
        // go the same way.
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        // The spy is attached before isFinished is checked. A reply that finished already is read
        // at once, and one that finishes later is caught by the spy.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // wait() turns the event loop for at most 30 s. If the time runs out, the unfinished reply
        // is read anyway and its status comes out 0.
        if (!reply->isFinished())
            finished.wait(30000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // Deferred deletion: the reply is freed on a later turn of the event loop, not while it
        // may still be emitting.
        reply->deleteLater();
        return answer;
    }
    HttpAnswer get(const QString &pathAndQuery, const QString &token) { return send("GET", pathAndQuery, token); }

    QNetworkAccessManager &manager() { return m_manager; }
    quint16 port() const { return m_port; }

private:
    QNetworkAccessManager m_manager;
    quint16 m_port;
};

// Stores a record on a connection; its Logid, or 0 when the database refused.
inline qint64 storeRecord(const TDM &dm, const QString &userid, const QDateTime &time, const char *status = "I",
                          const char *terminal = "1")
{
    // Parameters follow the column list in order. WorkType is fixed at 0 and AttFlag at 1, while
    // status and terminal default to "I" and "1".
    QSqlQuery q = dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                        "values(?,?,?,?,?,?)"),
                         {userid, dateTimeParam(time), QString::fromLatin1(status), QString::fromLatin1(terminal), 0, 1});
    // An inactive query means the insert failed, which is reported as 0.
    if (!q.isActive())
        return 0;
    // If the key cannot be read as a number, toLongLong also yields 0.
    return dm.lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toLongLong();
}

// Where a JSON value breaks a schema of the contract (type, nullable,
// required, no undeclared properties, items, $ref); empty when it does not.
inline QString contractViolation(const QJsonObject &contract, QJsonObject schema, const QJsonValue &value, const QString &where)
{
    // A $ref such as "#/components/schemas/X" is followed by dropping the leading "#/" and taking
    // one key per segment. An unknown segment ends in an empty schema.
    const QString ref = schema.value(QStringLiteral("$ref")).toString();
    if (!ref.isEmpty()) {
        QJsonValue target = contract;
        for (const QString &part : ref.mid(2).split(QLatin1Char('/')))
            target = target.toObject().value(part);
        schema = target.toObject();
    }
    // Null and an absent value are treated alike: both are allowed only when the schema says
    // nullable. A present key holding null is therefore reported here, not as missing.
    if (value.isNull() || value.isUndefined())
        return schema.value(QStringLiteral("nullable")).toBool() ? QString() : where + QStringLiteral(": null");
    const QString type = schema.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("object")) {
        if (!value.isObject())
            return where + QStringLiteral(": not an object");
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        // Required names are checked before any property, so a missing field is reported first
        // even when other fields are also wrong.
        for (const QJsonValue &required : schema.value(QStringLiteral("required")).toArray())
            if (!value.toObject().contains(required.toString()))
                return where + QStringLiteral(": lacks ") + required.toString();
        // An object schema that lists no properties accepts any keys without looking further.
        if (properties.isEmpty())
            return {};
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Every key in the value must be declared, so an extra key fails even when its data is
            // valid.
            if (!properties.contains(it.key()))
                return where + QStringLiteral(": undeclared ") + it.key();
            // The path grows by ".key" at each level, for example "/jobs/{id}" becomes
            // "/jobs/{id}.terminals".
            const QString inner = contractViolation(contract, properties.value(it.key()).toObject(), it.value(), where + QLatin1Char('.') + it.key());
            if (!inner.isEmpty())
                return inner;
        }
        return {};
    }
    if (type == QLatin1String("array")) {
        if (!value.isArray())
            return where + QStringLiteral(": not an array");
        for (const QJsonValue &item : value.toArray()) {
            // Every item is checked against the same items schema, and the path gains "[]" with no
            // index.
            const QString inner = contractViolation(contract, schema.value(QStringLiteral("items")).toObject(), item, where + QStringLiteral("[]"));
            if (!inner.isEmpty())
                return inner;
        }
        return {};
    }
    if (type == QLatin1String("integer"))
        return value.isDouble() && value.toDouble() == double(value.toInteger()) ? QString() : where + QStringLiteral(": not an integer");
    if (type == QLatin1String("string"))
        return value.isString() ? QString() : where + QStringLiteral(": not a string");
    if (type == QLatin1String("boolean"))
        return value.isBool() ? QString() : where + QStringLiteral(": not a boolean");
    // A type not handled above, or no type at all, passes without any check.
    return {};
}

} // namespace velora::test
