#pragma once

#include <QString>

namespace velora {

// The folder a Save dialog of the station opens in: the one the operator last
// saved into while it still exists, else the documents folder, else home.
// Never the current folder, which is wherever the program was started from.
QString ProposedSaveFolder(const QString &lastUsed);

// The folder to remember after the operator chose path in a Save dialog.
QString SaveFolderOf(const QString &path);

} // namespace velora
