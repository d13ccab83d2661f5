#pragma once

#include "store/db_connection.h"

#include <QString>

namespace velora {

class AppDir;
struct Settings;

// Tries a database connection before the station takes it: opens it on a
// connection of its own, reads from it and closes it again. A password given
// here is used for this try only. SQLite: an existing file must be a database
// (opened read-only, so a wrong path is not turned into an empty database); a
// file still to be created needs a folder the station can write. PostgreSQL:
// the server must accept the user (a password from here, the password file or
// PGPASSWORD) and the database must exist. False with the reason in words.
bool CheckDbConnection(const DbConnection &connection, const QString &password, QString *error);

// What the database command did.
enum class DbChange { Unchanged, Saved, Failed };

// The database command: a connection other than the current one (or a new
// password for it) is tried first; only one that works is taken. A password
// given goes to the PostgreSQL password file (PgPassFile), never to the
// settings; then DBConnection is written. The station must reopen its database
// (it restarts) to use it.
DbChange ChangeDbConnection(Settings &settings, const AppDir &appDir, const DbConnection &wanted,
                            const QString &password, QString *error);

// The user the PostgreSQL client logs in as when the connection names none.
QString EffectiveDbUser(const DbConnection &connection);

} // namespace velora
