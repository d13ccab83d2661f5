#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// Makes the named language of the folder the current one: its code page
// (PageCode, 0 standing for the system ANSI code page), font (FontName,
// FontSize, FontCharSet) and message-box captions. A value that is not a number
// leaves the earlier setting in place and its key is added to rejectedKeys;
// the result is false then. The windows relabel themselves afterwards.
bool ApplyLanguage(const QString &folder, const QString &languageName, QStringList *rejectedKeys = nullptr);

// No stored language in the list: the program's own texts, font and captions in
// the system ANSI code page; every LangText then yields its default.
void ApplyBuiltInLanguage(const QString &folder);

// Reads the two message-box captions of the current language again.
void ReloadMessageCaptions();

} // namespace velora
