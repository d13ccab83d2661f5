#pragma once

#include "common/version.h"

#include <QString>

class QWidget;

namespace velora {

// Appended to the main window's caption.
inline const QString StationVersionSuffix = QStringLiteral(" V") + QLatin1String(StationVersion);

// Applies the current language (section "FrmMain") to the main window: every
// named object by its kind (see localize_kind.h), then the caption
// "FrmMain.Caption" with the version, the application's display name and the
// message-box captions.
void LocalizeMainForm(QWidget *mainWindow);

// The main window's caption without the version, so that relabelling twice
// does not append it twice.
QString MainCaptionWithoutVersion(const QWidget *mainWindow);

} // namespace velora
