/*
 * Opens the terminal configuration dialogs modally over the main window, each on the station's
 * shared session, most with the machine info file of the application folder. The four terminal
 * dialogs first pass terminalsTicked, which refuses while the session is busy and tells the
 * operator when no terminal is ticked. The status list dialog asks for a database connection
 * instead of a ticked terminal.
 */
#include "app/window/configuration_commands.h"

#include "app/core/station.h"
#include "app/window/ribbon_tab.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/widgets/bell_dialog.h"
#include "terminal_config/widgets/door_zone_dialog.h"
#include "terminal_config/widgets/parameters_dialog.h"
#include "terminal_config/widgets/status_list_dialog.h"
#include "terminal_config/widgets/status_switch_dialog.h"
#include "text/messages.h"
#include "ui/message_box.h"

namespace velora {

namespace {

// False (after Msg40) when no terminal is ticked, or while another command holds the station.
bool terminalsTicked(WindowFrame &frame)
{
    Station &station = frame.station();
    // A busy session returns without any notice, so a key or click during an operation does
    // nothing visible.
    if (station.session.busy())
        return false;
    if (station.list.tickedRows().isEmpty()) {
        ShowNotice(frame.dialogParent(), MessageText(Msg::NoTerminalTicked));
        return false;
    }
    return true;
}

} // namespace

void OpenParametersDialog(WindowFrame &frame)
{
    if (!terminalsTicked(frame))
        return;
    Station &station = frame.station();
    MachineInfoFile file = MachineInfoFile::in(station.appDir);
    // Only the first ticked row's model goes to the dialog, even when several terminals are
    // ticked; the list cannot be empty here because terminalsTicked has passed.
    const QString model = station.list.row(station.list.tickedRows().first()).model;
    ParametersDialog dialog(station.session, station.settings.DeviceType, model, file, frame.dialogParent());
    // A terminal that did not tell its parameters leaves the dialog with the
    // values last written from this station: say so before they are taken
    // for the terminal's own.
    if (!dialog.load())
        ShowNotice(frame.dialogParent(), MessageText(Msg::ReadParametersFailed));
    dialog.exec();
}

void OpenBellDialog(WindowFrame &frame)
{
    if (!terminalsTicked(frame))
        return;
    Station &station = frame.station();
    MachineInfoFile file = MachineInfoFile::in(station.appDir);
    BellDialog dialog(station.session, file, frame.dialogParent());
    dialog.exec();
}

void OpenDoorZoneDialog(WindowFrame &frame)
{
    if (!terminalsTicked(frame))
        return;
    Station &station = frame.station();
    MachineInfoFile file = MachineInfoFile::in(station.appDir);
    DoorZoneDialog dialog(station.session, file, frame.dialogParent());
    dialog.exec();
}

void OpenStatusSwitchDialog(WindowFrame &frame)
{
    if (!terminalsTicked(frame))
        return;
    Station &station = frame.station();
    StatusSwitchDialog dialog(station.session, station.statusCache, frame.dialogParent());
    dialog.exec();
}

void OpenStatusListDialog(WindowFrame &frame)
{
    Station &station = frame.station();
    // There is no notice on this path: without a database, or while the session is busy, the
    // command silently does nothing.
    if (!station.databaseConnected || station.session.busy())
        return;
    StatusListDialog dialog(station.session, station.tdm, station.statusCache, frame.dialogParent());
    dialog.exec();
}

} // namespace velora
