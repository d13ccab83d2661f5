#pragma once

#include <QString>
#include <QtGlobal>

namespace velora {

// Where the station keeps the template of one finger slot (1-10) of a person:
// "Template/<person number>_<slot - 1>.tmr" under the station folder.
QString TemplatePath(const QString &appDir, qint64 personId, int slot);
// The folder those files live in.
QString TemplateFolder(const QString &appDir);

} // namespace velora
