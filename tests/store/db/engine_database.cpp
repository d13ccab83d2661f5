/*
 * Gives each test a database of its own for the engine of the current global row: a file in a
 * temporary folder for SQLite, or a PostgreSQL schema named after the process and a counter. The
 * constructor reads the row, creates the schema on a short-lived admin connection and puts the
 * schema into the connection's search_path. The destructor drops the schema again. execJetDirectly
 * maps statements from the Jet dialect and runs them on a connection of its own, and
 * OpenStationDatabase opens a TDM on the connection, upgrades its schema and can seed the status
 * list.
 */
#include "engine_database.h"

#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <atomic>

namespace velora::test {

namespace {
// The number is read and incremented in one step, so each object in the process gets a different
// schema name.
std::atomic<int> databaseCounter{0};
const char *const PgVariable = "VELORA_TEST_PG";
} // namespace

void addEngineRows()
{
    // The engine is stored as an int. EngineDatabase reads it back with QFETCH_GLOBAL, so it must
    // be built during a test of a class whose global data came from here.
    QTest::addColumn<int>("engine");
    QTest::newRow("SQLite") << static_cast<int>(SqlEngine::Sqlite);
    QTest::newRow("PostgreSQL") << static_cast<int>(SqlEngine::Postgres);
}

EngineDatabase::EngineDatabase()
{
    QFETCH_GLOBAL(int, engine);
    m_engine = static_cast<SqlEngine>(engine);
    if (m_engine == SqlEngine::Sqlite) {
        // An unusable temporary folder is recorded as an error, but the connection is still filled
        // in; callers check error().
        if (!m_dir.isValid())
            m_error = QStringLiteral("no temporary folder");
        m_connection = DbConnection::defaultFor(m_dir.path());
        return;
    }

    const QString text = qEnvironmentVariable(PgVariable);
    // A missing variable gives a reason to skip rather than an error. m_schema stays empty, so the
    // destructor does nothing.
    if (text.isEmpty()) {
        m_skipReason = QStringLiteral("PostgreSQL not tested: set %1 (scripts/start-postgres.sh prints it)")
                           .arg(QLatin1String(PgVariable));
        return;
    }
    m_connection = DbConnection::parse(text, QString());
    if (m_connection.driver != QLatin1String("QPSQL")) {
        m_error = QStringLiteral("%1 does not name the QPSQL driver").arg(QLatin1String(PgVariable));
        return;
    }
    // For example, process 4321's first object gets "velora_t4321_0".
    m_schema = QStringLiteral("velora_t%1_%2").arg(QCoreApplication::applicationPid()).arg(databaseCounter++);
    {
        QSqlDatabase admin = openOwnConnection(QStringLiteral("velora_test_admin"), false);
        QSqlQuery q(admin);
        // Dropping first clears a schema left behind under the same name by an earlier run.
        if (!admin.isOpen())
            m_error = admin.lastError().text();
        else if (!q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema))
                 || !q.exec(QStringLiteral("CREATE SCHEMA %1").arg(m_schema)))
            m_error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("velora_test_admin"));
    // TDMs opened from connection() then search this schema first.
    m_connection.options.insert(QStringLiteral("options"), QStringLiteral("-csearch_path=") + m_schema);
}

EngineDatabase::~EngineDatabase()
{
    if (m_schema.isEmpty())
        return;
    {
        QSqlDatabase admin = openOwnConnection(QStringLiteral("velora_test_admin"), false);
        // A failure while dropping is ignored.
        QSqlQuery(admin).exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("velora_test_admin"));
}

// inSchema selects the test's schema. Otherwise client_min_messages=warning hides notices such as
// the one DROP SCHEMA IF EXISTS gives for a missing schema.
QSqlDatabase EngineDatabase::openOwnConnection(const QString &name, bool inSchema) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_connection.driver, name);
    db.setDatabaseName(m_connection.database);
    if (m_engine == SqlEngine::Postgres) {
        db.setHostName(m_connection.host);
        // A port of zero or less leaves the driver's default in place.
        if (m_connection.port > 0)
            db.setPort(m_connection.port);
        db.setUserName(m_connection.user);
        if (inSchema)
            db.setConnectOptions(QStringLiteral("options=-csearch_path=") + m_schema);
        else
            db.setConnectOptions(QStringLiteral("options=-cclient_min_messages=warning"));
    }
    // The result of open is not checked here; callers check isOpen() and lastError().
    db.open();
    return db;
}

bool EngineDatabase::execJetDirectly(const QStringList &jetStatements, QString *error)
{
    bool ok = true;
    {
        QSqlDatabase db = openOwnConnection(QStringLiteral("velora_test_direct"), true);
        QSqlQuery q(db);
        if (!db.isOpen()) {
            ok = false;
            *error = db.lastError().text();
        }
        for (const QString &jet : jetStatements) {
            // One Jet statement can map to several statements for the engine.
            for (const QString &statement : mapJetStatement(jet, m_engine)) {
                // After the first failure, including a connection that did not open, later
                // statements are skipped and error keeps that first failure.
                if (ok && !q.exec(statement)) {
                    ok = false;
                    *error = statement + QStringLiteral(": ") + q.lastError().text();
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("velora_test_direct"));
    return ok;
}

std::unique_ptr<TDM> OpenStationDatabase(const EngineDatabase &db, bool seedStatus, QString *error)
{
    auto dm = std::make_unique<TDM>();
    // On failure, error holds whatever open() wrote.
    if (!dm->open(db.connection(), error))
        return nullptr;
    UpgradeSchema(*dm);
    StatusCache cache;
    // The StatusCache is a local object; only what SeedStatus writes to the database remains.
    if (seedStatus && !SeedStatus(*dm, cache)) {
        *error = QStringLiteral("the status list could not be seeded");
        return nullptr;
    }
    return dm;
}

} // namespace velora::test
