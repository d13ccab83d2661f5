#pragma once

#include <functional>

namespace velora {

class TerminalSession;

// How a command on the list's selected row ended.
enum class TerminalOutcome {
    Busy,       // another command or batch holds the station; nothing changed
    NotOpened,  // the link did not open: the Msg42 line, the row marked unreachable
    Failed,
    Succeeded,
};

// The selected row becomes the current terminal, its link opens, the step
// runs on it and the link closes. Unlike RunSingleTerminal it tells a link
// that did not open from a step that failed, which the dialogs that stay open
// after an unreachable terminal need.
TerminalOutcome RunOnTerminal(TerminalSession &session, int row, const std::function<bool(TerminalSession &)> &step);

// A dialog that works on the terminal for its whole life: after `prepare`
// succeeded, OperationRunning is set (real-time polling and the schedule wait),
// the dialog runs with the link open, and afterwards the link closes and the
// flag is cleared, whatever the dialog did. A failing `prepare` (which marks
// the row itself) shows no dialog.
TerminalOutcome RunDialogOnTerminal(TerminalSession &session, int row,
                                    const std::function<bool(TerminalSession &)> &prepare,
                                    const std::function<void(TerminalSession &)> &dialog);

} // namespace velora
