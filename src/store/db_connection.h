#pragma once

#include <QMap>
#include <QString>

namespace velora {

// The DBConnection setting: "key=value" pairs separated by ';'. The embedded
// database is SQLite in the station folder; PostgreSQL is chosen by
// Driver=QPSQL with Host, Port, Database and User. A password never lives in
// the settings file: the PostgreSQL client takes it from its password file
// (~/.pgpass, or the file PGPASSFILE names) or from PGPASSWORD.
struct DbConnection {
    QString driver;  // "QSQLITE" or "QPSQL"
    QString database;  // a file path for SQLite, a database name for PostgreSQL
    QString host;
    int port = 0;
    QString user;
    QMap<QString, QString> options;  // other keys, passed on to the driver
    // A password found in the stored text; it was dropped, and the text should be rewritten.
    bool droppedPassword = false;

    static constexpr const char *DefaultFileName = "velora.sqlite3";

    // An empty or blank text means the default: SQLite in the station folder.
    static DbConnection parse(const QString &text, const QString &appDirPath);
    static DbConnection defaultFor(const QString &appDirPath);
    // The text to store; never contains a password.
    QString toString() const;
    // The stored text with every password part taken out (Password=, Pwd=,
    // sslpassword=, Jet OLEDB:Database Password=, and what follows a password
    // that held a ';') and everything else kept as written.
    static QString withoutPassword(const QString &text, bool *removed = nullptr);
};

} // namespace velora
