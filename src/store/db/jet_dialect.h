#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

enum class SqlEngine { Sqlite, Postgres };

// The engine behind a Qt SQL driver name ("QSQLITE", "QPSQL"); nothing for others.
std::optional<SqlEngine> engineForDriver(const QString &driverName);

// Turns one statement of the station's schema, written in the Jet dialect the
// station has always issued (Int IDENTITY (1, 1), Bit, Datetime, Image,
// varchar(n), now(), "ALTER TABLE t ADD a type, b type"), into the statements
// that do the same on the engine. The result holds more than one statement
// when the engine needs several steps (SQLite adds one column per ALTER and
// numbers an added auto-number column through a trigger); they belong together
// and are to run as one transaction.
//
// SQLite keeps date-times as the text "yyyy-MM-dd HH:mm:ss" and its Datetime
// columns refuse any other form, so that a value bound the wrong way fails
// loudly instead of slipping past the unique key of the records.
QStringList mapJetStatement(const QString &jetStatement, SqlEngine engine);

} // namespace velora
