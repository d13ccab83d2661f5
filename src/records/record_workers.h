#pragma once

#include "store/db/status_cache.h"
#include "store/db_connection.h"
#include "store/terminal_list.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velora {

class Clock;
class OperatorSurface;
class RecordStore;
class SerialPortMap;
class TerminalServer;
class TerminalSession;
struct LinkTimeouts;

// What each worker builds for itself on its own thread: a database
// connection and record store, a link set over the station's settings and a
// session whose surface relays to the calling thread.
struct RecordWorkerSetup {
    DbConnection database;
    StatusCache statuses;
    const LinkTimeouts *timeouts = nullptr;
    const SerialPortMap *ports = nullptr;
    TerminalServer *server = nullptr;
    QString commLogDir;  // empty: no communication log
    const Clock *clock = nullptr;
    // The pages of a read move the caller's progress bar (one terminal at a
    // time); otherwise the caller counts terminals.
    bool pageProgress = false;
};

// Threads that work on terminals, one terminal (or one serial port's
// terminals) per job, each with a session of its own, so that a terminal that
// does not answer holds only its own worker. A job runs with the session
// selected on a list holding the job's rows and the link not yet open; whatever it reports goes through its surface to the
// thread that made the pool. The pool must be made and destroyed on a thread
// with an event loop (the surface's lines are delivered there).
class RecordWorkers {
public:
    using Job = std::function<void(TerminalSession &session, RecordStore *store, const QString &storeError)>;

    RecordWorkers(RecordWorkerSetup setup, int maxThreads, OperatorSurface &surface);
    // Asks the running jobs to stop (stopAsked() turns true) and waits for them.
    ~RecordWorkers();
    RecordWorkers(const RecordWorkers &) = delete;
    RecordWorkers &operator=(const RecordWorkers &) = delete;

    // Queues a job for the terminal of this row; a thread is started for it
    // when every running one is busy, up to the maximum.
    void submit(const TerminalRow &row, Job job);
    // Queues a job for terminals that must take turns (one serial port or
    // RS485 bus): its session's list holds these rows, the first selected.
    void submit(const QList<TerminalRow> &rows, Job job);
    // The running and queued jobs end before their next exchange or page
    // (their sessions' stopAsked() is true) until resume().
    void stopAll();
    void resume();
    // Runs work on the thread that made the pool, after every line its jobs
    // reported before; callable from a job.
    void postToCaller(std::function<void()> work);
    // Delivers now what the jobs posted and the calling thread has not seen
    // yet (for a caller that waits without an event loop).
    void deliverPosted();

private:
    struct Queued {
        QList<TerminalRow> rows;
        Job job;
    };
    void run();

    RecordWorkerSetup m_setup;
    const int m_maxThreads;
    OperatorSurface &m_surface;
    std::unique_ptr<class QObject> m_context;  // the calling thread's end of the relay

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Queued> m_queue;
    int m_idle = 0;
    bool m_closing = false;
    std::atomic<bool> m_stop{false};
    // QThreads, not std::threads: serial ports need a thread Qt knows, with
    // an event dispatcher for their notifiers.
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace velora
