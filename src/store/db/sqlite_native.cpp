#include "store/db/sqlite_native.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace velora {

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

namespace {

// The first column of the first row of a PRAGMA, as text; empty when it fails.
QByteArray pragmaValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return value;
}

bool setLevel(sqlite3 *db, int level)
{
    const QByteArray sql = "PRAGMA synchronous=" + QByteArray::number(level);
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

constexpr int SynchronousNormal = 1;
constexpr int SynchronousFull = 2;

} // namespace

RelaxedCommits::~RelaxedCommits()
{
    restore();
}

void RelaxedCommits::relax(sqlite3 *db)
{
    if (!db || m_db || !sqlite3_get_autocommit(db))
        return;
    if (pragmaValue(db, "PRAGMA journal_mode").toLower() != "wal")
        return;
    bool ok = false;
    const int level = pragmaValue(db, "PRAGMA synchronous").toInt(&ok);
    if (!ok || level < SynchronousFull || !setLevel(db, SynchronousNormal))
        return;
    m_db = db;
    m_level = level;
}

bool RelaxedCommits::makeDurable(int *resultCode, QString *error)
{
    if (!m_db)
        return true;
    sqlite3 *db = m_db;
    restore();
    // The write-ahead log holds every commit since the last checkpoint, and a
    // checkpoint syncs what it copies into the database even at NORMAL: one
    // sync of the log makes them all durable.
    sqlite3_file *log = nullptr;
    int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods)
        rc = log->pMethods->xSync(log, SQLITE_SYNC_FULL);
    if (rc == SQLITE_OK)
        return true;
    if (resultCode)
        *resultCode = rc;
    if (error)
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

void RelaxedCommits::restore()
{
    if (!m_db)
        return;
    setLevel(m_db, m_level);
    m_db = nullptr;
}

} // namespace velora
