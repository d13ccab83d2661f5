/*
 * Builds the USB disk ribbon tab: a drop-down of removable drive roots and buttons to find drives,
 * read records, read persons and back persons up. Each transfer goes through run, which needs a
 * database and a chosen drive. run builds a UsbExchange from the station's state, the station
 * templates and a callback that clears the InfoLog pane, then calls the given transfer between
 * setting a wait cursor and restoring it. listDrives supplies the drive roots and can be replaced,
 * and showing the tab refreshes the list.
 */
#include "app/window/usb_disk_tab.h"

#include "app/core/station.h"
#include "app/window/ribbon.h"
#include "ui/message_box.h"
#include "usb_disk/station_templates.h"
#include "usb_disk/removable_drives.h"
#include "usb_disk/usb_disk_messages.h"
#include "usb_disk/usb_exchange.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

UsbDiskTab::UsbDiskTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab5"), QStringLiteral("U 盘管理"), parent),
      listDrives([] { return RemovableDriveRoots(); })
{
    auto *group = m_page.addGroup(QStringLiteral("RibbonGroup10"), QStringLiteral("U 盘管理"));
    m_drives = new QComboBox;
    m_drives->setObjectName(QStringLiteral("C_U"));
    m_drives->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_drives->setMinimumWidth(220);
    m_drives->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *label = new QLabel(QStringLiteral(" U 盘"));
    label->setObjectName(QStringLiteral("L_C_U"));
    label->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(m_drives);
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(label);
    rows->addWidget(m_drives);
    rows->addStretch();
    group->addWidget(column);
    QStyle *st = ribbon.style();
    connect(group->addLargeButton(QStringLiteral("U_Refresh"), QStringLiteral("查找U盘"), st->standardIcon(QStyle::SP_BrowserReload)),
            &QToolButton::clicked, this, &UsbDiskTab::refreshDrives);
    connect(group->addLargeButton(QStringLiteral("U_Record"), QStringLiteral("从U盘读取记录"), st->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QToolButton::clicked, this, &UsbDiskTab::readRecords);
    connect(group->addLargeButton(QStringLiteral("U_Restore"), QStringLiteral("从U盘读取人员信息"),
                                  st->standardIcon(QStyle::SP_DialogOpenButton)),
            &QToolButton::clicked, this, &UsbDiskTab::readPersons);
    connect(group->addLargeButton(QStringLiteral("U_Backup"), QStringLiteral("备份人员信息到U盘"),
                                  st->standardIcon(QStyle::SP_DialogSaveButton)),
            &QToolButton::clicked, this, &UsbDiskTab::backupPersons);
}

void UsbDiskTab::shown()
{
    // The drive list is read again each time the tab is shown.
    refreshDrives();
}

void UsbDiskTab::refreshDrives()
{
    m_drives->clear();
    // An empty list says what to do rather than nothing at all.
    m_drives->setPlaceholderText(MessageText(UsbMsg::InsertDisk));
    const QStringList roots = listDrives ? listDrives() : QStringList();
    m_drives->addItems(roots);
    // Selects the last root; with no roots the index is -1, which leaves nothing selected and
    // shows the placeholder.
    m_drives->setCurrentIndex(static_cast<int>(roots.size()) - 1);
}

QString UsbDiskTab::chosenDrive()
{
    // One refresh is tried before giving up, in case a disk was inserted since the list was last
    // read.
    if (m_drives->currentText().isEmpty())
        refreshDrives();
    // Still empty: the notice asks for a disk, and the empty result makes run stop.
    if (m_drives->currentText().isEmpty()) {
        ShowNotice(m_frame.dialogParent(), MessageText(UsbMsg::InsertDisk));
        return {};
    }
    return m_drives->currentText();
}

void UsbDiskTab::run(const std::function<void(UsbExchange &x, const QString &root)> &command, bool busyCursor)
{
    Station &station = m_frame.station();
    if (!station.databaseConnected)
        return;
    const QString root = chosenDrive();
    if (root.isEmpty())
        return;
    // Looked up by object name among the window's children; when no pane is found, the clearing
    // callback does nothing.
    auto *pane = m_frame.dialogParent()->findChild<QPlainTextEdit *>(QStringLiteral("InfoLog"));
    UsbExchange x{station.tdm, station.statusCache, station.session.surface(), station.settings.DeviceType,
                  StationTemplates(station.appDir.path()),
                  [pane] {
                      if (pane)
                          pane->clear();
                  }};
    // The cursor is restored only after the command returns, so the whole command runs under the
    // wait cursor.
    if (busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    command(x, root);
    if (busyCursor)
        QApplication::restoreOverrideCursor();
}

void UsbDiskTab::readRecords()
{
    // Every transfer here asks for the wait cursor, since each one blocks until it has finished.
    run([](UsbExchange &x, const QString &root) { ReadRecordsFromDisk(x, root); }, true);
}

void UsbDiskTab::readPersons()
{
    run([](UsbExchange &x, const QString &root) { ReadPersonsFromDisk(x, root); }, true);
    // The person grid's query (QryUser) is reloaded when its tab is shown again.
}

void UsbDiskTab::backupPersons()
{
    run([](UsbExchange &x, const QString &root) { BackupPersonsToDisk(x, root); }, true);
}

} // namespace velora
