#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace velora {

// The languages offered: the base names of the "*.ini" files in the folder, in
// the order the file system lists them.
QStringList LanguageList(const QString &folder);

// The position of a stored language name in the list, ignoring case as the
// list's own search does; -1 when it is not there.
int LanguageIndex(const QStringList &languages, const QString &name);

// The language a station starts in when none is stored: on a Chinese desktop
// the program's own Chinese; on any other desktop the file named after the
// desktop's language ("German" for de_DE) when there is one, else "English"
// when that is listed; "Chinese" otherwise.
QString DesktopLanguage(const QLocale &desktop, const QStringList &languages);

// Where the language files shipped with the program are: $VELORA_LANG_DIR, else
// "lang" beside the program, else share/velora-station/lang of its install
// prefix; empty when none of them exists.
QString ShippedLanguageFolder();

// Copies every language file of the shipped folder that the station folder
// lacks, so a new station offers the shipped languages. A file already there
// is the operator's and stays as it is. Returns the files that could not be
// copied, each with why.
QStringList SeedLanguageFiles(const QString &shippedFolder, const QString &stationFolder);

} // namespace velora
