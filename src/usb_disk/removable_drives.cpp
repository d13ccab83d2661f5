/*
 * Lists the mount points of removable or USB-attached drives. It reads a mount table line by line
 * and maps each /dev device to its whole disk in a sysfs block tree. A mount point is kept when
 * that disk is flagged removable or its sysfs link path contains "/usb". An unreadable table gives
 * an empty list; each mount point appears once, in table order.
 */
#include "usb_disk/removable_drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velora {

namespace {

// The disk a partition belongs to, as /sys/block names it ("sdb" for /dev/sdb1).
QString diskOf(const QString &device, const QString &sysBlock)
{
    // Symbolic device paths are resolved first, so a link to /dev/sdb1 yields "sdb1"; a path that
    // cannot be resolved keeps its own file name.
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath().isEmpty() ? device
                                                                                    : QFileInfo(device).canonicalFilePath())
                             .fileName();
    if (name.isEmpty())
        return {};
    // A name listed directly under sysBlock is itself a whole disk.
    if (QFileInfo::exists(sysBlock + QLatin1Char('/') + name))
        return name;
    // A partition: the longest disk name that begins it.
    QString best;
    for (const QString &disk : QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        // A disk counts only if it begins the name and also holds a subdirectory of that name, as
        // sysfs gives partitions. Among several, the longest wins, so "sdb1" maps to "sdb". No
        // match gives an empty name, and the mount is skipped.
        if (name.startsWith(disk) && disk.size() > best.size()
            && QFileInfo::exists(sysBlock + QLatin1Char('/') + disk + QLatin1Char('/') + name))
            best = disk;
    }
    return best;
}

bool isRemovable(const QString &disk, const QString &sysBlock)
{
    const QString base = sysBlock + QLatin1Char('/') + disk;
    QFile flag(base + QStringLiteral("/removable"));
    // The flag file must hold exactly "1" after trimming; a missing or unreadable file falls
    // through to the USB test.
    if (flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1")
        return true;
    // The device's place in the bus tree names the USB controller it hangs on.
    const QString target = QFileInfo(base).symLinkTarget();
    // Entries under /sys/block are links into the device tree; a target that is no link gives an
    // empty string and false.
    return target.contains(QStringLiteral("/usb"));
}

} // namespace

QString UnescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Mount tables write a blank as a backslash and three octal digits, "\040", so
        // "/media/my\040disk" becomes "/media/my disk".
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // A backslash not followed by three octal digits is copied as it is.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // The unescaped bytes are decoded in the local file-name encoding.
    return QFile::decodeName(out);
}

QStringList RemovableDriveRoots(const QString &mountsFile, const QString &sysBlock)
{
    QStringList roots;
    QFile mounts(mountsFile);
    if (!mounts.open(QIODevice::ReadOnly))
        return roots;
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Splitting on blanks works because blanks inside fields are still escaped at this point;
        // the first three fields are device, mount point and file-system type.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Only device-backed mounts count; pseudo file systems such as proc or tmpfs do not start
        // with "/dev/".
        if (fields.size() < 3 || !fields[0].startsWith("/dev/"))
            continue;
        const QString device = UnescapeMountField(fields[0]);
        const QString mountPoint = UnescapeMountField(fields[1]);
        const QString disk = diskOf(device, sysBlock);
        // A mount point that appears twice is listed once.
        if (disk.isEmpty() || !isRemovable(disk, sysBlock) || roots.contains(mountPoint))
            continue;
        roots << mountPoint;
    }
    return roots;
}

} // namespace velora
