#include "app/window/save_file_dialog.h"

#include "app/core/station.h"
#include "app/window/ribbon_tab.h"
#include "store/save_folder.h"

#include <QFileDialog>

namespace velora {

namespace {

void rememberFolder(Station &station, const QString &path)
{
    const QString folder = SaveFolderOf(path);
    if (folder != station.settings.LastSaveFolder) {
        station.settings.LastSaveFolder = folder;
        // Only a convenience: when the file cannot keep it, this run still remembers it.
        station.settings.save(station.appDir, {Settings::Key::LastSaveFolder});
    }
}

} // namespace

QString AskSaveFileName(WindowFrame &frame, const QString &filter)
{
    Station &station = frame.station();
    // The station asks about an existing file itself, after the extension rule.
    const QString path =
        QFileDialog::getSaveFileName(frame.dialogParent(), QString(), ProposedSaveFolder(station.settings.LastSaveFolder),
                                     filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        rememberFolder(station, path);
    return path;
}

QString AskOpenFileName(WindowFrame &frame, const QString &filter)
{
    Station &station = frame.station();
    const QString path = QFileDialog::getOpenFileName(frame.dialogParent(), QString(),
                                                      ProposedSaveFolder(station.settings.LastSaveFolder), filter);
    if (!path.isEmpty())
        rememberFolder(station, path);
    return path;
}

} // namespace velora
