#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// A USB disk mounted at root, searched the way terminals name things on it:
// folder and file names without regard to case. Only names the disk's own
// directories list are followed, and no symbolic link, so every path handed
// out lies on the drive.
class UsbDrive {
public:
    explicit UsbDrive(const QString &root);

    QString root() const { return m_root; }

    // The ordinary file or folder of that name directly in folder; empty when there is none.
    QString file(const QString &folder, const QString &name) const;
    QString folder(const QString &folder, const QString &name) const;
    // Files of Tamro-C whose names contain kind ("KQ", "YG"), except BAK.KQ and BAK.YG.
    QStringList tamroFiles(const QString &kind) const;
    // Folders directly under the root whose names (at most ten characters) read as an integer.
    QStringList numberFolders() const;
    // The terminal number a number folder's name stands for.
    static bool terminalNumberOf(const QString &folderName, int *number);
    // Whether path, links resolved, lies on the drive.
    bool contains(const QString &path) const;

private:
    QString m_root;
    QString m_canonicalRoot;
};

} // namespace velora
