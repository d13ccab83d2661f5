#pragma once

#include <QString>

namespace velora {

// The PostgreSQL client's password file: the file PGPASSFILE names, else
// ~/.pgpass; lines "host:port:database:user:password" with ':' and '\' escaped
// by '\'. The client reads it only while no one but its owner can, so the
// station keeps it at mode 0600. This is where a database password the
// operator gives the station lives; never the settings file.
class PgPassFile {
public:
    static QString defaultPath();
    explicit PgPassFile(QString path = defaultPath()) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    // Puts the password for exactly this server, database and user: replaces
    // their line or appends one, keeps every other line, and leaves the file
    // readable and writable by its owner only. An empty host is "localhost" and
    // port 0 is 5432, as the client matches them.
    bool store(const QString &host, int port, const QString &database, const QString &user, const QString &password,
               QString *error = nullptr) const;
    // Whether a line of the file (wildcards "*" included) gives a password for these.
    bool hasPasswordFor(const QString &host, int port, const QString &database, const QString &user) const;

    static QString escape(const QString &field);

private:
    QString m_path;
};

} // namespace velora
