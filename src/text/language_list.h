#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// The languages offered: the base names of the "*.ini" files in the folder, in
// the order the file system lists them.
QStringList LanguageList(const QString &folder);

// The position of a stored language name in the list, ignoring case as the
// list's own search does; -1 when it is not there.
int LanguageIndex(const QStringList &languages, const QString &name);

} // namespace velora
