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

DbConnection DbConnection::parse(const QString &text, const QString &appDirPath)
{
    if (text.trimmed().isEmpty())
        return defaultFor(appDirPath);
    DbConnection c;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = static_cast<int>(part.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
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
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            c.droppedPassword = true;
        else
            c.options.insert(part.left(eq).trimmed(), value);
    }
    if (c.driver.isEmpty())
        c.driver = QStringLiteral("QSQLITE");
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
