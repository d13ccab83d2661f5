#pragma once

#include "api/webhook_outbox.h"
#include "common/clock.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

class QNetworkReply;
class QTimer;

namespace velora {

struct WebhookOptions {
    int tickMs = 500;           // how often the outbox is filled and looked at
    int batchSize = 100;        // records per POST
    int timeoutMs = 15000;      // a receiver slower than this counts as failed
    qint64 firstRetryMs = 1000; // doubled after each failure of the same hook...
    qint64 maxRetryMs = 300000; // ...up to this
    const Clock *clock = &Clock::system();
};

// Posts new records to every hook of the outbox, one batch per hook at a time
// (so each hook gets its records in Logid order), as JSON:
//   {"hook": 1, "records": [{"idempotencyKey": "record-17", "logid": 17, ...}]}
// with X-Velora-Signature: sha256=HEX, the HMAC-SHA256 of the body under the
// hook's secret. A hook that fails waits longer each time; the others go on.
class WebhookDispatcher : public QObject {
    Q_OBJECT
public:
    WebhookDispatcher(const TDM &dm, WebhookOptions options, QObject *parent = nullptr);
    ~WebhookDispatcher() override;

    void start();
    // One round now: what the timer does.
    void tick();
    int inFlight() const { return m_inFlight.size(); }

    // "sha256=" and the hex HMAC-SHA256 of body under secret: what receivers check.
    static QByteArray signature(const QByteArray &secret, const QByteArray &body);

signals:
    // A delivery failed (the receiver's status or the network's error); the
    // records stay in the outbox.
    void deliveryFailed(int hookId, const QString &why);

private:
    void deliver(const WebhookRow &hook);
    void finished(int hookId, QNetworkReply *reply, qint64 lastLogid);

    const TDM &m_dm;
    WebhookOptions m_options;
    WebhookOutbox m_outbox;
    QNetworkAccessManager m_network;
    QTimer *m_timer;
    QHash<int, QPointer<QNetworkReply>> m_inFlight;
    struct Backoff {
        int failures = 0;
        qint64 notBeforeMs = 0;
    };
    QHash<int, Backoff> m_backoff;
};

} // namespace velora
