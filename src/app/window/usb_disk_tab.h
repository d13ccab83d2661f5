#pragma once

#include "app/window/ribbon_tab.h"

#include <QStringList>

#include <functional>

class QComboBox;

namespace velora {

class Ribbon;
struct UsbExchange;

// "U 盘管理": exchanging persons and records with a USB disk taken to the
// terminal. Hidden for families without that exchange. Its work area is the
// message pane, where the commands write their lines.
class UsbDiskTab : public RibbonTab {
    Q_OBJECT
public:
    UsbDiskTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);

    void shown() override;

    // U_Refresh ("查找U盘"): the removable drives into C_U, the last one chosen.
    void refreshDrives();
    // U_Record, U_Restore, U_Backup.
    void readRecords();
    void readPersons();
    void backupPersons();

    QComboBox &driveList() const { return *m_drives; }
    // Where the drives come from; tests hand in their own.
    std::function<QStringList()> listDrives;

private:
    // The drive check: the chosen drive root, refreshing once when none is
    // chosen; empty (after Msg193) when there is still none.
    QString chosenDrive();
    void run(const std::function<void(UsbExchange &x, const QString &root)> &command, bool busyCursor);

    QComboBox *m_drives;
};

} // namespace velora
