#include "records/fleet_download.h"
#include "text/messages.h"

#include "common/event_pump.h"
#include "records/record_store.h"
#include "records/record_workers.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/status_cache.h"
#include "store/terminal_list.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace velora {

namespace {

// One terminal as a batch treats it: open, model and firmware, the read, the
// mark by the outcome, close. True when it did not fail (a read cut short by
// Stop does not count as failed).
bool readTerminal(TerminalSession &session, RecordStore &store, int row, const FleetDownloadPlan &plan)
{
    TerminalList &list = session.list();
    session.select(row);
    const QString text = session.current.caption + MessageText(Msg::ReadingRecords);
    session.surface().setStatusText(text);
    session.surface().infoLog(text);
    if (!session.open()) {
        session.log(MessageText(Msg::CannotConnect));
        list.markReachable(row, false);
        session.close();
        return false;
    }
    if (!PrepareRecordRead(session)) {
        list.markReachable(row, false);
        session.close();
        return false;
    }
    const bool ok = ReadTerminalRecords(session, store, plan.read, plan.autoDelRec);
    const bool stopped = session.stopAsked();
    list.markReachable(row, ok || stopped);
    session.close();
    return ok || stopped;
}

} // namespace

bool RunFleetDownload(TerminalSession &session, RecordStore &store, const StatusCache &statuses,
                      const FleetDownloadPlan &plan)
{
    OperatorSurface &surface = session.surface();
    TerminalList &list = session.list();
    if (session.busy())
        return false;
    std::vector<int> networkRows;
    std::vector<int> localRows;
    const bool onWorkers = plan.jobs > 1 && plan.timeouts && plan.ports && plan.server;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (!plan.everyTerminal && !list.row(row).ticked)
            continue;
        (onWorkers && list.row(row).onNetwork() ? networkRows : localRows).push_back(row);
    }
    const int terminals = static_cast<int>(networkRows.size() + localRows.size());
    if (terminals == 0) {
        if (!plan.everyTerminal)
            surface.notice(MessageText(Msg::NoTerminalTicked));
        return false;
    }

    surface.setCommandsEnabled(false);
    surface.setProgress(terminals, 0);
    session.operationRunning = true;
    session.stopRequested = false;
    surface.setStopEnabled(true);
    if (!plan.startText.isEmpty()) {
        surface.setStatusText(plan.startText);
        surface.infoLog(plan.startText);
    }
    int done = 0;
    int failed = 0;
    bool stopped = false;
    // Calling thread: the worker's copy of the row carries the marks and what
    // the terminal told (model, firmware).
    auto finished = [&](int listRow, const TerminalRow &after, bool ok) {
        TerminalRow row = after;
        row.ticked = list.row(listRow).ticked;
        list.updateRow(listRow, row);
        list.markReachable(listRow, after.connected == QLatin1String("1"));
        failed += ok ? 0 : 1;
        surface.setProgress(terminals, ++done);
    };

    std::unique_ptr<RecordWorkers> workers;
    std::atomic<int> jobsEnded{0};
    if (!networkRows.empty()) {
        RecordWorkerSetup setup;
        setup.database = plan.database;
        setup.statuses = statuses;
        setup.timeouts = plan.timeouts;
        setup.ports = plan.ports;
        setup.server = plan.server;
        setup.commLogDir = plan.commLogDir;
        setup.clock = &session.clock();
        const int threads = std::min<int>(plan.jobs, static_cast<int>(networkRows.size()));
        workers = std::make_unique<RecordWorkers>(setup, threads, surface);
        RecordWorkers *pool = workers.get();
        for (int listRow : networkRows) {
            // On a worker's thread; what the calling thread must see is posted.
            pool->submit(list.row(listRow), [&, pool, listRow](TerminalSession &s, RecordStore *workerStore,
                                                              const QString &storeError) {
                if (s.stopAsked()) {
                    ++jobsEnded;  // Stop came first: this terminal is not visited
                    return;
                }
                bool ok = false;
                if (!workerStore) {
                    s.log(MessageText(Msg::ReadRecordsFailed));
                    s.log(storeError);
                } else {
                    ok = readTerminal(s, *workerStore, 0, plan);
                }
                const TerminalRow after = s.list().row(0);
                pool->postToCaller([&finished, listRow, after, ok] { finished(listRow, after, ok); });
                ++jobsEnded;
            });
        }
    }

    // Serial and USB terminals: one port, one terminal at a time, here.
    for (int row : localRows) {
        pumpEvents();
        if (!session.operationRunning)
            break;
        const bool ok = readTerminal(session, store, row, plan);
        failed += ok ? 0 : 1;
        surface.setProgress(terminals, ++done);
    }
    if (workers) {
        waitUntil(
            [&] {
                if (!session.operationRunning && !stopped) {
                    stopped = true;
                    workers->stopAll();
                }
                return jobsEnded.load() == static_cast<int>(networkRows.size());
            },
            -1, session.clock());
        // What the workers said last is still on its way to this thread.
        workers->deliverPosted();
        workers.reset();
    }
    stopped = stopped || !session.operationRunning;

    QString finalText = plan.endText;
    if (stopped) {
        finalText = MessageText(Msg::OperationStopped);
        surface.infoLog(finalText);
    } else {
        if (failed > 0 && !finalText.isEmpty())
            finalText += MessageText(Msg::SomeTerminalsFailed).replace(QStringLiteral("%d"), QString::number(failed));
        if (plan.logEndText)
            surface.infoLog(finalText);
    }
    surface.setStatusText(finalText);
    session.operationRunning = false;
    surface.setStopEnabled(false);
    surface.setCommandsEnabled(true);
    return true;
}

} // namespace velora
