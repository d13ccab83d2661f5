#include "store/db/change_watch.h"

#include "store/db/sqlite_native.h"
#include "store/db/tdm.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <sqlite3.h>

namespace velora {

namespace {

struct WatchedTable {
    const char *name;
    DatabaseChangeWatch::Area area;
};

// Persons and Settings each span two tables, whose fingerprints are folded into one value per
// area.
constexpr WatchedTable kWatched[] = {
    {"FingerClient", DatabaseChangeWatch::Terminals}, {"Userinfo", DatabaseChangeWatch::Persons},
    {"UserPower", DatabaseChangeWatch::Persons},      {"Dept", DatabaseChangeWatch::Departments},
    {"BasePara", DatabaseChangeWatch::Settings},      {"Status", DatabaseChangeWatch::Settings},
};

constexpr DatabaseChangeWatch::Area kAreas[] = {DatabaseChangeWatch::Terminals, DatabaseChangeWatch::Persons,
                                                DatabaseChangeWatch::Departments, DatabaseChangeWatch::Settings};

const char *const kTriggerName = "velora_tell_change";

// data_version changes when another connection commits, not for this connection's own writes; -1
// stands for a failed query.
qint64 dataVersion(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// FNV-1a over the bytes given, continuing from hash.
quint64 mix(quint64 hash, const void *data, qsizetype size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= bytes[i];
        // This is the 64-bit FNV prime; the offset basis 14695981039346656037 seeds each hash
        // below.
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

DatabaseChangeWatch::DatabaseChangeWatch(const TDM &dm, QObject *parent) : QObject(parent), m_dm(dm), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &DatabaseChangeWatch::check);
}

DatabaseChangeWatch::~DatabaseChangeWatch()
{
    stop();
}

DatabaseChangeWatch::Areas DatabaseChangeWatch::areaOfTable(const QString &table)
{
    for (const WatchedTable &t : kWatched)
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.area;
    return {};
}

bool DatabaseChangeWatch::start(int intervalMs)
{
    // Stopping first keeps a restart from hooking or subscribing twice.
    stop();
    if (!m_dm.isOpen())
        return false;
    m_pending = {};
    if (m_dm.engine() == SqlEngine::Postgres) {
        // The schema is kept so that notified can ignore notices from tables of other schemas.
        QSqlQuery schema = m_dm.run(QStringLiteral("SELECT current_schema()"));
        m_schema = schema.next() ? schema.value(0).toString() : QString();
        QSqlDriver *driver = m_dm.database().driver();
        m_listening = driver && driver->subscribeToNotification(QString::fromLatin1(Channel));
        if (!m_listening)
            return false;
        connect(driver, &QSqlDriver::notification, this, &DatabaseChangeWatch::notified);
    } else {
        sqlite3 *db = SqliteHandle(m_dm.database());
        if (!db)
            return false;
        // The baseline version and fingerprints are taken now, so only later commits by others are
        // reported.
        m_dataVersion = dataVersion(db);
        m_ownWrites = {};
        sqlite3_update_hook(db, &DatabaseChangeWatch::ownRowChanged, this);
        m_hooked = db;
        m_seen = fingerprints(AllAreas);
    }
    m_timer->start(intervalMs);
    return true;
}

void DatabaseChangeWatch::stop()
{
    m_timer->stop();
    // The connection may have gone with the database already; only a live one is unhooked.
    if (m_hooked && m_dm.isOpen() && SqliteHandle(m_dm.database()) == m_hooked)
        sqlite3_update_hook(m_hooked, nullptr, nullptr);
    m_hooked = nullptr;
    if (m_listening) {
        m_listening = false;
        if (QSqlDriver *driver = m_dm.isOpen() ? m_dm.database().driver() : nullptr) {
            disconnect(driver, &QSqlDriver::notification, this, &DatabaseChangeWatch::notified);
            driver->unsubscribeFromNotification(QString::fromLatin1(Channel));
        }
    }
    m_seen.clear();
}

bool DatabaseChangeWatch::isWatching() const
{
    return m_timer->isActive();
}

void DatabaseChangeWatch::check()
{
    if (!m_dm.isOpen())
        return;
    // On PostgreSQL, m_pending is filled by notified between ticks; SQLite adds what it finds
    // here.
    if (m_dm.engine() == SqlEngine::Sqlite)
        m_pending |= sqliteChanges();
    // While m_hold says to wait, the areas stay pending and are delivered on a later tick.
    if (!m_pending || (m_hold && m_hold()))
        return;
    const Areas areas = m_pending;
    m_pending = {};
    emit changed(areas);
}

void DatabaseChangeWatch::notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload)
{
    // This station's own writes are on the screen already.
    if (source == QSqlDriver::SelfSource || name != QLatin1String(Channel))
        return;
    // Payload "schema.table": stations of other schemas in the same database are not ours.
    const QString text = payload.toString();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A payload without a dot gives dot = -1, and mid(0) is then the whole text. With no known
    // schema, every payload is accepted.
    if (dot >= 0 && !m_schema.isEmpty() && text.left(dot) != m_schema)
        return;
    m_pending |= areaOfTable(text.mid(dot + 1));
}

// Matches SQLite's update-hook signature. The operation, database name and rowid are ignored; only
// the table name is compared.
void DatabaseChangeWatch::ownRowChanged(void *watch, int, const char *, const char *table, sqlite3_int64)
{
    // Called for every row this connection writes, records too: no text is built.
    auto *self = static_cast<DatabaseChangeWatch *>(watch);
    for (const WatchedTable &t : kWatched)
        if (qstricmp(table, t.name) == 0)
            self->m_ownWrites |= t.area;
}

DatabaseChangeWatch::Areas DatabaseChangeWatch::sqliteChanges()
{
    sqlite3 *db = SqliteHandle(m_dm.database());
    if (!db)
        return {};
    const qint64 version = dataVersion(db);
    const Areas own = m_ownWrites;
    m_ownWrites = {};
    if (version == m_dataVersion) {
        // Only this connection wrote: what it wrote becomes what was seen,
        // without telling anyone (and records stored here cost nothing).
        if (own) {
            const QHash<Area, quint64> now = fingerprints(own);
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                m_seen[it.key()] = it.value();
        }
        return {};
    }
    // Another connection committed: only the tables can say what it changed.
    // An area this connection wrote in the same tick is told as well (the
    // tables cannot say who changed what): one reload too many, never one too few.
    m_dataVersion = version;
    const QHash<Area, quint64> now = fingerprints(AllAreas);
    Areas areas;
    // Only areas whose fingerprint differs are reported, so a commit to other tables, such as
    // records, reports nothing.
    for (Area area : kAreas)
        if (now.value(area) != m_seen.value(area))
            areas |= area;
    m_seen = now;
    return areas;
}

QHash<DatabaseChangeWatch::Area, quint64> DatabaseChangeWatch::fingerprints(Areas areas) const
{
    QHash<Area, quint64> result;
    for (const WatchedTable &t : kWatched) {
        if (!(areas & t.area))
            continue;
        // The first table of an area seeds from the FNV offset basis. A second table of the same
        // area continues from the first, so Userinfo and UserPower give one Persons value.
        quint64 &hash = result[t.area];
        const quint64 table = fingerprintOf(QString::fromLatin1(t.name));
        hash = mix(hash ? hash : 14695981039346656037ULL, &table, sizeof table);
    }
    return result;
}

// Every value of every row, photos by their length only (reading them all
// would cost more than the reload this saves).
quint64 DatabaseChangeWatch::fingerprintOf(const QString &table) const
{
    const QSqlRecord columns = m_dm.database().record(table);
    // An empty record means the table is not there, and it hashes as 0.
    if (columns.isEmpty())
        return 0;
    QStringList select;
    for (int i = 0; i < columns.count(); ++i) {
        const QString name = columns.fieldName(i);
        select << (name.compare(QLatin1String("Picture"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("length(%1)").arg(name)
                       : name);
    }
    QSqlQuery q(m_dm.database());
    q.setForwardOnly(true);
    quint64 hash = 14695981039346656037ULL;
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1Char(',')), table)))
        return 0;
    const int count = int(select.size());
    while (q.next()) {
        for (int i = 0; i < count; ++i) {
            const QVariant v = q.value(i);
            // NULL hashes as \x01, so it differs from an empty string. \x1f after each value and
            // \x1e after each row keep ("ab","c") apart from ("a","bc").
            const QString text = v.isNull() ? QStringLiteral("\x01") : v.toString();
            hash = mix(hash, text.constData(), text.size() * qsizetype(sizeof(QChar)));
            hash = mix(hash, "\x1f", 1);
        }
        hash = mix(hash, "\x1e", 1);
    }
    return hash;
}

// Installs a statement-level trigger on each watched table present in the current schema, all
// calling one function that sends "schema.table" on Channel. SQLite or a closed database needs
// nothing and returns true.
bool EnsureChangeNotices(const TDM &dm, QString *error)
{
    if (dm.engine() != SqlEngine::Postgres || !dm.isOpen())
        return true;
    const TDM::SchemaLock lock(dm);
    QStringList tables;
    for (const WatchedTable &t : kWatched)
        if (dm.tableExists(QString::fromLatin1(t.name)))
            tables << QString::fromLatin1(t.name);
    QSqlQuery made = dm.run(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                           "WHERE t.tgname = '%1' AND c.relnamespace = current_schema()::regnamespace")
                                .arg(QLatin1String(kTriggerName)));
    // When the number of these triggers in the schema equals the number of watched tables present,
    // everything is in place and nothing is rewritten.
    if (made.next() && made.value(0).toInt() == tables.size())
        return true;
    // Releases the count's result before the statements below run on the same connection.
    made.finish();

    auto fail = [error](const QSqlQuery &q) {
        if (error)
            *error = q.lastError().text();
        return false;
    };
    // The schema goes with the table: stations of several schemas may share one database.
    QSqlQuery function = dm.run(QStringLiteral(
        "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "PERFORM pg_notify('%2', TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME); RETURN NULL; END $$")
                                    .arg(QLatin1String(kTriggerName), QLatin1String(DatabaseChangeWatch::Channel)));
    if (!function.isActive())
        return fail(function);
    // Each trigger is dropped before it is made, so the steps can be repeated when some tables
    // already have it.
    for (const QString &table : std::as_const(tables)) {
        // One notice per statement and table; PostgreSQL folds repeats within a transaction.
        for (const QString &sql :
             {QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2"),
              QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 "
                             "FOR EACH STATEMENT EXECUTE PROCEDURE %1()")}) {
            QSqlQuery q = dm.run(sql.arg(QLatin1String(kTriggerName), table));
            if (!q.isActive())
                return fail(q);
        }
    }
    return true;
}

} // namespace velora
