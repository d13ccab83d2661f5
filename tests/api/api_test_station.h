#pragma once

// A station database with persons and records behind an ApiServer on a free
// loopback port, and a client that speaks to it.

#include "engine_database.h"

#include "api/api_server.h"
#include "api/api_tokens.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace velora::test {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class ApiClient {
public:
    explicit ApiClient(quint16 port) : m_port(port) {}

    HttpAnswer send(const QByteArray &method, const QString &pathAndQuery, const QString &token = {},
                    const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery)));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(30000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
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
    QSqlQuery q = dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                        "values(?,?,?,?,?,?)"),
                         {userid, dateTimeParam(time), QString::fromLatin1(status), QString::fromLatin1(terminal), 0, 1});
    if (!q.isActive())
        return 0;
    return dm.lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toLongLong();
}

} // namespace velora::test
