/*
 * Relabels the main window from the FrmMain section and keeps the version suffix at the end of its
 * title. MainCaptionWithoutVersion strips that suffix, so translating or re-applying never appends
 * it twice.
 */
#include "app/widgets/localize_main_form.h"

#include "app/localisation/apply_language.h"
#include "app/localisation/lang_text.h"
#include "app/widgets/localize_kind.h"
#include "app/widgets/relabel.h"

#include <QGuiApplication>
#include <QWidget>

namespace velora {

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
    // Every named object is passed to Relabel with its own kind, unlike dialogs, where only
    // captions and grids are.
    ForEachNamedObject(mainWindow, [&section](QObject *object) { Relabel(section, object, LocalizeKindOf(object)); });

    const QString captionKey = QStringLiteral("FrmMain.Caption");
    const QString caption = section.text(captionKey, MainCaptionWithoutVersion(mainWindow)) + StationVersionSuffix;
    mainWindow->setWindowTitle(caption);
    // With the key present the display name is the plain translation; without it, the title,
    // suffix included.
    QGuiApplication::setApplicationDisplayName(section.text(captionKey, caption));
    // Message captions are reloaded last, once the language texts are in place.
    ReloadMessageCaptions();
}

} // namespace velora
