#include "text/language_list.h"

#include <QDir>
#include <QFileInfo>

namespace velora {

QStringList LanguageList(const QString &folder)
{
    // Case-sensitive, because a language is opened again as name + ".ini":
    // "English.INI" could be listed but never read on this file system.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ini")},
                                                           QDir::Files | QDir::CaseSensitive, QDir::Unsorted);
    QStringList names;
    for (const QFileInfo &file : files)
        names.append(file.completeBaseName());
    return names;
}

int LanguageIndex(const QStringList &languages, const QString &name)
{
    for (int i = 0; i < languages.size(); ++i)
        if (languages[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace velora
