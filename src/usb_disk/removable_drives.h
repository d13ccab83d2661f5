#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// "查找U盘": the mount points of removable drives, each standing for a drive
// root. A drive is removable when the kernel says so (/sys/block/DISK/removable)
// or when it hangs on a USB bus (USB flash disks that call themselves fixed).
// The arguments let tests hand in a mount table and a sysfs tree of their own.
QStringList RemovableDriveRoots(const QString &mountsFile = QStringLiteral("/proc/mounts"),
                                const QString &sysBlock = QStringLiteral("/sys/block"));

// A mount table's field with its escapes ("\040" for a blank) undone.
QString UnescapeMountField(const QByteArray &field);

} // namespace velora
