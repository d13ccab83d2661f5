/*
 * Keeps webhook receivers and their queues of undelivered Logids in the database. enqueue moves
 * each hook's QueuedLogid up to the record high-water mark and, in the same transaction, copies
 * the Logids in between into ApiOutbox. pending hands the oldest ones to the dispatcher, and
 * acknowledge deletes them once delivered. A new hook starts at the current mark, so it gets only
 * records stored afterwards.
 */
#include "api/webhook_outbox.h"

#include "api/record_feed.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"

#include <QRandomGenerator>
#include <QSqlQuery>

namespace velora {

namespace {

// True, with the driver's error text, when the query did not run; every caller returns at once.
bool failed(const TDM &dm, const QSqlQuery &q, QString *error)
{
    if (q.isActive())
        return false;
    if (error)
        *error = dm.explain(q.lastError());
    return true;
}

} // namespace

bool WebhookOutbox::prepare(QString *error) const
{
    return EnsureApiTables(m_dm, error);
}

std::optional<WebhookRow> WebhookOutbox::add(const QString &url, const QString &created, QString *error) const
{
    if (!prepare(error))
        return std::nullopt;
    const std::optional<qint64> mark = RecordHighWater(m_dm, error);
    if (!mark)
        return std::nullopt;
    // 32 random bytes, filled as eight 32-bit words and kept as 64 hex characters.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    WebhookRow row;
    row.url = url;
    row.secret = QString::fromLatin1(random.toHex());
    row.queuedLogid = *mark;
    row.created = created;
    QSqlQuery q = m_dm.run(QStringLiteral("Insert into ApiWebhook(Url,Secret,QueuedLogid,Created) values(?,?,?,?)"),
                           {row.url, row.secret, row.queuedLogid, row.created});
    if (failed(m_dm, q, error))
        return std::nullopt;
    row.id = m_dm.lastInsertKey(QStringLiteral("ApiWebhook"), QStringLiteral("Hookid")).toInt();
    return row;
}

bool WebhookOutbox::list(std::vector<WebhookRow> *rows, QString *error) const
{
    if (!prepare(error))
        return false;
    QSqlQuery q = m_dm.run(QStringLiteral("Select Hookid,Url,Secret,QueuedLogid,Created from ApiWebhook order by Hookid"));
    if (failed(m_dm, q, error))
        return false;
    rows->clear();
    while (q.next())
        rows->push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                         q.value(4).toString()});
    return true;
}

bool WebhookOutbox::remove(int id, bool *found, QString *error) const
{
    *found = false;
    if (!prepare(error))
        return false;
    QSqlDatabase db = m_dm.database();
    db.transaction();
    QSqlQuery q = m_dm.run(QStringLiteral("Delete from ApiWebhook where Hookid=?"), {id});
    if (failed(m_dm, q, error)) {
        db.rollback();
        return false;
    }
    *found = q.numRowsAffected() > 0;
    q = m_dm.run(QStringLiteral("Delete from ApiOutbox where Hookid=?"), {id});
    if (failed(m_dm, q, error)) {
        db.rollback();
        return false;
    }
    // The hook row and its queue are deleted in one transaction. A missing hook still commits,
    // then reports false with *found false.
    return db.commit() && *found;
}

bool WebhookOutbox::enqueue(QString *error) const
{
    std::vector<WebhookRow> hooks;
    if (!list(&hooks, error))
        return false;
    if (hooks.empty())
        return true;
    const std::optional<qint64> mark = RecordHighWater(m_dm, error);
    if (!mark)
        return false;
    QSqlDatabase db = m_dm.database();
    for (const WebhookRow &hook : hooks) {
        // A hook already at the mark has nothing new and opens no transaction.
        if (hook.queuedLogid >= *mark)
            continue;
        if (!db.transaction()) {
            if (error)
                *error = m_dm.explain(db.lastError());
            return false;
        }
        // The mark moves only where it still stands as read, so that two
        // stations filling the same outbox never queue a record twice.
        QSqlQuery q = m_dm.run(QStringLiteral("Update ApiWebhook set QueuedLogid=? where Hookid=? and QueuedLogid=?"),
                               {*mark, hook.id, hook.queuedLogid});
        if (failed(m_dm, q, error)) {
            db.rollback();
            return false;
        }
        // No changed row means another writer moved QueuedLogid after list read it. That writer
        // queued the same range, so this one is dropped.
        if (q.numRowsAffected() == 0) {
            db.rollback();
            continue;
        }
        // Example: QueuedLogid 40 and mark 45 queue those of Logids 41 to 45 still in Checkinout,
        // committed together with the update.
        q = m_dm.run(QStringLiteral("Insert into ApiOutbox(Hookid,Logid) Select ?,Logid from Checkinout "
                                    "where Logid>? and Logid<=?"),
                     {hook.id, hook.queuedLogid, *mark});
        if (failed(m_dm, q, error)) {
            db.rollback();
            return false;
        }
        if (!db.commit()) {
            if (error)
                *error = m_dm.explain(db.lastError());
            return false;
        }
    }
    return true;
}

bool WebhookOutbox::pending(int hookId, int limit, std::vector<qint64> *logids, QString *error) const
{
    // Ascending order is what the dispatcher's binary search and its first-to-last range rely on.
    QSqlQuery q = m_dm.run(QStringLiteral("Select Logid from ApiOutbox where Hookid=? order by Logid limit ?"), {hookId, limit});
    if (failed(m_dm, q, error))
        return false;
    logids->clear();
    while (q.next())
        logids->push_back(q.value(0).toLongLong());
    return true;
}

bool WebhookOutbox::acknowledge(int hookId, qint64 upToLogid, QString *error) const
{
    // Acknowledging the same Logids again deletes nothing and still succeeds.
    QSqlQuery q = m_dm.run(QStringLiteral("Delete from ApiOutbox where Hookid=? and Logid<=?"), {hookId, upToLogid});
    return !failed(m_dm, q, error);
}

} // namespace velora
