#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace velora {

// Date-times reach SQL as the text "yyyy-MM-dd HH:mm:ss" in local time, on
// every engine. On SQLite that text is what the column holds, so the unique key
// of the records and comparisons with date texts work on it; Qt's own binding
// would write "yyyy-MM-ddTHH:mm:ss.zzz". On PostgreSQL the text is read as a
// timestamp as it stands, whereas a bound QDateTime is shifted by the session's
// time zone.
QVariant dateTimeParam(const QDateTime &dateTime);

// A date text "yyyy-MM-dd" as the date-time at the start of that day, the way
// Jet compared it with date-time columns; any other text is bound unchanged.
QVariant dateParam(const QString &dateText);

// A date-time read back from either engine (SQLite returns the stored text).
QDateTime dateTimeFromDb(const QVariant &value);

} // namespace velora
