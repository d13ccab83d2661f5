/*
 * Reads and updates the PostgreSQL client's password file. store loads every line, replaces the
 * first non-comment line whose unescaped host, port, database and user equal the given ones, or
 * appends one, then rewrites the whole file through QSaveFile with owner-only permissions.
 * hasPasswordFor scans the same lines but lets "*" match any value. Both map an empty host to
 * localhost and a port of 0 or less to 5432, so a line written by store is found by
 * hasPasswordFor.
 */
#include "store/pg_password_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <sys/stat.h>

namespace velora {

namespace {

QString hostField(const QString &host)
{
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

QString portField(int port)
{
    return QString::number(port > 0 ? port : 5432);
}

// The five fields of a line, escapes undone; fewer when the line is no entry.
QStringList fieldsOf(const QString &line)
{
    QStringList fields;
    QString field;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash takes the next character literally; a lone backslash at the end stays as
        // text.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            field += line[++i];
        } else if (c == QLatin1Char(':') && fields.size() < 4) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

bool matches(const QString &pattern, const QString &value)
{
    // Comparison is exact and case-sensitive.
    return pattern == QLatin1String("*") || pattern == value;
}

} // namespace

QString PgPassFile::defaultPath()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    // A non-empty PGPASSFILE wins over the home folder.
    return named.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : named;
}

QString PgPassFile::escape(const QString &field)
{
    QString escaped = field;
    // Backslashes are doubled before ':' is escaped; the other order would double the backslash
    // just added. For example, "a:b\c" becomes "a\:b\\c".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return escaped;
}

bool PgPassFile::store(const QString &host, int port, const QString &database, const QString &user,
                       const QString &password, QString *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, why);
        return false;
    };
    // A line break would split the entry into two lines of the file.
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("a password cannot hold a line break"));
    const QStringList key{hostField(host), portField(port), database, user};
    QStringList lines;
    QFile existing(m_path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return fail(existing.errorString());
        // A missing file starts with no lines. The empty piece after a final newline is dropped,
        // so an appended entry does not follow a blank line.
        lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        existing.close();
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString entry = QStringList{escape(key[0]), escape(key[1]), escape(key[2]), escape(key[3]), escape(password)}
                              .join(QLatin1Char(':'));
    bool replaced = false;
    for (QString &line : lines) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = fieldsOf(line);
        // Only an exact match on all four fields is replaced, never a wildcard line, and only the
        // first such line.
        if (fields.size() == 5 && fields.mid(0, 4) == key) {
            line = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << entry;

    // Creates the file's folder if it does not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // below leaves the old file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Owner only before a byte of it is written.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return fail(QStringLiteral("cannot make the file private to its owner"));
    // One entry per line, ending with a newline.
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool PgPassFile::hasPasswordFor(const QString &host, int port, const QString &database, const QString &user) const
{
    QFile file(m_path);
    // A missing or unreadable file means no password.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList key{hostField(host), portField(port), database, user};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = fieldsOf(line);
        if (fields.size() == 5 && matches(fields[0], key[0]) && matches(fields[1], key[1]) &&
            matches(fields[2], key[2]) && matches(fields[3], key[3]))
            return true;
    }
    return false;
}

} // namespace velora
