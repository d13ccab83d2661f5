#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velora {

// The operator picked a language from the list (or the stored one was found at
// start-up): the language becomes current, the main window takes its font and
// is relabelled. False, with the keys, when a number in LanguageOptions was not
// a number; the window should tell the operator.
bool ApplyLanguage(QWidget *mainWindow, const QString &folder, const QString &languageName,
                   QStringList *rejectedKeys = nullptr);

// The stored language is not in the list: built-in texts and font; the caption
// gets the version and becomes the application's display name.
void ApplyBuiltInLanguage(QWidget *mainWindow, const QString &folder);

} // namespace velora
