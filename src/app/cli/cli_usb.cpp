/*
 * Carries out the usb commands of the command-line tool: listing the mounted removable drives, and
 * reading records or persons from, or backing persons up to, a drive folder. Each transfer command
 * first checks its folder argument, then opens the database, builds a UsbExchange from the
 * station's state and hands it to the disk routine. The UsbOutcome that comes back becomes the
 * exit code.
 */
#include "app/cli/cli_context.h"

#include "usb_disk/station_templates.h"
#include "usb_disk/removable_drives.h"
#include "usb_disk/usb_exchange.h"

#include <QFileInfo>

namespace velora::cli {

namespace {

// The drive root of a usb command: its one argument after the two command words.
bool driveArgument(const Context &c, const char *command, QString *root, int *exitCode)
{
    const QStringList words = c.options.positionalArguments();
    // The words are the two command words plus the folder, so "usb backup /media/disk" gives
    // "/media/disk"; any other count is a usage error.
    if (words.size() != 3) {
        *exitCode = c.usage(QStringLiteral("usb %1: give the folder the USB disk is mounted at (see: usb list)")
                                .arg(QLatin1String(command)));
        return false;
    }
    *root = words.at(2);
    // A path that is missing or names a file fails with ExitFailed rather than a usage error.
    if (!QFileInfo(*root).isDir()) {
        c.err << *root << ": no such folder; is the USB disk mounted? (see: usb list)" << Qt::endl;
        *exitCode = ExitFailed;
        return false;
    }
    return true;
}

UsbExchange exchangeOf(const Context &c)
{
    // Built anew for each command from the station's database, status cache, surface and device
    // family, and the templates in the station folder.
    return UsbExchange{c.station.tdm, c.station.statusCache, c.surface, c.station.settings.DeviceType,
                       StationTemplates(c.station.appDir.path()), {}};
}

int resultOf(const Context &c, const UsbOutcome &outcome, const QString &nothingFound)
{
    // One unreadable file fails the whole run even when others were read; zero files found also
    // fails, with nothingFound saying what was looked for.
    if (outcome.failed || outcome.badFiles > 0)
        return ExitFailed;
    if (outcome.files == 0) {
        c.err << nothingFound << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int usbList(const Context &c)
{
    const QStringList roots = RemovableDriveRoots();
    if (roots.isEmpty()) {
        c.err << "no removable drive is mounted: insert the USB disk (and mount it)" << Qt::endl;
        return ExitFailed;
    }
    for (const QString &root : roots)
        c.out << root << Qt::endl;
    return ExitOk;
}

int usbImportRecords(const Context &c)
{
    QString root;
    int exitCode = ExitOk;
    if (!driveArgument(c, "import-records", &root, &exitCode))
        return exitCode;
    if (!c.openDatabase())
        return ExitFailed;
    UsbExchange x = exchangeOf(c);
    return resultOf(c, ReadRecordsFromDisk(x, root),
                    QStringLiteral("no record file found on %1 (TAMRO-C/*KQ*, or bak.kq in a folder named by its terminal number)")
                        .arg(root));
}

int usbImportPersons(const Context &c)
{
    QString root;
    int exitCode = ExitOk;
    if (!driveArgument(c, "import-persons", &root, &exitCode))
        return exitCode;
    if (!c.openDatabase())
        return ExitFailed;
    UsbExchange x = exchangeOf(c);
    return resultOf(c, ReadPersonsFromDisk(x, root),
                    QStringLiteral("no person file found on %1 for device family %2 (TAMRO-C/*YG* for families 5, 10, 11; "
                                   "bak.yg2 or bak.yg5 otherwise)")
                        .arg(root)
                        .arg(c.station.settings.DeviceType));
}

int usbBackup(const Context &c)
{
    QString root;
    int exitCode = ExitOk;
    if (!driveArgument(c, "backup", &root, &exitCode))
        return exitCode;
    if (!c.openDatabase())
        return ExitFailed;
    UsbExchange x = exchangeOf(c);
    const UsbOutcome outcome = BackupPersonsToDisk(x, root);
    // Unlike the imports, bad files are not counted here: only a failed run or no file at all
    // gives ExitFailed.
    return outcome.failed || outcome.files == 0 ? ExitFailed : ExitOk;
}

} // namespace velora::cli
