/*
 * Applies a language to the main window: first the texts, then the language's font, then its
 * captions. The overload without a language name restores the built-in texts and rebuilds the
 * title from the current one, so the version suffix appears once.
 */
#include "app/widgets/apply_language_window.h"

#include "app/localisation/apply_language.h"
#include "app/widgets/language_font.h"
#include "app/widgets/localize_main_form.h"

#include <QGuiApplication>
#include <QWidget>

namespace velora {

bool ApplyLanguage(QWidget *mainWindow, const QString &folder, const QString &languageName, QStringList *rejectedKeys)
{
    const bool allNumbersRead = ApplyLanguage(folder, languageName, rejectedKeys);
    mainWindow->setFont(LanguageFont());
    LocalizeMainForm(mainWindow);
    return allNumbersRead;
}

void ApplyBuiltInLanguage(QWidget *mainWindow, const QString &folder)
{
    ApplyBuiltInLanguage(folder);
    mainWindow->setFont(LanguageFont());
    // The suffix is stripped before being added, so repeated calls do not stack it.
    const QString caption = MainCaptionWithoutVersion(mainWindow) + StationVersionSuffix;
    mainWindow->setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(caption);
}

} // namespace velora
