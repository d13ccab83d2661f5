/*
 * Relabels the main window from section "FrmMain" and rebuilds its caption. The version suffix
 * stays at the end, and the built-in title is kept in a property so that a later language without
 * the caption key brings it back.
 */
#include "ui/localize_main_form.h"

#include "text/apply_language.h"
#include "text/lang_text.h"
#include "ui/localize_kind.h"
#include "ui/relabel.h"

#include <QGuiApplication>
#include <QWidget>

namespace velora {

// Only a trailing suffix is cut; a title without it comes back unchanged.
QString MainCaptionWithoutVersion(const QWidget *mainWindow)
{
    QString caption = mainWindow->windowTitle();
    if (caption.endsWith(StationVersionSuffix))
        caption.chop(StationVersionSuffix.size());
    return caption;
}

void LocalizeMainForm(QWidget *mainWindow)
{
    const LanguageSection section(QStringLiteral("FrmMain"));
    // Unlike dialogs, every kind is passed on here, so fields, tabs, trees and the rest are
    // relabelled.
    ForEachNamedObject(mainWindow, [&section](QObject *object) { Relabel(section, object, LocalizeKindOf(object)); });

    // The title, like every relabelled text, falls back to its built-in text,
    // not to the language chosen before.
    const char *builtInProperty = "_velora_builtIn_title";
    const QString current = MainCaptionWithoutVersion(mainWindow);
    const QStringList kept = mainWindow->property(builtInProperty).toStringList();
    // This uses the same pair scheme as relabel.cpp: kept {"Station","Estación"} with current
    // "Estación" gives "Station". A title the program changed since the last call becomes the new
    // built-in title.
    const QString builtIn = kept.size() == 2 && kept[1] == current ? kept[0] : current;
    const QString captionKey = QStringLiteral("FrmMain.Caption");
    const QString caption = section.text(captionKey, builtIn) + StationVersionSuffix;
    mainWindow->setWindowTitle(caption);
    // The pair is stored after setWindowTitle and without the suffix, so the next call's
    // versionless read matches kept[1].
    mainWindow->setProperty(builtInProperty, QStringList{builtIn, MainCaptionWithoutVersion(mainWindow)});
    // When the key is missing the default is the suffixed caption, so the display name then
    // carries the version too.
    QGuiApplication::setApplicationDisplayName(section.text(captionKey, caption));
    ReloadMessageCaptions();
}

} // namespace velora
