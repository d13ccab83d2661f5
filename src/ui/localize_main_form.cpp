#include "ui/localize_main_form.h"

#include "text/apply_language.h"
#include "text/lang_text.h"
#include "ui/localize_kind.h"
#include "ui/relabel.h"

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
    ForEachNamedObject(mainWindow, [&section](QObject *object) { Relabel(section, object, LocalizeKindOf(object)); });

    const QString captionKey = QStringLiteral("FrmMain.Caption");
    const QString caption = section.text(captionKey, MainCaptionWithoutVersion(mainWindow)) + StationVersionSuffix;
    mainWindow->setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(section.text(captionKey, caption));
    ReloadMessageCaptions();
}

} // namespace velora
