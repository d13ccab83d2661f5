/*
 * Runs an operation over the chosen rows of the terminal list on the calling thread. BatchRun
 * picks the rows (ticked, every one, or the plan's own list), may confirm them through
 * ConfirmBatch, then hands each row to RunBatchStep, which selects, opens, runs prepare and step,
 * marks reachability and closes. The session's operationRunning flag is the shared state: BatchRun
 * sets it, StopOperation clears it, and the loop checks it before each row. RunSingleTerminal does
 * the same open, step and close for one row outside a batch.
 */
#include "session/batch_run.h"
#include "text/messages.h"

#include "common/event_pump.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"

namespace velora {

namespace {

// open() sets linkInUse before it tries the link and leaves it set when the link fails, so this
// close is what frees the session for the next terminal.
void unreachable(TerminalSession &session)
{
    session.list().markReachable(session.current.row, false);
    session.close();
}

} // namespace

bool ConfirmBatch(TerminalSession &session, const BatchPlan &plan, const QList<int> &rows)
{
    // A leading line break, then one caption per line; QString::replace puts the whole list in
    // place of every %s in the message text.
    QString names = QStringLiteral("\r\n");
    for (int row : rows)
        names += session.list().row(row).caption() + QStringLiteral("\r\n");
    QString question = MessageText(Msg::ConfirmBatch).replace(QStringLiteral("%s"), names);
    // The action name goes above the system's question, with a blank line between them.
    if (!plan.actionName.isEmpty())
        question.prepend(plan.actionName + QStringLiteral("\r\n\r\n"));
    return session.surface().confirm(question, plan.cancelIsDefault);
}

bool RunBatchStep(TerminalSession &session, const BatchPlan &plan, int row)
{
    OperatorSurface &surface = session.surface();
    session.select(row);
    if (!plan.perTerminalText.isEmpty()) {
        const QString text = plan.perTerminalTextFirst ? plan.perTerminalText + session.current.caption
                                                       : session.current.caption + plan.perTerminalText;
        surface.setStatusText(text);
        if (!plan.quiet)
            surface.infoLog(text);
    }
    if (!session.open()) {
        if (!plan.quiet)
            session.log(MessageText(Msg::CannotConnect));
        unreachable(session);
        return false;
    }
    // prepare runs only once the link is open; when it fails, neither the step nor afterStep runs.
    if (plan.prepare && !plan.prepare(session)) {
        unreachable(session);
        return false;
    }
    // A plan without a step counts as success, so the terminal is marked reachable. Stop is read
    // after the step, so a Stop pressed during it counts here.
    const bool ok = plan.step ? plan.step(session) : true;
    const bool stopped = session.stopAsked();
    // A step cut short by Stop leaves the terminal as reachable as it was found.
    session.list().markReachable(row, ok || stopped);
    // afterStep still has the open link, because close comes after it.
    if (plan.afterStep)
        plan.afterStep(session, ok);
    session.close();
    return ok || stopped;
}

bool BatchRun(TerminalSession &session, const BatchPlan &plan)
{
    OperatorSurface &surface = session.surface();
    TerminalList &list = session.list();
    // Refused before anything changes: the running command keeps its terminal and link.
    if (plan.besideBackgroundJobs ? session.commandRunning() : session.busy())
        return false;
    // With besideBackgroundJobs only plan.rows count; ticks and everyTerminal are then ignored.
    const auto chooses = [&](int row) {
        return plan.besideBackgroundJobs ? plan.rows.contains(row) : plan.everyTerminal || list.row(row).ticked;
    };
    QList<int> chosen;
    // Collected up front for the count on the progress bar and for the confirmation's list.
    for (int row = 0; row < list.rowCount(); ++row)
        if (chooses(row))
            chosen << row;
    if (chosen.isEmpty()) {
        // Only an operator who asked for the operation hears that nothing was ticked.
        if (plan.askConfirmation)
            surface.notice(MessageText(Msg::NoTerminalTicked));
        return false;
    }
    if (plan.askConfirmation && !ConfirmBatch(session, plan, chosen))
        return false;
    auto log = [&](const QString &text) {
        if (!plan.quiet)
            surface.infoLog(text);
    };

    surface.setCommandsEnabled(false);
    const int terminals = static_cast<int>(chosen.size());
    int done = 0;
    int failed = 0;
    // A maximum of 0 leaves the bar to a step that sets its own.
    surface.setProgress(plan.progressPerTerminal ? terminals : 0, 0);
    session.operationRunning = true;
    // Cleared so that a Stop from an earlier command does not end this batch at once.
    session.stopRequested = false;
    surface.setStopEnabled(plan.stoppable);
    if (!plan.startText.isEmpty()) {
        surface.setStatusText(plan.startText);
        log(plan.startText);
    }

    // The loop walks the list again instead of the collected rows, because pumpEvents can let the
    // window change rows or ticks. For example, if the list shrinks from 5 rows to 3 while row 3
    // pumps, the bounds check skips that row and the loop ends.
    for (int row = 0; row < list.rowCount() && session.operationRunning; ++row) {
        pumpEvents();
        if (row >= list.rowCount() || !chooses(row))
            continue;
        if (!RunBatchStep(session, plan, row))
            ++failed;
        if (plan.progressPerTerminal)
            surface.setProgress(terminals, ++done);
    }

    QString finalText = plan.endText;
    if (!session.operationRunning) {
        finalText = MessageText(Msg::OperationStopped);
        log(finalText);
    } else {
        // The end text alone would read as success.
        if (failed > 0 && !finalText.isEmpty())
            finalText += MessageText(Msg::SomeTerminalsFailed).replace(QStringLiteral("%d"), QString::number(failed));
        if (plan.logEndText)
            log(finalText);
    }
    surface.setStatusText(finalText);
    session.operationRunning = false;
    surface.setStopEnabled(false);
    surface.setCommandsEnabled(true);
    // True even when Stop cut the batch short or every terminal failed; false is kept for a batch
    // that never started.
    return true;
}

void StopOperation(TerminalSession &session)
{
    if (!session.busy())
        return;
    if (session.surface().confirm(MessageText(Msg::ConfirmStop), false)) {
        // The batch loop ends after its current terminal, and stopRequested also reaches the USB
        // link's stop check.
        session.operationRunning = false;
        session.stopRequested = true;
        session.surface().setStopEnabled(false);
    }
}

bool RunSingleTerminal(TerminalSession &session, int row, const std::function<bool(TerminalSession &)> &step)
{
    // A command already holding the station keeps it; this one is ignored.
    if (session.busy() || row < 0 || row >= session.list().rowCount())
        return false;
    session.select(row);
    // Cleared first so that a Stop pressed before this command does not end it.
    session.stopRequested = false;
    // A terminal on a slow link (a USB drive) can be let go of with Stop.
    session.surface().setStopEnabled(true);
    bool ok = false;
    if (!session.open()) {
        session.log(MessageText(Msg::CannotConnect));
        unreachable(session);
    } else {
        ok = step(session);
        session.close();
    }
    session.surface().setStopEnabled(false);
    return ok;
}

} // namespace velora
