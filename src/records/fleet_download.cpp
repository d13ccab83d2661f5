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
#include <map>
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
    // Who runs where: each network terminal is a worker's job of its own; the
    // terminals of one RS485 port take turns in one job; USB-serial terminals
    // (found by probing every port) and USB drives stay on this thread, the
    // USB-serial ones only once no RS485 job holds a port.
    std::vector<std::vector<int>> workerGroups;
    std::map<QString, std::size_t> groupOfPort;
    std::vector<int> hereFirst;
    std::vector<int> hereAfterPorts;
    const bool onWorkers = plan.jobs > 1 && plan.workers.timeouts && plan.workers.ports && plan.workers.server;
    for (int row = 0; row < list.rowCount(); ++row) {
        const TerminalRow &terminal = list.row(row);
        if (!plan.everyTerminal && !terminal.ticked)
            continue;
        if (onWorkers && terminal.onNetwork()) {
            workerGroups.push_back({row});
        } else if (onWorkers && terminal.linkMode == QLatin1String("2")) {
            const auto [where, added] = groupOfPort.try_emplace(terminal.address.trimmed(), workerGroups.size());
            if (added)
                workerGroups.emplace_back();
            workerGroups[where->second].push_back(row);
        } else if (onWorkers && terminal.linkMode == QLatin1String("0")) {
            hereAfterPorts.push_back(row);
        } else {
            hereFirst.push_back(row);
        }
    }
    int terminals = static_cast<int>(hereFirst.size() + hereAfterPorts.size());
    for (const std::vector<int> &group : workerGroups)
        terminals += static_cast<int>(group.size());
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
    if (!workerGroups.empty()) {
        RecordWorkerSetup setup = plan.workers;
        setup.statuses = statuses;
        setup.clock = &session.clock();
        const int threads = std::min<int>(plan.jobs, static_cast<int>(workerGroups.size()));
        workers = std::make_unique<RecordWorkers>(setup, threads, surface);
        RecordWorkers *pool = workers.get();
        for (const std::vector<int> &group : workerGroups) {
            QList<TerminalRow> rows;
            for (int listRow : group)
                rows.append(list.row(listRow));
            // On a worker's thread; what the calling thread must see is posted.
            pool->submit(rows, [&, pool, group](TerminalSession &s, RecordStore *workerStore,
                                                const QString &storeError) {
                for (int i = 0; i < static_cast<int>(group.size()) && !s.stopAsked(); ++i) {
                    bool ok = false;
                    if (!workerStore) {
                        s.select(i);
                        s.log(MessageText(Msg::ReadRecordsFailed));
                        s.log(storeError);
                    } else {
                        ok = readTerminal(s, *workerStore, i, plan);
                    }
                    const TerminalRow after = s.list().row(i);
                    const int listRow = group[static_cast<std::size_t>(i)];
                    pool->postToCaller([&finished, listRow, after, ok] { finished(listRow, after, ok); });
                }
                ++jobsEnded;  // terminals left when Stop came are not visited
            });
        }
    }
    const auto allJobsEnded = [&] {
        if (!session.operationRunning && !stopped) {
            stopped = true;
            if (workers)
                workers->stopAll();
        }
        return jobsEnded.load() == static_cast<int>(workerGroups.size());
    };
    const auto readHere = [&](const std::vector<int> &rows) {
        for (int row : rows) {
            pumpEvents();
            if (!session.operationRunning)
                break;
            const bool ok = readTerminal(session, store, row, plan);
            failed += ok ? 0 : 1;
            surface.setProgress(terminals, ++done);
        }
    };

    readHere(hereFirst);
    if (!hereAfterPorts.empty())
        waitUntil(allJobsEnded, -1, session.clock());
    readHere(hereAfterPorts);
    if (workers) {
        waitUntil(allJobsEnded, -1, session.clock());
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
