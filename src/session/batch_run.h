#pragma once

#include "text/messages.h"

#include <QList>
#include <QString>
#include <functional>

namespace velora {

class TerminalSession;

// One operation over every ticked terminal.
struct BatchPlan {
    QString actionName;       // what the confirmation says will be done, before the system's own question
    QString startText;        // status bar and InfoLog at the start; empty: none
    QString endText;          // status bar at the end unless stopped
    QString perTerminalText;  // status bar and InfoLog per terminal; empty: none
    bool perTerminalTextFirst = false;  // text before the caption (person commands)
    bool cancelIsDefault = false;       // the confirmation defaults to Cancel
    bool stoppable = true;              // the Stop button works
    bool progressPerTerminal = true;    // false: the step sets its own maximum (paged reads)
    bool askConfirmation = true;        // timers run without asking
    bool everyTerminal = false;         // ticked or not (scheduled download)
    bool quiet = false;                 // no message-pane lines of the runner's own (polling tick)
    bool logEndText = false;            // the end text also goes to the message pane
    // Runs while worker threads poll other terminals (the real-time polls of
    // the terminals they cannot take), on exactly these rows.
    bool besideBackgroundJobs = false;
    QList<int> rows;
    // The model and firmware steps an operation needs; a failure marks the
    // terminal unreachable without a line of its own.
    std::function<bool(TerminalSession &)> prepare;
    // The terminal step; it writes its own lines.
    std::function<bool(TerminalSession &)> step;
    // After the terminal was marked by the step's outcome, before its link
    // closes (the real-time status poll).
    std::function<void(TerminalSession &, bool stepSucceeded)> afterStep;
};

// The confirmation of a batch over these rows (the plan's action, the
// terminals' captions, the system's question); true for OK.
bool ConfirmBatch(TerminalSession &session, const BatchPlan &plan, const QList<int> &rows);

// Asks, then runs the step on each ticked terminal in list order. False when
// nothing ran (no terminal ticked: Msg40; the operator cancelled; busy).
bool BatchRun(TerminalSession &session, const BatchPlan &plan);

// One terminal of a batch: its text, open (Msg42 and marked unreachable on
// failure), the plan's prepare and step, the mark by the outcome, close. True
// unless it failed (a step cut short by Stop did not fail).
bool RunBatchStep(TerminalSession &session, const BatchPlan &plan, int row);

// The Stop button: asks Msg109 and, on OK, ends the running operation after its
// current exchange.
void StopOperation(TerminalSession &session);

// A command of the terminal list's menu on one row: open (Msg42 and marked
// unreachable on failure), the step, close. The step marks the row itself.
// Ignored (false, nothing changed) while another command or batch runs.
bool RunSingleTerminal(TerminalSession &session, int row, const std::function<bool(TerminalSession &)> &step);

} // namespace velora
