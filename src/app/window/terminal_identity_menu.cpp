/*
 * Adds seven terminal commands to the terminal list's menu and carries them out.
 * AddIdentityCommands places three actions before S_OpenDoor, two before S_ClearMG and two at the
 * end, so the menu should already hold those two actions. Each action's enabled and visible state
 * is fixed when the menu is built. Each command works on the window's current row through the
 * station's TerminalSession, and most of them first read from the terminal and open their dialog
 * only when that read allows it.
 */
#include "app/window/terminal_identity_menu.h"

#include "app/core/station.h"
#include "app/window/family_view.h"
#include "app/window/ribbon_tab.h"
#include "terminal_config/attendance_photos.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/unit_info.h"
#include "terminal_config/widgets/machine_number_dialog.h"
#include "terminal_config/widgets/message_dialog.h"
#include "terminal_config/widgets/network_dialog.h"
#include "terminal_config/widgets/operation_log_dialog.h"
#include "terminal_config/widgets/photo_dialog.h"
#include "terminal_config/widgets/unit_info_dialog.h"
#include "text/lang_text.h"

#include <QMenu>

namespace velora {

namespace {

// The machine number the station read last, shown when the dialog opens.
std::uint32_t lastMachineNumber = 0;

QAction *findAction(QMenu *menu, const char *name)
{
    // Matched by object name; when the action is absent, the null result makes insertActions
    // append at the end of the menu.
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

const TDM *databaseOf(Station &station)
{
    // Null without a database connection, so the dialogs receive no database rather than an
    // unconnected one.
    return station.databaseConnected ? &station.tdm : nullptr;
}

} // namespace

void AddIdentityCommands(QMenu *menu, WindowFrame &frame, QObject *receiver)
{
    const QString section = QStringLiteral("FrmMain");
    Station &station = frame.station();
    const FamilyView view = FamilyView::ofFamily(station.settings.DeviceType);
    // Read once, when the menu is built: a row selected later does not enable the commands of a
    // menu that already exists.
    const bool usable = frame.currentTerminalRow() >= 0 && frame.recordStore();
    auto make = [&](const char *name, const QString &caption, void (*command)(WindowFrame &)) {
        auto *a = new QAction(LangText(section, QString::fromLatin1(name) + QStringLiteral(".Caption"), caption), menu);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(usable);
        // The device family decides, by object name, whether each command appears.
        a->setVisible(view.shows(a->objectName()));
        // With receiver as the context object, the connection is dropped once the receiver is
        // destroyed.
        QObject::connect(a, &QAction::triggered, receiver, [&frame, command] { command(frame); });
        return a;
    };
    QAction *door = findAction(menu, "S_OpenDoor");
    QAction *admins = findAction(menu, "S_ClearMG");
    menu->insertActions(door, {make("S_MachineNumber", QStringLiteral("设置机器号"), SetMachineNumber),
                               make("S_Setlan", QStringLiteral("设置网络参数"), SetNetworkSettings),
                               make("S_UnitInfo", QStringLiteral("终端信息"), ShowUnitInfo)});
    menu->insertActions(admins, {make("S_Message", QStringLiteral("消息管理"), ManageMessages),
                                 make("S_AttPic", QStringLiteral("比对图像管理"), ManagePhotos)});
    menu->addActions({make("S_DownLoadLog", QStringLiteral("下载日志"), DownloadLogs),
                      make("S_ListLog", QStringLiteral("查看日志"), ListLogs)});
}

void SetMachineNumber(WindowFrame &frame)
{
    Station &station = frame.station();
    const int row = frame.currentTerminalRow();
    const MachineNumberReading reading = ReadMachineNumberCommand(station.session, row);
    // Neither the dialog nor the remembered number changes when the read says the dialog should
    // not open.
    if (!reading.dialogOpens)
        return;
    if (reading.numberRead)
        lastMachineNumber = reading.number;
    MachineNumberDialog dialog(station.session, row, reading.model, lastMachineNumber, frame.dialogParent());
    dialog.exec();
}

void SetNetworkSettings(WindowFrame &frame)
{
    Station &station = frame.station();
    const int row = frame.currentTerminalRow();
    const auto read = ReadNetworkCommand(station.session, row);
    // No settings read means no dialog.
    if (!read)
        return;
    NetworkDialog dialog(station.session, row, *read, databaseOf(station), frame.dialogParent());
    dialog.exec();
}

void ShowUnitInfo(WindowFrame &frame)
{
    Station &station = frame.station();
    // UnitInfoCommand decides whether the callback runs, and the dialog uses the session it passes
    // in.
    UnitInfoCommand(station.session, frame.currentTerminalRow(), [&](TerminalSession &session) {
        UnitInfoDialog dialog(session, station.settings.DeviceType, frame.dialogParent());
        dialog.exec();
    });
}

void ManageMessages(WindowFrame &frame)
{
    Station &station = frame.station();
    MessageCommand(station.session, frame.currentTerminalRow(), [&](TerminalSession &session) {
        MessageDialog dialog(session, databaseOf(station), station.tdm.MemMessage(), frame.dialogParent());
        dialog.exec();
        // The in-memory message table is emptied after each dialog, so the next opening starts
        // from an empty table.
        station.tdm.MemMessage().clear();
    });
}

void ManagePhotos(WindowFrame &frame)
{
    Station &station = frame.station();
    PhotoCommand(station.session, frame.currentTerminalRow(), [&](TerminalSession &session) {
        PhotoDialog dialog(session, databaseOf(station), station.tdm.MemAttPic(),
                           station.appDir.filePath(QStringLiteral("AttPic")), frame.dialogParent());
        dialog.exec();
        // The photo table is emptied the same way after each dialog.
        station.tdm.MemAttPic().clear();
    });
}

void DownloadLogs(WindowFrame &frame)
{
    Station &station = frame.station();
    if (station.databaseConnected)
        DownloadLogsCommand(station.session, frame.currentTerminalRow(), station.tdm);
}

void ListLogs(WindowFrame &frame)
{
    Station &station = frame.station();
    TerminalSession &session = station.session;
    const int row = frame.currentTerminalRow();
    // Needs a database, an idle session and a selected row; otherwise nothing opens.
    if (!station.databaseConnected || session.busy() || row < 0)
        return;
    // Selecting first makes session.current this row's terminal, whose id the dialog reads; the
    // dialog starts at today's date by the station clock.
    session.select(row);
    OperationLogDialog dialog(station.tdm, session.current.terminalId, station.clock.now().date(), frame.dialogParent());
    dialog.exec();
    // The flag is cleared once the modal dialog has closed.
    session.operationRunning = false;
}

} // namespace velora
