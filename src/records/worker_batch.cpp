/*
 * Runs one BatchPlan over the ticked terminals, or every terminal, on a RecordWorkers pool after
 * sorting them into jobs. With a single job, all terminals share one group. Side by side, each
 * network terminal is a job of its own and each RS485 port address is one job. The USB-serial
 * terminals form one job, started only after every port job has ended, and all other terminals
 * form one more job. Workers post each terminal's outcome back, so Run's counters, the caller's
 * list and the surface change only on the calling thread. A 50 ms timer turns a cleared
 * operationRunning into stopAll, and finish runs once the last job has posted its end.
 */
#include "records/worker_batch.h"
#include "text/messages.h"

#include "records/record_store.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"

#include <QTimer>

#include <algorithm>
#include <map>

namespace velora {

namespace {

// How often the calling thread looks whether Stop was pressed.
constexpr int kStopWatchMs = 50;

// Terminals that one job reads in turn.
struct Group {
    QList<TerminalRow> rows;
    bool holdsPort = false;  // an RS485 port: USB-serial terminals wait for it
};

} // namespace

// Lives in m_run from start until finish moves it into m_ended. Job lambdas hold a raw pointer to
// it, which stays valid because the pool, its last member, is destroyed first.
struct WorkerBatch::Run {
    WorkerBatchPlan plan;
    std::function<void(bool)> ended;
    int terminals = 0;
    int done = 0;
    int failed = 0;
    int jobsLeft = 0;      // submitted, or waiting for the ports
    int portJobsLeft = 0;  // RS485 ports still being read
    Group afterPorts;      // USB-serial terminals, a job once no port is held
    bool stopped = false;
    // Side by side, or a batch whose steps do not count their own progress.
    bool perTerminalProgress = false;
    QTimer stopWatch;
    // Last: its threads are stopped and waited for before anything above goes.
    std::unique_ptr<RecordWorkers> workers;

    void submit(WorkerBatch &batch, const Group &group);
};

void WorkerBatch::Run::submit(WorkerBatch &batch, const Group &group)
{
    RecordWorkers *pool = workers.get();
    Run *run = this;
    // On a worker's thread; what the calling thread must see is posted to it,
    // in order.
    pool->submit(group.rows, [&batch, run, pool, group](TerminalSession &s, RecordStore *store,
                                                        const QString &storeError) {
        // Copied for each job. When a store step is planned and this thread has a store, the step
        // is bound to that store.
        BatchPlan steps = run->plan.batch;
        if (run->plan.storeStep && store)
            steps.step = [run, store](TerminalSession &session) { return run->plan.storeStep(session, *store); };
        for (int i = 0; i < static_cast<int>(group.rows.size()) && !s.stopAsked(); ++i) {
            bool ok = false;
            // This thread's database did not open, so each terminal is logged as failed with the
            // reason and counted in failed.
            if (run->plan.storeStep && !store) {
                s.select(i);
                s.log(MessageText(Msg::ReadRecordsFailed));
                s.log(storeError);
            } else {
                ok = RunBatchStep(s, steps, i);
            }
            // The row is copied as the worker's session left it, because that list is not the
            // caller's. learnFrom merges it into the caller's list.
            const TerminalRow after = s.list().row(i);
            pool->postToCaller([&batch, run, after, ok] {
                batch.m_session.list().learnFrom(after);
                run->failed += ok ? 0 : 1;
                if (run->perTerminalProgress)
                    batch.m_session.surface().setProgress(run->terminals, ++run->done);
            });
        }
        // Terminals left when Stop came are not visited.
        pool->postToCaller([&batch, run, holdsPort = group.holdsPort] {
            --run->jobsLeft;
            // Worked count: two RS485 ports plus USB-serial terminals give jobsLeft 3 and
            // portJobsLeft 2. When both ports have ended, jobsLeft is 1 and the USB-serial job is
            // submitted. After a stop that job is never submitted, so its count is taken off here
            // and finish follows.
            if (holdsPort && --run->portJobsLeft == 0 && !run->afterPorts.rows.isEmpty()) {
                if (run->stopped)
                    --run->jobsLeft;
                else
                    run->submit(batch, run->afterPorts);
            }
            if (run->jobsLeft == 0)
                batch.finish(*run);
        });
    });
}

WorkerBatch::WorkerBatch(TerminalSession &session) : m_session(session) {}

WorkerBatch::~WorkerBatch()
{
    if (m_run) {
        m_run.reset();
        m_session.setEngineOperationRunning(false);
    }
}

bool WorkerBatch::start(const WorkerBatchPlan &plan, std::function<void(bool stopped)> ended)
{
    OperatorSurface &surface = m_session.surface();
    TerminalList &list = m_session.list();
    if (m_session.busy() || m_run)
        return false;
    auto run = std::make_unique<Run>();
    run->plan = plan;
    run->ended = std::move(ended);

    // Who runs where, in list order.
    std::vector<Group> groups;
    std::map<QString, std::size_t> groupOfPort;
    std::size_t drivesGroup = SIZE_MAX;
    const bool sideBySide = plan.jobs > 1;
    for (int row = 0; row < list.rowCount(); ++row) {
        const TerminalRow &terminal = list.row(row);
        if (!plan.batch.everyTerminal && !terminal.ticked)
            continue;
        ++run->terminals;
        if (!sideBySide) {
            if (groups.empty())
                groups.emplace_back();
            groups.front().rows.append(terminal);
        } else if (terminal.onNetwork()) {
            groups.push_back({{terminal}, false});
        } else if (terminal.linkMode == QLatin1String("2")) {
            // Terminals on one port, compared by trimmed address, take turns in one job. The
            // port's first terminal decides where that job sits in list order.
            const auto [where, added] = groupOfPort.try_emplace(terminal.address.trimmed(), groups.size());
            if (added)
                groups.push_back({{}, true});
            groups[where->second].rows.append(terminal);
        } else if (terminal.linkMode == QLatin1String("0")) {
            run->afterPorts.rows.append(terminal);
        } else {
            // All other link modes share one job, placed where their first terminal comes in the
            // list.
            if (drivesGroup == SIZE_MAX) {
                drivesGroup = groups.size();
                groups.emplace_back();
            }
            groups[drivesGroup].rows.append(terminal);
        }
    }
    // With nothing to do, returns false without touching the surface, giving a notice only when
    // ticks were needed and confirmation is asked.
    if (run->terminals == 0) {
        if (plan.batch.askConfirmation && !plan.batch.everyTerminal)
            surface.notice(MessageText(Msg::NoTerminalTicked));
        return false;
    }

    run->perTerminalProgress = sideBySide || plan.batch.progressPerTerminal;
    surface.setCommandsEnabled(false);
    surface.setProgress(run->perTerminalProgress ? run->terminals : 0, 0);
    m_session.setEngineOperationRunning(true);
    m_session.operationRunning = true;
    m_session.stopRequested = false;
    surface.setStopEnabled(plan.batch.stoppable);
    if (!plan.batch.startText.isEmpty()) {
        surface.setStatusText(plan.batch.startText);
        if (!plan.batch.quiet)
            surface.infoLog(plan.batch.startText);
    }

    RecordWorkerSetup setup = plan.workers;
    if (!setup.clock)
        setup.clock = &m_session.clock();
    // One terminal at a time: its pages move the progress bar, as a batch's do.
    setup.pageProgress = !run->perTerminalProgress;
    // Never more threads than jobs. For example, jobs 4 with two port groups and USB-serial
    // terminals gives 3 threads, and jobs 1 always gives 1.
    const int threads = std::max<int>(1, std::min<int>(plan.jobs, static_cast<int>(groups.size()) +
                                                                      (run->afterPorts.rows.isEmpty() ? 0 : 1)));
    run->workers = std::make_unique<RecordWorkers>(setup, threads, surface);
    run->jobsLeft = static_cast<int>(groups.size()) + (run->afterPorts.rows.isEmpty() ? 0 : 1);
    for (const Group &group : groups)
        run->portJobsLeft += group.holdsPort ? 1 : 0;

    // The reference stays valid after the move, because the Run object itself does not move. The
    // timer and the job lambdas both use it.
    Run &started = *run;
    m_run = std::move(run);
    started.stopWatch.setInterval(kStopWatchMs);
    QObject::connect(&started.stopWatch, &QTimer::timeout, &m_context, [this, &started] {
        if (!m_session.operationRunning && !started.stopped) {
            started.stopped = true;
            started.workers->stopAll();
        }
    });
    started.stopWatch.start();
    for (const Group &group : groups)
        started.submit(*this, group);
    // With no port job, the USB-serial terminals start at once. Otherwise the last port job's end
    // starts them.
    if (started.portJobsLeft == 0 && !started.afterPorts.rows.isEmpty())
        started.submit(*this, started.afterPorts);
    return true;
}

void WorkerBatch::finish(Run &run)
{
    OperatorSurface &surface = m_session.surface();
    run.stopWatch.stop();
    // A stop the timer had not yet seen within its 50 ms still counts.
    const bool stopped = run.stopped || !m_session.operationRunning;
    const BatchPlan &plan = run.plan.batch;
    QString finalText = plan.endText;
    if (stopped) {
        finalText = MessageText(Msg::OperationStopped);
        if (!plan.quiet)
            surface.infoLog(finalText);
    } else {
        // The end text alone would read as success.
        if (run.failed > 0 && !finalText.isEmpty())
            finalText +=
                MessageText(Msg::SomeTerminalsFailed).replace(QStringLiteral("%d"), QString::number(run.failed));
        if (plan.logEndText && !plan.quiet)
            surface.infoLog(finalText);
    }
    surface.setStatusText(finalText);
    m_session.operationRunning = false;
    m_session.setEngineOperationRunning(false);
    surface.setStopEnabled(false);
    surface.setCommandsEnabled(true);

    // This runs in a call the workers posted: they are let go of once it is through.
    const std::function<void(bool)> ended = std::move(run.ended);
    // m_run is empty from here on, so start accepts a new batch from inside ended.
    m_ended.push_back(std::move(m_run));
    QMetaObject::invokeMethod(&m_context, [this] { m_ended.clear(); }, Qt::QueuedConnection);
    if (ended)
        ended(stopped);
}

} // namespace velora
