/*
 * Finds the language files a station can offer and chooses one for a fresh station. LanguageList
 * and LanguageIndex turn a folder into names and back again. DesktopLanguage chooses a name from
 * that list using the desktop locale. ShippedLanguageFolder finds the installed copies, and
 * SeedLanguageFiles copies them into the station folder without overwriting any file that is
 * already there. The names never include the ".ini" suffix, because every user adds it back again.
 */
#include "text/language_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velora {

QStringList LanguageList(const QString &folder)
{
    // Case-sensitive, because a language is opened again as name + ".ini":
    // "English.INI" could be listed but never read on this file system.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ini")},
                                                           QDir::Files | QDir::CaseSensitive, QDir::Unsorted);
    QStringList names;
    // completeBaseName drops only the last suffix, so "Chinese.Simplified.ini" is listed as
    // "Chinese.Simplified".
    for (const QFileInfo &file : files)
        names.append(file.completeBaseName());
    return names;
}

int LanguageIndex(const QStringList &languages, const QString &name)
{
    // The first match in list order wins when names differ only in case.
    for (int i = 0; i < languages.size(); ++i)
        if (languages[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString DesktopLanguage(const QLocale &desktop, const QStringList &languages)
{
    const QString chinese = QStringLiteral("Chinese");
    // A Chinese desktop gets "Chinese" even when no file of that name is listed. Its texts then
    // come from the built-in defaults.
    if (desktop.language() == QLocale::Chinese)
        return chinese;
    // QLocale's English language name is taken as a file name, e.g. QLocale::German gives
    // "German".
    const int own = LanguageIndex(languages, QLocale::languageToString(desktop.language()));
    if (own >= 0)
        return languages[own];
    const int english = LanguageIndex(languages, QStringLiteral("English"));
    // "Chinese" is returned here even when it is not in the list.
    return english >= 0 ? languages[english] : chinese;
}

QString ShippedLanguageFolder()
{
    QStringList candidates;
    // The environment variable comes first, and it is used even when it names a folder that does
    // not exist, as long as no later candidate exists either.
    const QString named = qEnvironmentVariable("VELORA_LANG_DIR");
    if (!named.isEmpty())
        candidates << named;
    // Without an application object there is no program directory, so only the environment
    // variable can give a folder.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        candidates << programDir + QStringLiteral("/lang")
                   << programDir + QStringLiteral("/../share/velora-station/lang");
    }
    for (const QString &folder : candidates)
        if (QFileInfo(folder).isDir())
            return QDir(folder).absolutePath();
    return {};
}

QStringList SeedLanguageFiles(const QString &shippedFolder, const QString &stationFolder)
{
    QStringList failures;
    // Seeding a folder into itself would copy each file onto itself, so nothing is done. An empty
    // shipped folder also means there is nothing to seed.
    if (shippedFolder.isEmpty() || QDir(shippedFolder) == QDir(stationFolder))
        return failures;
    for (const QString &name : LanguageList(shippedFolder)) {
        const QString fileName = name + QStringLiteral(".ini");
        const QString target = QDir(stationFolder).filePath(fileName);
        // An existing file is left untouched, even if it is older or differs from the shipped one.
        if (QFileInfo::exists(target))
            continue;
        QFile source(QDir(shippedFolder).filePath(fileName));
        if (!source.copy(target)) {
            // One failed copy does not stop the others. Each failure records the target path and
            // QFile's error text.
            failures << QStringLiteral("%1: %2").arg(target, source.errorString());
            continue;
        }
        // A copy takes the installed file's modes; in the station folder it is the user's like every other file.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    return failures;
}

} // namespace velora
