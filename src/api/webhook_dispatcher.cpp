/*
 * Sends each hook's pending records as signed JSON batches, driven by a timer. Each tick first
 * fills the outbox, then starts a delivery for every hook that has none in flight and is not
 * backing off. deliver reads the pending Logids, fetches their records through the feed and posts
 * them. finished acknowledges on a 2xx answer and lengthens the hook's wait otherwise. m_inFlight
 * and m_backoff, both keyed by hook id, are the state these share.
 */
#include "api/webhook_dispatcher.h"

#include "api/api_json.h"
#include "api/record_feed.h"
#include "store/db/tdm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace velora {

WebhookDispatcher::WebhookDispatcher(const TDM &dm, WebhookOptions options, QObject *parent)
    : QObject(parent), m_dm(dm), m_options(options), m_outbox(dm), m_timer(new QTimer(this))
{
    m_timer->setInterval(m_options.tickMs);
    connect(m_timer, &QTimer::timeout, this, &WebhookDispatcher::tick);
}

WebhookDispatcher::~WebhookDispatcher()
{
    // What is on the way stays in the outbox and goes again after a restart.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_inFlight))
        if (reply) {
            // Disconnecting before abort keeps the abort's finished signal from reaching
            // finished() during destruction, so nothing is acknowledged or backed off here.
            reply->disconnect(this);
            reply->abort();
        }
}

void WebhookDispatcher::start()
{
    m_outbox.prepare();
    m_timer->start();
    tick();
}

QByteArray WebhookDispatcher::signature(const QByteArray &secret, const QByteArray &body)
{
    return "sha256=" + QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex();
}

void WebhookDispatcher::tick()
{
    if (!m_outbox.enqueue())
        return;  // the database is busy or gone; the next tick tries again
    std::vector<WebhookRow> hooks;
    if (!m_outbox.list(&hooks))
        return;
    const qint64 now = m_options.clock->monotonicMs();
    for (const WebhookRow &hook : hooks) {
        // A hook that never failed has notBeforeMs 0 from the default Backoff, so it is due at
        // once.
        if (m_inFlight.contains(hook.id) || m_backoff.value(hook.id).notBeforeMs > now)
            continue;
        deliver(hook);
    }
}

void WebhookDispatcher::deliver(const WebhookRow &hook)
{
    std::vector<qint64> logids;
    if (!m_outbox.pending(hook.id, m_options.batchSize, &logids) || logids.empty())
        return;
    FeedRequest request;
    // Setting after to one below the first pending Logid makes the page start at it. Page records
    // that are not pending are skipped by binary search, which relies on pending's Logid order,
    // and reading stops past the last pending one.
    request.after = logids.front() - 1;
    request.limit = m_options.batchSize;
    FeedPage page;
    if (!ReadRecordPage(m_dm, request, &page))
        return;
    QByteArray body = "{\"hook\":" + QByteArray::number(hook.id) + ",\"records\":[";
    int count = 0;
    for (const FeedRecord &r : page.records) {
        if (r.logid > logids.back())
            break;
        if (!std::binary_search(logids.begin(), logids.end(), r.logid))
            continue;
        if (count++)
            body += ',';
        AppendRecordJson(&body, r, true);
    }
    body += "]}";
    // Records deleted from the station meanwhile have nothing left to send.
    if (count == 0) {
        m_outbox.acknowledge(hook.id, logids.back());
        return;
    }
    QNetworkRequest post{QUrl(hook.url)};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    post.setRawHeader("X-Velora-Signature", signature(hook.secret.toUtf8(), body));
    // The id names the hook and the Logid range: hook 3 with Logids 17 to 42 gives 3-17-42.
    post.setRawHeader("X-Velora-Delivery", QStringLiteral("%1-%2-%3").arg(hook.id).arg(logids.front()).arg(logids.back()).toLatin1());
    post.setTransferTimeout(m_options.timeoutMs);
    QNetworkReply *reply = m_network.post(post, body);
    m_inFlight.insert(hook.id, reply);
    const int hookId = hook.id;
    const qint64 last = logids.back();
    connect(reply, &QNetworkReply::finished, this, [this, hookId, reply, last] { finished(hookId, reply, last); });
}

void WebhookDispatcher::finished(int hookId, QNetworkReply *reply, qint64 lastLogid)
{
    reply->deleteLater();
    m_inFlight.remove(hookId);
    // The status is 0 when no HTTP answer came, and then the failure text is the network error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        m_backoff.remove(hookId);
        if (m_outbox.acknowledge(hookId, lastLogid))
            QTimer::singleShot(0, this, &WebhookDispatcher::tick);  // more may be waiting
        return;
    }
    Backoff &backoff = m_backoff[hookId];
    // With the defaults the waits are 1 s, 2 s, 4 s and so on up to 256 s, then the 300 s cap from
    // the tenth failure on. The shift is capped at 20.
    const qint64 wait = std::min(m_options.maxRetryMs, m_options.firstRetryMs << std::min(backoff.failures, 20));
    ++backoff.failures;
    backoff.notBeforeMs = m_options.clock->monotonicMs() + wait;
    emit deliveryFailed(hookId, status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
}

} // namespace velora
