#pragma once

#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QDir>
#include <QString>

namespace velora::bench {

// The station's SQLite database in `folder`, brought up to date and with its
// attendance statuses, as the station does at start-up; then closed, so that
// the sqlite3 shell can fill it.
inline bool createStationDatabase(const QString &folder, QString *error)
{
    TDM dm;
    if (!dm.open(DbConnection::defaultFor(folder), error))
        return false;
    UpgradeSchema(dm);
    StatusCache statuses;
    SeedStatus(dm, statuses);
    dm.close();
    return true;
}

// The station's SQLite database file in `folder`.
inline QString stationDatabaseFile(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(DbConnection::DefaultFileName));
}

} // namespace velora::bench
