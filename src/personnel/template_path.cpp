/*
 * Builds the Template folder and per-slot file paths; slots 1-10 map to file suffixes 0-9, so
 * person 42 slot 1 is "Template/42_0.tmr".
 */
#include "personnel/template_path.h"

#include <QDir>

namespace velora {

QString TemplateFolder(const QString &appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Template"));
}

QString TemplatePath(const QString &appDir, qint64 personId, int slot)
{
    return TemplateFolder(appDir) + QLatin1Char('/') + QString::number(personId) + QLatin1Char('_') +
           QString::number(slot - 1) + QStringLiteral(".tmr");
}

} // namespace velora
