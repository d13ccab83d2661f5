/*
 * Picks folders for save dialogs: a proposal falling back from the last used folder to Documents
 * to home, and the cleaned absolute folder of a chosen file.
 */
#include "store/save_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velora {

QString ProposedSaveFolder(const QString &lastUsed)
{
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return QDir::cleanPath(lastUsed);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::cleanPath(documents);
    return QDir::homePath();
}

QString SaveFolderOf(const QString &path)
{
    // An empty path gives an empty folder.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace velora
