/*
 * Tests the connection of one terminal through RunSingleTerminal: the terminal is marked reachable
 * before its model is read, and marked unreachable again if that read fails.
 */
#include "terminal_config/probe.h"

#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"

namespace velora {

bool ProbeSelectedTerminal(TerminalSession &session, int row)
{
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        s.list().markReachable(s.current.row, true);
        const bool model = GetTerminalModel(s);
        if (!model)
            s.list().markReachable(s.current.row, false);
        return model;
    });
}

} // namespace velora
