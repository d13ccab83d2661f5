#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace velora {

class TDM;

struct WebhookRow {
    int id = 0;
    QString url;
    QString secret;
    qint64 queuedLogid = 0;  // the records up to here are in the outbox (or delivered)
    QString created;
};

// The receivers of new records (ApiWebhook) and what each still has to
// acknowledge (ApiOutbox): every write of both tables goes through here.
//
// A record reaches a hook's outbox in the same transaction that moves the
// hook's QueuedLogid past it, and leaves it only when the receiver answered
// 2xx; so a restart, a down receiver or a slow one loses nothing, and a record
// is sent again only when its acknowledgement never arrived.
class WebhookOutbox {
public:
    explicit WebhookOutbox(const TDM &dm) : m_dm(dm) {}

    bool prepare(QString *error = nullptr) const;
    // A new hook for the records stored from now on, with a fresh secret.
    std::optional<WebhookRow> add(const QString &url, const QString &created, QString *error = nullptr) const;
    bool list(std::vector<WebhookRow> *rows, QString *error = nullptr) const;
    // Removes a hook with what it had still to deliver; *found false when none.
    bool remove(int id, bool *found, QString *error = nullptr) const;

    // Puts every record up to the high-water mark into the outbox of every
    // hook (see RecordHighWater: none below it can still appear).
    bool enqueue(QString *error = nullptr) const;
    // The oldest Logids a hook has still to deliver, in Logid order.
    bool pending(int hookId, int limit, std::vector<qint64> *logids, QString *error = nullptr) const;
    // The receiver took these: they leave the outbox.
    bool acknowledge(int hookId, qint64 upToLogid, QString *error = nullptr) const;

private:
    const TDM &m_dm;
};

} // namespace velora
