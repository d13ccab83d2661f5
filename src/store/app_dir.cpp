#include "store/app_dir.h"

#include <QDir>
#include <QFileInfo>

namespace velora {

AppDir::AppDir(QString path) : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path.append(QLatin1Char('/'));
}

AppDir AppDir::fromArguments(const QStringList &arguments, const QString &programDir)
{
    const QString option = QStringLiteral("--app-dir");
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return AppDir(arguments[i + 1]);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return AppDir(arguments[i].mid(option.size() + 1));
    }
    return AppDir(programDir);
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
