/*
 * Keeps the 16 attendance statuses in memory. The constructor fills in the defaults; SeedStatus
 * replaces them with Status rows it reads, or inserts when they are missing. description and
 * describe turn the stored text into wording a person reads, falling back to message texts when
 * the stored text is blank or only the number.
 */
#include "store/db/status_cache.h"

#include "text/messages.h"

#include "store/db/tdm.h"

#include <QSqlQuery>

namespace velora {

StatusCache::StatusCache()
{
    // Defaults are filled in here so that lookups work before SeedStatus runs, or when it fails.
    for (int n = 0; n < Size; ++n)
        set(n, defaultEntry(n));
}

StatusEntry StatusCache::defaultEntry(int n)
{
    const QString number = QString::number(n);
    // For example, n=0 gives {"0", "I", "0"} and n=5 gives {"5", "5", "5"}.
    const QString statusChar = n == 0 ? QStringLiteral("I") : n == 1 ? QStringLiteral("O") : number;
    return {number, statusChar, number};
}

QString StatusCache::description(int n) const
{
    const StatusEntry *entry = find(n);
    return describe(n, entry ? entry->StatusText : QString());
}

QString StatusCache::describe(int n, const QString &storedText)
{
    const QString number = QString::number(n);
    // Stored text counts only when, trimmed, it is non-empty and differs from the number. With n=2
    // and " 2 " the code falls through and gives StatusOther with "%d" replaced by "2". Text that
    // counts is returned untrimmed.
    if (!storedText.trimmed().isEmpty() && storedText.trimmed() != number)
        return storedText;
    if (n == 0)
        return MessageText(Msg::StatusIn);
    if (n == 1)
        return MessageText(Msg::StatusOut);
    return MessageText(Msg::StatusOther).replace(QStringLiteral("%d"), number);
}

bool SeedStatus(const TDM &dm, StatusCache &cache)
{
    // Two stations starting together would both find a row missing and both insert it.
    const TDM::SchemaLock lock(dm);
    bool complete = true;
    for (int n = 0; n < StatusCache::Size; ++n) {
        const StatusEntry fallback = StatusCache::defaultEntry(n);
        QSqlQuery row = dm.run(QStringLiteral("Select * from Status where Statusid=:Statusid"), {n});
        // A failed read, such as a missing table, keeps the default, marks the result incomplete
        // and goes on to the next status.
        if (!row.isActive()) {
            cache.set(n, fallback);
            complete = false;
            continue;
        }
        if (row.next()) {
            cache.set(n, {QString::number(n), row.value(QStringLiteral("StatusChar")).toString(),
                          row.value(QStringLiteral("StatusText")).toString()});
            continue;
        }
        const QSqlQuery insert =
            dm.run(QStringLiteral("Insert into Status(Statusid,StatusChar,StatusText) values(:Statusid,:StatusChar,:StatusText)"),
                   {n, fallback.StatusChar, fallback.StatusText});
        // Even when the insert fails, the cache takes the default.
        complete = complete && insert.isActive();
        cache.set(n, fallback);
    }
    return complete;
}

} // namespace velora
