#include "app/cli/cli_context.h"

#include "session/batch_run.h"
#include "terminal_config/administrator_commands.h"
#include "terminal_config/clock_commands.h"
#include "terminal_config/door_commands.h"
#include "terminal_config/initialise_commands.h"

namespace velora::cli {

namespace {

// The row of --terminal N, or -1 after saying why.
int singleTerminal(const Context &c)
{
    if (!c.isSet("terminal")) {
        c.err << "--terminal N is required" << Qt::endl;
        return -1;
    }
    const QString number = c.value("terminal").trimmed();
    if (!c.openDatabase())
        return -1;
    if (!c.station.tickOnly({number})) {
        c.err << "not registered: " << number << " (see velora-cli terminal list)" << Qt::endl;
        return -1;
    }
    if (c.station.list.row(c.station.rowOfNumber(number)).linkMode == QLatin1String("4") && c.startServer())
        c.station.waitForDialIns(c.value("dial-in-wait").toInt());
    return c.station.rowOfNumber(number);
}

} // namespace

int syncTime(const Context &c)
{
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!BatchRun(c.station.session, SyncTimeBatch(c.clock)))
        return ExitFailed;
    return c.stepsResult();
}

int initTerminals(const Context &c)
{
    if (!c.isSet("terminals"))
        return c.usage(QStringLiteral("init: --terminals is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("init sets terminals %1 back to their initial state, erasing their data: add --yes")
                           .arg(c.value("terminals")));
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!BatchRun(c.station.session, InitialiseBatch()))
        return ExitFailed;
    return c.stepsResult();
}

int openDoor(const Context &c)
{
    const int row = singleTerminal(c);
    if (row < 0)
        return c.isSet("terminal") ? ExitFailed : ExitUsage;
    return OpenDoorCommand(c.station.session, row) ? ExitOk : ExitFailed;
}

int clearAdmins(const Context &c)
{
    if (c.isSet("terminal") && !c.isSet("yes"))
        return c.usage(QStringLiteral("clear-admins removes the administrators of terminal %1: add --yes").arg(c.value("terminal")));
    const int row = singleTerminal(c);
    if (row < 0)
        return c.isSet("terminal") ? ExitFailed : ExitUsage;
    return ClearAdministratorsCommand(c.station.session, row) ? ExitOk : ExitFailed;
}

} // namespace velora::cli
