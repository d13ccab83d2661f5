#include "store/app_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velora {

AppDir::AppDir(QString path) : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path.append(QLatin1Char('/'));
}

QString AppDir::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velora-station");
}

AppDir AppDir::fromArguments(const QStringList &arguments, const QString &defaultDir)
{
    const QString option = QStringLiteral("--app-dir");
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return AppDir(arguments[i + 1]);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return AppDir(arguments[i].mid(option.size() + 1));
    }
    return AppDir(defaultDir);
}

bool AppDir::prepare(QString *error) const
{
    for (const QString &sub : {QString(), QStringLiteral("Template"), QStringLiteral("Log"), QStringLiteral("AttPic")}) {
        const QString dir = m_path + sub;
        if (!QDir().mkpath(dir)) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(dir);
            return false;
        }
    }
    return true;
}

} // namespace velora
