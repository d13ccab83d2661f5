/*
 * Switches the station's language and brings the main window along: the text layer makes the
 * language current, then the window takes the language font and is either relabelled or given a
 * fresh caption.
 */
#include "ui/apply_language_window.h"

#include "text/apply_language.h"
#include "ui/language_font.h"
#include "ui/localize_main_form.h"

#include <QGuiApplication>
#include <QWidget>

namespace velora {

bool ApplyLanguage(QWidget *mainWindow, const QString &folder, const QString &languageName, QStringList *rejectedKeys)
{
    // This runs first, so that LanguageFont and LocalizeMainForm below read the language just made
    // current.
    const bool allNumbersRead = ApplyLanguage(folder, languageName, rejectedKeys);
    mainWindow->setFont(LanguageFont());
    LocalizeMainForm(mainWindow);
    return allNumbersRead;
}

void ApplyBuiltInLanguage(QWidget *mainWindow, const QString &folder)
{
    ApplyBuiltInLanguage(folder);
    mainWindow->setFont(LanguageFont());
    // The version is stripped before it is appended, so repeated calls never stack the suffix
    // twice.
    const QString caption = MainCaptionWithoutVersion(mainWindow) + StationVersionSuffix;
    mainWindow->setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(caption);
}

} // namespace velora
