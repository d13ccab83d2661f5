/*
 * Runs a pool of QThreads that take queued jobs under one mutex and condition variable. Each
 * thread opens its own database connection, record store and terminal session once, then runs job
 * after job on them. What jobs report reaches the creating thread through queued calls on
 * m_context, which was created there. m_stop is every session's fleet stop flag, so stopAll and
 * the destructor reach jobs that are already running.
 */
#include "records/record_workers.h"

#include "link/comm_log.h"
#include "records/record_store.h"
#include "session/relay_surface.h"
#include "session/terminal_session.h"
#include "store/db/tdm.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace velora {

RecordWorkers::RecordWorkers(RecordWorkerSetup setup, int maxThreads, OperatorSurface &surface)
    : m_setup(std::move(setup)), m_maxThreads(std::max(1, maxThreads)), m_surface(surface),
      m_context(std::make_unique<QObject>())
{
}

RecordWorkers::~RecordWorkers()
{
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
        m_queue.clear();
    }
    // Set after the queue is emptied, so running jobs end at their next exchange. Each wait then
    // returns once its thread has left the loop.
    m_stop = true;
    m_wake.notify_all();
    for (const std::unique_ptr<QThread> &t : m_threads)
        t->wait();
    // Lines the workers posted last are not delivered: their receiver goes now.
    m_context.reset();
}

void RecordWorkers::submit(const TerminalRow &row, Job job)
{
    submit(QList<TerminalRow>{row}, std::move(job));
}

void RecordWorkers::submit(const QList<TerminalRow> &rows, Job job)
{
    std::lock_guard lock(m_lock);
    m_queue.push_back({rows, std::move(job)});
    // A thread is started only when none is waiting. At the maximum, notify_one finds no waiter
    // and the job stays queued until a busy thread comes back to wait and its predicate sees the
    // queue.
    if (m_idle == 0 && static_cast<int>(m_threads.size()) < m_maxThreads) {
        m_threads.emplace_back(QThread::create([this] { run(); }));
        m_threads.back()->start();
    } else {
        m_wake.notify_one();
    }
}

void RecordWorkers::stopAll()
{
    m_stop = true;
}

void RecordWorkers::resume()
{
    m_stop = false;
}

void RecordWorkers::postToCaller(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

void RecordWorkers::deliverPosted()
{
    QCoreApplication::sendPostedEvents(m_context.get());
}

void RecordWorkers::run()
{
    TDM dm;
    QString storeError;
    std::unique_ptr<RecordStore> store;
    // When the database does not open, store stays null and storeError carries the reason into
    // every job this thread runs.
    if (dm.open(m_setup.database, &storeError)) {
        // SQLite lets one writer in at a time: a worker waits its turn while
        // another commits, for as long as a fleet may need.
        if (dm.engine() == SqlEngine::Sqlite)
            dm.run(QStringLiteral("PRAGMA busy_timeout = 120000"));
        store = std::make_unique<RecordStore>(dm, m_setup.statuses);
    }
    std::unique_ptr<CommLog> commLog;
    if (!m_setup.commLogDir.isEmpty())
        commLog = std::make_unique<CommLog>(m_setup.commLogDir, *m_setup.clock);
    RelaySurface relay(m_surface, m_context.get(), m_setup.pageProgress);
    TerminalList list;
    TerminalSession session(list, relay, *m_setup.timeouts,
                            LinkSet::standard(commLog.get(), *m_setup.timeouts, *m_setup.ports, *m_setup.server,
                                              nullptr, nullptr, *m_setup.clock),
                            *m_setup.clock);
    session.operationRunning = true;
    session.fleetStop = &m_stop;
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(m_lock);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            --m_idle;
            if (m_closing)
                break;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        list.setRows(next.rows);
        session.select(0);
        // Retaken for each job, so that terminals changed since the thread started are seen.
        if (store)
            store->reloadTerminalStatus();
        next.job(session, store.get(), storeError);
        session.close();
    }
    // The store is destroyed before the connection it refers to, and its destructor rolls back any
    // group a job left open.
    store.reset();
    dm.close();
}

} // namespace velora
