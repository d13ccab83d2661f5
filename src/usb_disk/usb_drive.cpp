/*
 * Finds files and folders on a mounted USB disk by names compared without regard to case. Each
 * lookup lists a directory through entries(), skips symbolic links, and keeps a match only if
 * contains() confirms that its canonical path lies under the drive's canonical root. The root is
 * cleaned and canonicalised once, in the constructor. Number folders are folders directly under
 * the root whose names terminalNumberOf() reads as an integer.
 */
#include "usb_disk/usb_drive.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velora {

namespace {

QFileInfoList entries(const QString &folder, QDir::Filters filters)
{
    // An empty folder yields no entries, so a lookup chained on a failed one, such as tamroFiles()
    // without a Tamro-C folder, also comes back empty.
    if (folder.isEmpty())
        return {};
    // Hidden and system entries are listed too, so that a name is found however the disk marks it.
    // Sorting by name without regard to case makes the first of several names that differ only in
    // case the one returned.
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::Name | QDir::IgnoreCase);
}

} // namespace

UsbDrive::UsbDrive(const QString &root)
    : m_root(QDir::cleanPath(root)), m_canonicalRoot(QFileInfo(root).canonicalFilePath())
{
}

bool UsbDrive::contains(const QString &path) const
{
    if (m_canonicalRoot.isEmpty())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not exist has an empty canonical path and is rejected. The appended '/'
    // keeps "/media/usb2" from passing as lying under "/media/usb". A root of "/" needs its own
    // case, because "//" is never a prefix.
    return !canonical.isEmpty()
           && (canonical == m_canonicalRoot || canonical.startsWith(m_canonicalRoot + QLatin1Char('/'))
               || m_canonicalRoot == QLatin1String("/"));
}

QString UsbDrive::file(const QString &folder, const QString &name) const
{
    for (const QFileInfo &entry : entries(folder, QDir::Files))
        if (!entry.isSymLink() && entry.fileName().compare(name, Qt::CaseInsensitive) == 0 && contains(entry.filePath()))
            return entry.filePath();
    return {};
}

QString UsbDrive::folder(const QString &folder, const QString &name) const
{
    for (const QFileInfo &entry : entries(folder, QDir::Dirs))
        if (!entry.isSymLink() && entry.fileName().compare(name, Qt::CaseInsensitive) == 0 && contains(entry.filePath()))
            return entry.filePath();
    return {};
}

QStringList UsbDrive::tamroFiles(const QString &kind) const
{
    QStringList found;
    const QString tamro = folder(m_root, QStringLiteral("Tamro-C"));
    for (const QFileInfo &entry : entries(tamro, QDir::Files)) {
        const QString upper = entry.fileName().toUpper();
        // BAK.KQ and BAK.YG are excluded even though their names contain KQ or YG.
        if (entry.isSymLink() || !upper.contains(kind.toUpper()) || upper == QLatin1String("BAK.KQ")
            || upper == QLatin1String("BAK.YG") || !contains(entry.filePath()))
            continue;
        found << entry.filePath();
    }
    return found;
}

bool UsbDrive::terminalNumberOf(const QString &folderName, int *number)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // The ten-character cap and the pattern together allow an optional sign and digits only: "007"
    // gives 7 and "+5" gives 5. A ten-digit name such as "9999999999" passes the pattern, but
    // toInt reports overflow, so the result is false.
    if (folderName.size() > 10 || !integer.match(folderName).hasMatch())
        return false;
    bool ok = false;
    const int n = folderName.toInt(&ok);
    if (ok && number)
        *number = n;
    return ok;
}

QStringList UsbDrive::numberFolders() const
{
    QStringList found;
    for (const QFileInfo &entry : entries(m_root, QDir::Dirs)) {
        // Only plain folders: not a link, not hidden.
        if (entry.isSymLink() || entry.isHidden() || !terminalNumberOf(entry.fileName(), nullptr)
            || !contains(entry.filePath()))
            continue;
        // Each folder path is returned with a trailing '/'.
        found << entry.filePath() + QLatin1Char('/');
    }
    return found;
}

} // namespace velora
