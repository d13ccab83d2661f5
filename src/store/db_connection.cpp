/*
 * Turns the stored connection text into a DbConnection and back while keeping passwords out of
 * both. splitParts cuts the text at ';' outside quoted or braced values, and passwordParts marks
 * each part that is, or continues, a password. parse and withoutPassword both skip exactly the
 * marked parts, so they agree on what counts as secret. parse fills the named fields, keeps other
 * keys in options, and resolves a SQLite file against the station folder; toString writes the
 * fields back as text.
 */
#include "store/db_connection.h"

#include <QDir>
#include <QStringList>

namespace velora {

DbConnection DbConnection::defaultFor(const QString &appDirPath)
{
    DbConnection c;
    c.driver = QStringLiteral("QSQLITE");
    c.database = QDir(appDirPath).filePath(QString::fromLatin1(DefaultFileName));
    return c;
}

namespace {

// The parts of a connection text as written, split at every ';' outside a
// quoted ("…") or braced ({…}) value.
QStringList splitParts(const QString &text)
{
    QStringList parts;
    QString part;
    // closing holds the character that ends the current quoted or braced value, or is null outside
    // one; a ';' met inside is kept as text. For example, "Pwd={a;b};Host=x" gives "Pwd={a;b}" and
    // "Host=x". An unclosed quote or brace keeps the rest of the text in one part.
    QChar closing;
    for (const QChar c : text) {
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
        } else if (c == QLatin1Char('"')) {
            closing = QLatin1Char('"');
        } else if (c == QLatin1Char('{')) {
            closing = QLatin1Char('}');
        } else if (c == QLatin1Char(';')) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    // The last part is always appended. So an empty text yields one empty part, and a trailing ';'
    // yields an empty last part.
    parts << part;
    return parts;
}

QString keyOf(const QString &part)
{
    const int eq = static_cast<int>(part.indexOf(QLatin1Char('=')));
    // No '=' at all, or '=' as the first character, gives an empty key. Keys are trimmed and
    // lowercased, so " PWD =x" gives "pwd".
    return eq <= 0 ? QString() : part.left(eq).trimmed().toLower();
}

bool isPasswordKey(const QString &key)
{
    return key == QLatin1String("pwd") || key.contains(QLatin1String("password"));
}

// Keys a connection text may carry besides a password; anything else right
// after a password is taken for the rest of a password that held a ';'.
bool isKnownKey(const QString &key)
{
    static const QStringList known{
        "driver", "database", "dbname", "host", "hostaddr", "port", "user", "uid", "user id", "username",
        "data source", "provider", "server", "initial catalog", "mode", "extended properties",
        "persist security info", "integrated security", "trusted_connection", "sslmode", "sslcert", "sslkey",
        "sslrootcert", "sslcrl", "requiressl", "connect_timeout", "application_name", "options", "service"};
    // An empty key, from a part without '=', is unknown. So in "Pwd=a;b;Host=h" the part "b" is
    // taken for the rest of the password.
    return known.contains(key) || key.startsWith(QLatin1String("jet oledb:")) ||
           key.startsWith(QLatin1String("qsqlite_")) || isPasswordKey(key);
}

// True for the parts that are (or continue) a password.
QList<bool> passwordParts(const QStringList &parts)
{
    QList<bool> secret;
    // Once a password key is seen, every later part stays secret until a part with a known
    // non-password key. For "Pwd=a;b;Host=h" this gives true, true, false. An unknown key such as
    // "foo=1" after a password is also dropped.
    bool inPassword = false;
    for (const QString &part : parts) {
        const QString key = keyOf(part);
        if (isPasswordKey(key))
            inPassword = true;
        else if (inPassword && isKnownKey(key))
            inPassword = false;
        secret << inPassword;
    }
    return secret;
}

} // namespace

QString DbConnection::withoutPassword(const QString &text, bool *removed)
{
    const QStringList parts = splitParts(text);
    const QList<bool> secret = passwordParts(parts);
    QStringList kept;
    for (int i = 0; i < parts.size(); ++i)
        if (!secret[i])
            kept << parts[i];
    // removed is true when any part was dropped. Kept parts are rejoined untrimmed, exactly as
    // written.
    if (removed)
        *removed = kept.size() != parts.size();
    return kept.join(QLatin1Char(';'));
}

DbConnection DbConnection::parse(const QString &text, const QString &appDirPath)
{
    if (text.trimmed().isEmpty())
        return defaultFor(appDirPath);
    DbConnection c;
    const QStringList parts = splitParts(text);
    const QList<bool> secret = passwordParts(parts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Password parts set droppedPassword and never reach any field or option.
        if (secret[i]) {
            c.droppedPassword = true;
            continue;
        }
        const QString key = keyOf(part);
        // Parts without a key, such as the empty ones in ";;", are ignored.
        if (key.isEmpty())
            continue;
        // The value is everything after the first '=', trimmed. So "Options=-c a=b" keeps "-c
        // a=b".
        const QString value = part.mid(part.indexOf(QLatin1Char('=')) + 1).trimmed();
        // The driver is upper-cased, so "qpsql" becomes "QPSQL". Keys are already lowercased, so
        // "DBName" and "Database" both fill database. A port that is not a number gives 0, which
        // toString then leaves out.
        if (key == QLatin1String("driver"))
            c.driver = value.toUpper();
        else if (key == QLatin1String("database") || key == QLatin1String("dbname"))
            c.database = value;
        else if (key == QLatin1String("host"))
            c.host = value;
        else if (key == QLatin1String("port"))
            c.port = value.toInt();
        else if (key == QLatin1String("user"))
            c.user = value;
        else
            c.options.insert(part.left(part.indexOf(QLatin1Char('='))).trimmed(), value);
    }
    if (c.driver.isEmpty())
        c.driver = QStringLiteral("QSQLITE");
    // Only for SQLite: a missing database becomes DefaultFileName, and a relative path is resolved
    // against appDirPath, e.g. "data/x.db" becomes appDirPath/data/x.db. A PostgreSQL database
    // name is left as given.
    if (c.driver == QLatin1String("QSQLITE")) {
        if (c.database.isEmpty())
            c.database = QString::fromLatin1(DefaultFileName);
        if (QDir::isRelativePath(c.database))
            c.database = QDir(appDirPath).filePath(c.database);
    }
    return c;
}

QString DbConnection::toString() const
{
    // Driver and Database are written even when empty; host, port and user only when set; options
    // in the map's sorted key order.
    QStringList parts{QStringLiteral("Driver=") + driver, QStringLiteral("Database=") + database};
    if (!host.isEmpty())
        parts << QStringLiteral("Host=") + host;
    if (port > 0)
        parts << QStringLiteral("Port=") + QString::number(port);
    if (!user.isEmpty())
        parts << QStringLiteral("User=") + user;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char(';'));
}

} // namespace velora
