#pragma once

#include "store/db/jet_dialect.h"
#include "store/db_connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace velora {
class TDM;
}

namespace velora::test {

// Test functions of a class whose initTestCase_data() calls addEngineRows() run
// once per engine: "SQLite" always, "PostgreSQL" against the server named by
// VELORA_TEST_PG (a connection text such as
// "Driver=QPSQL;Host=127.0.0.1;Port=5433;Database=velora_test;User=velora",
// the password coming from PGPASSFILE or PGPASSWORD).
void addEngineRows();

// An empty database for the engine of the current global row: a fresh SQLite
// file, or a fresh PostgreSQL schema of its own that the connection searches
// first (so that test programs running side by side do not meet). Dropped again
// when the object goes.
class EngineDatabase {
public:
    EngineDatabase();
    ~EngineDatabase();
    EngineDatabase(const EngineDatabase &) = delete;
    EngineDatabase &operator=(const EngineDatabase &) = delete;

    // Non-empty when this engine is not available here; the test is to be skipped.
    const QString &skipReason() const { return m_skipReason; }
    // Non-empty when preparing the database failed.
    const QString &error() const { return m_error; }

    SqlEngine engine() const { return m_engine; }
    const DbConnection &connection() const { return m_connection; }

    // Runs statements in the Jet dialect on a connection of the test's own, as
    // an older station would have left them; false with the first failure.
    bool execJetDirectly(const QStringList &jetStatements, QString *error);

private:
    QSqlDatabase openOwnConnection(const QString &name, bool inSchema) const;

    SqlEngine m_engine = SqlEngine::Sqlite;
    DbConnection m_connection;
    QTemporaryDir m_dir;
    QString m_schema;
    QString m_skipReason;
    QString m_error;
};

// The station's data module on the database, brought up to date as at a
// station's first start, with the status list seeded when asked. Null, with
// why, when the database does not open or the status list cannot be seeded.
std::unique_ptr<TDM> OpenStationDatabase(const EngineDatabase &db, bool seedStatus, QString *error);

} // namespace velora::test
