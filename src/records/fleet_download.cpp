#include "records/fleet_download.h"
#include "text/messages.h"

#include "common/event_pump.h"
#include "link/comm_log.h"
#include "records/record_store.h"
#include "session/operator_surface.h"
#include "session/relay_surface.h"
#include "session/terminal_session.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/terminal_list.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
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

struct Shared {
    const FleetDownloadPlan &plan;
    const StatusCache &statuses;
    const Clock &clock;
    std::vector<TerminalRow> rows;   // the network terminals, copied
    std::vector<int> listRows;       // where each is in the calling thread's list
    std::atomic<int> next{0};
    std::atomic<int> workersDone{0};
    std::atomic<bool> stop{false};
    // Calling thread only (run there through the relay).
    std::function<void(int listRow, const TerminalRow &after, bool ok)> finished;
};

void worker(Shared &shared, RelaySurface &relay)
{
    const FleetDownloadPlan &plan = shared.plan;
    TDM dm;
    QString error;
    const bool opened = dm.open(plan.database, &error);
    // SQLite lets one writer in at a time: a worker waits its turn while
    // another commits its group, for as long as a fleet may need.
    if (opened && dm.engine() == SqlEngine::Sqlite)
        dm.run(QStringLiteral("PRAGMA busy_timeout = 120000"));
    StatusCache statuses = shared.statuses;
    std::unique_ptr<RecordStore> store;
    if (opened)
        store = std::make_unique<RecordStore>(dm, statuses);
    std::unique_ptr<CommLog> commLog;
    if (!plan.commLogDir.isEmpty())
        commLog = std::make_unique<CommLog>(plan.commLogDir, shared.clock);
    TerminalList list;
    TerminalSession session(list, relay, *plan.timeouts,
                            LinkSet::standard(commLog.get(), *plan.timeouts, *plan.ports, *plan.server, nullptr, nullptr,
                                              shared.clock),
                            shared.clock);
    session.operationRunning = true;
    session.fleetStop = &shared.stop;
    for (int i = shared.next++; i < static_cast<int>(shared.rows.size()) && !shared.stop; i = shared.next++) {
        list.setRows({shared.rows[static_cast<size_t>(i)]});
        bool ok = false;
        if (!store) {
            session.select(0);
            session.log(MessageText(Msg::ReadRecordsFailed));
            session.log(error);
        } else {
            ok = readTerminal(session, *store, 0, plan);
        }
        const TerminalRow after = list.row(0);
        const int listRow = shared.listRows[static_cast<size_t>(i)];
        relay.post([&shared, listRow, after, ok] { shared.finished(listRow, after, ok); });
    }
    session.close();
    store.reset();
    dm.close();
    ++shared.workersDone;
}

} // namespace

bool RunFleetDownload(TerminalSession &session, RecordStore &store, const StatusCache &statuses,
                      const FleetDownloadPlan &plan)
{
    OperatorSurface &surface = session.surface();
    TerminalList &list = session.list();
    if (session.busy())
        return false;
    Shared shared{plan, statuses, session.clock(), {}, {}, {}, {}, {}, {}};
    std::vector<int> localRows;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (!plan.everyTerminal && !list.row(row).ticked)
            continue;
        if (list.row(row).onNetwork() && plan.jobs > 1 && plan.timeouts && plan.ports && plan.server) {
            shared.rows.push_back(list.row(row));
            shared.listRows.push_back(row);
        } else {
            localRows.push_back(row);
        }
    }
    const int terminals = static_cast<int>(shared.rows.size() + localRows.size());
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
    shared.finished = [&](int listRow, const TerminalRow &after, bool ok) {
        // The worker's copy carries the marks and what the terminal told (model, firmware).
        TerminalRow row = after;
        row.ticked = list.row(listRow).ticked;
        list.updateRow(listRow, row);
        list.markReachable(listRow, after.connected == QLatin1String("1"));
        failed += ok ? 0 : 1;
        surface.setProgress(terminals, ++done);
    };

    QObject context;
    RelaySurface relay(surface, &context);
    const int workers = std::min<int>(plan.jobs, static_cast<int>(shared.rows.size()));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&shared, &relay] { worker(shared, relay); });

    // Serial and USB terminals: one port, one terminal at a time, here.
    for (int row : localRows) {
        pumpEvents();
        if (!session.operationRunning)
            break;
        const bool ok = readTerminal(session, store, row, plan);
        failed += ok ? 0 : 1;
        surface.setProgress(terminals, ++done);
    }
    waitUntil(
        [&] {
            if (!session.operationRunning)
                shared.stop = true;
            return shared.workersDone.load() == workers;
        },
        -1, session.clock());
    for (std::thread &t : threads)
        t.join();
    // What the workers said last is still on its way to this thread.
    QCoreApplication::sendPostedEvents(&context);

    QString finalText = plan.endText;
    if (!session.operationRunning || shared.stop) {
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
