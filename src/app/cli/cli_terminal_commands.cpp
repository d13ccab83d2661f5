#include "app/cli/cli_context.h"

#include "session/batch_run.h"
#include "terminal_config/administrator_commands.h"
#include "terminal_config/clock_commands.h"
#include "terminal_config/door_commands.h"
#include "terminal_config/initialise_commands.h"

namespace velora::cli {

int syncTime(const Context &c)
{
    // Its declaration refuses a --jobs out of range before the command runs.
    const int jobs = jobsOption(c);
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!c.station.runBatch(c.station.workerPlan(SyncTimeBatch(c.clock), jobs)))
        return ExitFailed;
    // As in the window, the family follows the models just read; a run that
    // reached no terminal read none and leaves the family as it was.
    bool anyModel = false;
    for (const QString &model : c.station.list.models())
        anyModel = anyModel || !model.isEmpty();
    if (anyModel && c.station.detectDeviceFamily())
        c.out << "the station's device family is now " << c.station.settings.DeviceType
              << " (DeviceType), from the terminals' models" << Qt::endl;
    return c.stepsResult();
}

int initTerminals(const Context &c)
{
    if (!c.isSet("terminals"))
        return c.usage(QStringLiteral("init: --terminals is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("init sets terminals %1 back to their initial state, erasing their data: add --yes")
                           .arg(c.value("terminals")));
    // Its declaration refuses a --jobs out of range before the command runs.
    const int jobs = jobsOption(c);
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!c.station.runBatch(c.station.workerPlan(InitialiseBatch(), jobs)))
        return ExitFailed;
    return c.stepsResult();
}

int openDoor(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("open-door", &row); chosen != ExitOk)
        return chosen;
    return OpenDoorCommand(c.station.session, row) ? ExitOk : ExitFailed;
}

int clearAdmins(const Context &c)
{
    if (c.isSet("terminal") && !c.isSet("yes"))
        return c.usage(QStringLiteral("clear-admins removes the administrators of terminal %1: add --yes").arg(c.value("terminal")));
    int row = -1;
    if (const int chosen = c.chooseTerminal("clear-admins", &row); chosen != ExitOk)
        return chosen;
    return ClearAdministratorsCommand(c.station.session, row) ? ExitOk : ExitFailed;
}

} // namespace velora::cli
