#pragma once

#include "store/db/jet_dialect.h"
#include "store/db/mem_table.h"
#include "store/db_connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

namespace velora {

// The data module: the one database connection of the station, its standing
// queries and the in-memory record sets. Main thread only.
//
// Queries handed out (run, the Qry... methods) belong to this connection and
// must be gone before close() or the module's end.
class TDM {
public:
    static constexpr const char *QryUserSql = "Select * from Userinfo order by Userid";
    static constexpr const char *QryRecordSql = "Select * from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2";
    static constexpr const char *QryStatusSql = "Select * from Status order by Statusid";
    static constexpr const char *QryRecStatusSql = "Select Clientid,ClientName,RecStatus,Clientnumber from FingerClient";
    static constexpr const char *TerminalPermissionsSql = "Select * from UserPower order by Userid,clientnumber";

    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Closes first. A database without the record table is new: it gets the
    // tables of a delivered database, which the schema upgrade then completes.
    bool open(const DbConnection &connection, QString *error = nullptr);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;
    SqlEngine engine() const { return m_engine; }

    // A free statement: prepares sql, binds values by position (0-based, in
    // order of appearance) and executes it. QDateTime and QDate values are bound
    // through dateTimeParam. The query tells its own failure (isActive, lastError).
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    // Statements of the station's schema in the Jet dialect, turned into the
    // engine's. All statements given, and all an engine needs for them, succeed
    // or fail together.
    bool execJet(const QString &jetStatement, QString *error = nullptr) const;
    bool execJet(const QStringList &jetStatements, QString *error = nullptr) const;

    bool tableExists(const QString &name) const;

    // Stations sharing one PostgreSQL database create and upgrade its schema
    // one after the other: whoever comes second waits, then finds the tables
    // complete instead of racing to create them. Taken per connection and
    // stackable; every lock needs its unlock. Nothing on SQLite.
    void lockSchema() const;
    void unlockSchema() const;
    class SchemaLock {
    public:
        explicit SchemaLock(const TDM &dm) : m_dm(dm) { m_dm.lockSchema(); }
        ~SchemaLock() { m_dm.unlockSchema(); }
        SchemaLock(const SchemaLock &) = delete;
        SchemaLock &operator=(const SchemaLock &) = delete;

    private:
        const TDM &m_dm;
    };
    // An operator's sentence for a database failure: the cause in words (disk
    // full, read-only, damaged file) and which database, with what to do.
    QString explain(const QSqlError &error) const;
    // Whether Checkinout has a unique key on (Userid, CheckTime), which refuses
    // a record stored before. Asked of the database once, then remembered.
    bool hasRecordKey() const;
    void forgetRecordKey() const { m_recordKey.reset(); }
    // The auto-number the database gave the row this connection has just
    // inserted into table (ask right after the insert); invalid when there is none.
    QVariant lastInsertKey(const QString &table, const QString &keyColumn) const;

    // The standing queries, executed (check isActive). QryUser takes the
    // department and search filters in place of its default statement.
    QSqlQuery QryUser(const QString &sql = QString::fromLatin1(QryUserSql), const QVariantList &values = {}) const;
    // Both bounds are date texts "yyyy-MM-dd" (the start of that day) or date-time texts.
    QSqlQuery QryRecord(const QString &rq1, const QString &rq2) const;
    QSqlQuery QryStatus() const;
    QSqlQuery QryRecStatus() const;
    QSqlQuery TerminalPermissions() const;

    MemTable &MemUser() { return *m_memUser; }
    MemTable &MemRecord() { return *m_memRecord; }
    MemTable &MemMessage() { return *m_memMessage; }
    MemTable &MemAttPic() { return *m_memAttPic; }

private:
    bool runStatements(const QStringList &statements, QString *error) const;
    void prepareSession();

    QString m_connectionName;
    QString m_databaseName;
    mutable std::optional<bool> m_recordKey;
    SqlEngine m_engine = SqlEngine::Sqlite;
    std::unique_ptr<MemTable> m_memUser;
    std::unique_ptr<MemTable> m_memRecord;
    std::unique_ptr<MemTable> m_memMessage;
    std::unique_ptr<MemTable> m_memAttPic;
};

} // namespace velora
