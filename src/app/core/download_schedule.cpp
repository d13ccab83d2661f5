/*
 * Reads and writes the automatic record-download setting and times kept in the first BasePara row,
 * and works out from them when the next download is due. The entries method checks the stored
 * "HH:MM;HH:MM" text, and ScheduleNext turns its entries into the next time and due moment.
 */
#include "app/core/download_schedule.h"

#include "text/lang_text.h"
#include "text/resources.h"
#include "store/db/tdm.h"

#include <QSqlQuery>
#include <QTime>

namespace velora {

namespace {
constexpr int kEntryLength = 5;
constexpr int kStride = 6;  // "HH:MM;"
} // namespace

// The condition that picks the first row of BasePara, which has no key of its own.
static QString firstRow(const TDM &db)
{
    // Postgres has no rowid, so its physical ctid picks the row; other engines take the lowest
    // rowid.
    return db.engine() == SqlEngine::Postgres
        ? QStringLiteral("ctid = (select ctid from BasePara order by ctid limit 1)")
        : QStringLiteral("rowid = (select min(rowid) from BasePara)");
}

DownloadTimes DownloadTimes::load(const TDM &db)
{
    DownloadTimes t;
    QSqlQuery q = db.run(QStringLiteral("Select IsAutoDownRec, DownRecTime from BasePara where ") + firstRow(db));
    if (q.next()) {
        t.enabled = q.value(0).toBool();
        t.text = q.value(1).toString();
    }
    return t;
}

bool DownloadTimes::save(const TDM &db) const
{
    QSqlQuery exists = db.run(QStringLiteral("Select count(*) from BasePara"));
    if (!exists.next())
        return false;
    // An empty table gets a new row, since an update would match nothing.
    if (exists.value(0).toInt() == 0) {
        const QString company = ResourceText(Res::CompanyName);
        return db.run(QStringLiteral("Insert into BasePara (Company, IsAutoDownRec, DownRecTime) values (?, ?, ?)"),
                      {company, enabled, text})
            .isActive();
    }
    // The table has one row by design; where more crept in, the first one is the station's.
    return db.run(QStringLiteral("Update BasePara set IsAutoDownRec=?, DownRecTime=? where ") + firstRow(db),
                  {enabled, text})
        .isActive();
}

QStringList DownloadTimes::entries() const
{
    const int length = static_cast<int>(text.size());
    // n entries take 6n−1 characters (5, 11, …, 29 for at most five); anything else, including
    // empty text, yields no entries.
    if (length % kStride != kEntryLength || length > MaxEntries * kStride - 1)
        return {};
    QStringList list;
    for (int at = 0; at < length; at += kStride) {
        const QString entry = text.mid(at, kEntryLength);
        // E.g. "08:00;17:30": "08:00" is followed by ';' at 5, and "17:30" is last.
        if (!QTime::fromString(entry, QStringLiteral("HH:mm")).isValid() || (at + kEntryLength < length && text.at(at + kEntryLength) != QLatin1Char(';')))
            return {};
        list << entry;
    }
    return list;
}

void DownloadSchedule::ScheduleNext(const DownloadTimes &times, const QDateTime &now)
{
    // Cleared first, so a disabled or malformed setting leaves nothing armed.
    m_next.clear();
    m_due = QDateTime();
    if (!times.enabled)
        return;
    const QStringList entries = times.entries();
    if (entries.isEmpty())
        return;
    const QTime nowTime = QTime(now.time().hour(), now.time().minute(), now.time().second());
    QString chosen = entries.first();
    // The first later entry in stored order, not the earliest: with "17:00;08:00" at 07:00 this
    // picks 17:00.
    for (const QString &e : entries)
        if (QTime::fromString(e, QStringLiteral("HH:mm")) > nowTime) {
            chosen = e;
            break;
        }
    const QTime at = QTime::fromString(chosen, QStringLiteral("HH:mm"));
    QDateTime due(now.date(), at, now.timeSpec());
    // E.g. at 18:00 with no later entry, the first entry's time today has passed, so it moves to
    // tomorrow.
    if (due <= now)
        due = due.addDays(1);
    m_next = chosen;
    m_due = due;
}

} // namespace velora
