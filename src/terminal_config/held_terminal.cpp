/*
 * Runs a step or a dialog on one terminal row, opening the link before and closing it after, and
 * reports how it ended. RunOnTerminal checks the session and row, selects the row, clears any stop
 * request and enables Stop. It then opens the link, runs the step, closes the link and disables
 * Stop. RunDialogOnTerminal passes prepare and the dialog in as that step and keeps
 * operationRunning set only while the dialog runs.
 */
#include "terminal_config/held_terminal.h"

#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "text/messages.h"

namespace velora {

TerminalOutcome RunOnTerminal(TerminalSession &session, int row, const std::function<bool(TerminalSession &)> &step)
{
    // A row out of range is also reported as Busy, before anything is selected or opened.
    if (session.busy() || row < 0 || row >= session.list().rowCount())
        return TerminalOutcome::Busy;
    session.select(row);
    // Clears a stop request left from earlier, so it cannot end this step at once.
    session.stopRequested = false;
    session.surface().setStopEnabled(true);
    TerminalOutcome outcome = TerminalOutcome::Failed;
    if (!session.open()) {
        session.log(MessageText(Msg::CannotConnect));
        // Only this path marks the row; after a successful open, marking is up to the step.
        session.list().markReachable(row, false);
        outcome = TerminalOutcome::NotOpened;
    } else {
        outcome = step(session) ? TerminalOutcome::Succeeded : TerminalOutcome::Failed;
    }
    // Close and disable Stop on every path, including a failed open.
    session.close();
    session.surface().setStopEnabled(false);
    return outcome;
}

TerminalOutcome RunDialogOnTerminal(TerminalSession &session, int row,
                                    const std::function<bool(TerminalSession &)> &prepare,
                                    const std::function<void(TerminalSession &)> &dialog)
{
    return RunOnTerminal(session, row, [&](TerminalSession &s) {
        if (!prepare(s))
            return false;
        s.operationRunning = true;
        // The guard's destructor clears the flag however dialog ends, even if it leaves by an
        // exception.
        struct ClearFlag {
            TerminalSession &s;
            ~ClearFlag() { s.operationRunning = false; }
        } clear{s};
        dialog(s);
        // The dialog's own result is not judged: once prepare passed, the outcome is Succeeded.
        return true;
    });
}

} // namespace velora
