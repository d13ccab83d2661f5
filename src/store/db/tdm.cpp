/*
 * Wraps one named Qt SQL connection to SQLite or PostgreSQL. open checks the driver, creates a new
 * SQLite file privately, opens the connection, tunes the session, probes with a read, then creates
 * the delivered tables under the schema lock. run either executes a statement directly or prepares
 * it and binds values by position; runStatements and execJet run lists, in one transaction when
 * there is more than one statement. explain turns engine error codes into operator messages, and
 * hasRecordKey, tableExists and lastInsertKey read each engine's catalog.
 */
#include "store/db/tdm.h"

#include "store/db/db_values.h"
#include "store/db/delivered_schema.h"
#include "store/db/mem_record_sets.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QTimeZone>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace velora {

namespace {

// Gives each TDM its own connection name (velora_tdm_0, velora_tdm_1, and so on), so several
// instances can be registered at once. It is atomic, so instances built on different threads still
// get different numbers.
std::atomic<int> connectionCounter{0};

// lastInsertKey pastes names straight into SQL text, so only identifier-shaped names pass:
// "Check-in" and "" fail.
bool isPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    return re.match(name).hasMatch();
}

// QDateTime values, and QDate values taken at the start of their day, go through dateTimeParam;
// every other value is bound unchanged.
QVariant bindable(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return dateTimeParam(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<QDate>())
        return dateTimeParam(value.toDate().startOfDay());
    return value;
}

// SQLite makes a new database file with the modes the umask leaves, and its
// journal, -wal and -shm files take the database file's modes. A new file is
// made here first, empty (which SQLite takes for a new database) and the
// user's alone, so the persons it will hold are private whoever starts the station.
void createPrivately(const QString &path)
{
    // Empty names, in-memory databases and URI names have no plain file path to create.
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:")))
        return;
    // O_EXCL makes the call fail when the file already exists, so an existing database keeps its
    // modes and content. A failure here is ignored, and the open that follows reports any real
    // problem.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

TDM::TDM()
    : m_connectionName(QStringLiteral("velora_tdm_%1").arg(connectionCounter++)),
      m_memUser(createMemUser()),
      m_memRecord(createMemRecord()),
      m_memMessage(createMemMessage()),
      m_memAttPic(createMemAttPic())
{
}

TDM::~TDM()
{
    close();
}

bool TDM::open(const DbConnection &connection, QString *error)
{
    // Reopening closes the old connection first; fail closes as well, so a failed open leaves no
    // registered connection behind.
    close();
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        close();
        return false;
    };

    const std::optional<SqlEngine> engine = engineForDriver(connection.driver);
    if (!engine)
        return fail(QStringLiteral("unsupported database driver \"%1\"").arg(connection.driver));
    // Driver names are upper-cased to Qt's form, so "qsqlite" becomes QSQLITE.
    if (!QSqlDatabase::isDriverAvailable(connection.driver.toUpper()))
        return fail(QStringLiteral("the Qt SQL driver %1 is not installed").arg(connection.driver));
    m_engine = *engine;

    if (m_engine == SqlEngine::Sqlite)
        createPrivately(connection.database);
    bool opened = false;
    QString openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(connection.driver.toUpper(), m_connectionName);
        db.setDatabaseName(connection.database);
        if (m_engine == SqlEngine::Sqlite) {
            // Other processes may hold the file for a moment.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            db.setHostName(connection.host);
            // With no port given (zero or less), the driver's default port is used.
            if (connection.port > 0)
                db.setPort(connection.port);
            db.setUserName(connection.user);
            QStringList options;
            // Each option becomes key=value, and the pairs are joined with ';', the form
            // setConnectOptions takes.
            for (auto it = connection.options.cbegin(); it != connection.options.cend(); ++it)
                options << it.key() + QLatin1Char('=') + it.value();
            db.setConnectOptions(options.join(QLatin1Char(';')));
        }
        opened = db.open();
        if (!opened)
            openError = db.lastError().text();
    }
    // Set before the open check so that the failure message can name the database.
    m_databaseName = connection.database;
    if (!opened)
        return fail(openError.trimmed().isEmpty() ? QStringLiteral("the database %1 cannot be opened").arg(m_databaseName)
                                                  : QStringLiteral("the database %1 cannot be opened: %2")
                                                        .arg(m_databaseName, openError.trimmed()));

    prepareSession();
    // The first read shows a file that is no database, or one that cannot be read.
    QSqlQuery probe = run(m_engine == SqlEngine::Sqlite ? QStringLiteral("SELECT count(*) FROM sqlite_master")
                                                        : QStringLiteral("SELECT 1"));
    if (!probe.isActive())
        return fail(explain(probe.lastError()));
    // Releases the probe's result before the schema work starts on the same connection.
    probe.finish();
    QString schemaError;
    bool created = false;
    {
        const SchemaLock lock(*this);
        created = createDeliveredTablesIfNew(*this, &schemaError);
    }
    if (!created)
        return fail(schemaError);
    return true;
}

namespace {
// Any number the station's own; the same for every station on the server.
constexpr qint64 SchemaLockKey = 0x56656c6f72610001;  // "Velora", 1
}

void TDM::lockSchema() const
{
    // Nothing happens on SQLite. On PostgreSQL this takes a session-level advisory lock on a key
    // shared by every station, so schema work from two stations runs one after the other.
    if (m_engine == SqlEngine::Postgres)
        run(QStringLiteral("SELECT pg_advisory_lock(:key)"), {SchemaLockKey});
}

void TDM::unlockSchema() const
{
    // Advisory locks taken by one session stack, so each lockSchema needs exactly one
    // unlockSchema.
    if (m_engine == SqlEngine::Postgres)
        run(QStringLiteral("SELECT pg_advisory_unlock(:key)"), {SchemaLockKey});
}

void TDM::prepareSession()
{
    if (m_engine == SqlEngine::Sqlite) {
        // A write-ahead log commits a page of records with one sync instead of
        // several; FULL keeps every commit on disk before records are marked
        // read on a terminal. The file stays shareable with other readers.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        run(QStringLiteral("PRAGMA synchronous=FULL"));
        return;
    }
    // Server notices (implicit indexes, objects skipped) would only clutter the station's output.
    run(QStringLiteral("SET client_min_messages TO warning"));
    // now() defaults give the station's local time, as Jet did.
    run(QStringLiteral("SELECT set_config('TimeZone', :zone, false)"),
        {QString::fromUtf8(QTimeZone::systemTimeZoneId())});
}

void TDM::close()
{
    // The cached record-key answer belongs to this connection, so it is dropped on every close.
    m_recordKey.reset();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The false argument fetches the connection without opening it again just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TDM::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase TDM::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery TDM::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(database());
    // PostgreSQL prepares only queries and row changes, not statements such as DROP or SET.
    if (values.isEmpty()) {
        // With no values the statement is executed directly. Success or failure shows in the
        // returned query's isActive and lastError.
        query.exec(sql);
        return query;
    }
    // If preparing fails, the query is returned unexecuted, and its lastError says why.
    if (!query.prepare(sql))
        return query;
    // Values bind by position, so the list must follow the order of the placeholders in sql.
    for (const QVariant &value : values)
        query.addBindValue(bindable(value));
    query.exec();
    return query;
}

bool TDM::runStatements(const QStringList &statements, QString *error) const
{
    QSqlDatabase db = database();
    // A single statement runs without a transaction; a list of two or more runs in one transaction
    // and is rolled back at the first error.
    const bool atomic = statements.size() > 1;
    if (atomic && !db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            // Releases the failed query before the rollback.
            query = QSqlQuery();
            if (atomic)
                db.rollback();
            return false;
        }
    }
    // For a list, success also depends on the commit.
    return !atomic || db.commit();
}

bool TDM::execJet(const QString &jetStatement, QString *error) const
{
    return execJet(QStringList{jetStatement}, error);
}

bool TDM::execJet(const QStringList &jetStatements, QString *error) const
{
    QStringList statements;
    for (const QString &jet : jetStatements)
        statements << mapJetStatement(jet, m_engine);
    return runStatements(statements, error);
}

QString TDM::explain(const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    const QString what = error.text().trimmed();
    enum { Other, Full, ReadOnly, Damaged } cause = Other;
    if (m_engine == SqlEngine::Sqlite) {
        // For example, an extended code of 269 masks to 13 and reads as Full. A code that is not a
        // number reads as 0 and falls to Other.
        switch (code.toInt() & 0xFF) {  // the primary result code of an extended one
        case 13:  // SQLITE_FULL
            cause = Full;
            break;
        case 8:   // SQLITE_READONLY
        case 14:  // SQLITE_CANTOPEN
            cause = ReadOnly;
            break;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            cause = Damaged;
            break;
        default:
            break;
        }
    } else if (code == QLatin1String("53100")) {
        cause = Full;
    } else if (code == QLatin1String("25006")) {
        cause = ReadOnly;
    } else if (code == QLatin1String("XX001") || code == QLatin1String("XX002")) {
        cause = Damaged;
    }
    switch (cause) {
    case Full:
        return QStringLiteral("The disk holding the database %1 is full (%2): free some space and try again.")
            .arg(m_databaseName, what);
    case ReadOnly:
        return QStringLiteral("The database %1 cannot be written (%2): check that the station folder and the database "
                              "file are writable by this user.")
            .arg(m_databaseName, what);
    case Damaged:
        return QStringLiteral("The database %1 is damaged (%2): restore it from a backup, or move it away to start "
                              "with an empty one.")
            .arg(m_databaseName, what);
    case Other:
        break;
    }
    return QStringLiteral("The database %1 failed: %2").arg(m_databaseName, what);
}

bool TDM::hasRecordKey() const
{
    // Once a connection has answered, the cached answer is returned without a query.
    if (m_recordKey)
        return *m_recordKey;
    bool found = false;
    if (m_engine == SqlEngine::Postgres) {
        // Counts unique two-column indexes on checkinout whose column names, lower-cased and
        // sorted, are exactly checktime and userid, so the column order inside the index does not
        // matter. When the table is missing, to_regclass gives null and the count is 0.
        QSqlQuery q = run(QStringLiteral(
            "SELECT count(*) FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
            "WHERE t.oid = to_regclass('checkinout') AND i.indisunique AND i.indnatts = 2 "
            "AND (SELECT array_agg(lower(a.attname::text) ORDER BY a.attname) FROM pg_attribute a "
            "     WHERE a.attrelid = t.oid AND a.attnum = ANY(i.indkey)) = ARRAY['checktime','userid']"));
        found = q.next() && q.value(0).toInt() > 0;
    } else {
        // First gathers the names of every unique index, then reads each index's columns
        // lower-cased and sorted. A match needs exactly those two columns.
        QSqlQuery indexes = run(QStringLiteral("SELECT name FROM pragma_index_list('Checkinout') WHERE \"unique\" = 1"));
        QStringList names;
        while (indexes.next())
            names << indexes.value(0).toString();
        for (const QString &index : names) {
            QSqlQuery columns = run(QStringLiteral("SELECT lower(name) FROM pragma_index_info(:index) ORDER BY name"), {index});
            QStringList cols;
            while (columns.next())
                cols << columns.value(0).toString();
            found = found || cols == QStringList{QStringLiteral("checktime"), QStringLiteral("userid")};
        }
    }
    // The answer is cached only while the connection is open, so a false that came from failed
    // queries on a closed connection is not kept.
    if (isOpen())
        m_recordKey = found;
    return found;
}

bool TDM::tableExists(const QString &name) const
{
    if (!isPlainName(name))
        return false;
    // Both lookups ignore case: to_regclass folds the unquoted name to lower case, and SQLite
    // compares with NOCASE. Views count as tables too.
    QSqlQuery query = m_engine == SqlEngine::Postgres
        ? run(QStringLiteral("SELECT to_regclass(:name) IS NOT NULL"), {name})
        : run(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = :name COLLATE NOCASE"),
              {name});
    return query.next() && query.value(0).toBool();
}

QVariant TDM::lastInsertKey(const QString &table, const QString &keyColumn) const
{
    if (!isPlainName(table) || !isPlainName(keyColumn))
        return {};
    // SQLite: the key may be the rowid itself or a column numbered by a trigger.
    QSqlQuery query = m_engine == SqlEngine::Postgres
        ? run(QStringLiteral("SELECT currval(pg_get_serial_sequence(:table, :column))"), {table, keyColumn.toLower()})
        : run(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()").arg(keyColumn, table));
    return query.next() ? query.value(0) : QVariant();
}

QSqlQuery TDM::QryUser(const QString &sql, const QVariantList &values) const
{
    return run(sql, values);
}

QSqlQuery TDM::QryRecord(const QString &rq1, const QString &rq2) const
{
    // Both dates go through dateParam and bind in order, so rq1 fills the first placeholder of
    // QryRecordSql and rq2 the second.
    return run(QString::fromLatin1(QryRecordSql), {dateParam(rq1), dateParam(rq2)});
}

QSqlQuery TDM::QryStatus() const
{
    return run(QString::fromLatin1(QryStatusSql));
}

QSqlQuery TDM::QryRecStatus() const
{
    return run(QString::fromLatin1(QryRecStatusSql));
}

QSqlQuery TDM::TerminalPermissions() const
{
    return run(QString::fromLatin1(TerminalPermissionsSql));
}

} // namespace velora
