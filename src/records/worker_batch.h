#pragma once

#include "records/record_workers.h"
#include "session/batch_run.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velora {

class RecordStore;
class TerminalSession;

// A batch whose terminals are worked on by worker threads: the window's
// record downloads, clock setting and record clearing, velora-cli and the
// server.
struct WorkerBatchPlan {
    // The texts, the terminals (ticked, or every one), prepare, step and
    // afterStep; the steps run on the workers, each with its own session, so
    // they may use nothing of the calling thread's. The confirmation is the
    // caller's, before it starts the batch.
    BatchPlan batch;
    // A step that stores what it reads (a record download): it gets the
    // worker's record store and takes the place of batch.step.
    std::function<bool(TerminalSession &, RecordStore &)> storeStep;
    // Terminals (or RS485 ports) worked on at the same time. 1: one terminal
    // after the other in list order, as the window's batch has them.
    int jobs = 1;
    // What every worker builds of its own: a database connection, links over
    // the station's settings, the caller's statuses and clock.
    RecordWorkerSetup workers;
};

// Runs a batch on worker threads, each with its own link, session and
// database connection; the calling thread only hears of it, so a window stays
// responsive throughout. With more than one job, network and dial-in
// terminals are worked on one per worker, so a silent terminal costs only its
// own time-out; the terminals of one RS485 port take turns in one job while
// other ports are worked on beside it; USB drives take turns in one job;
// USB-serial terminals (found by probing every port) take turns in one job
// once no RS485 job holds a port. Every terminal gets the steps, lines and
// marks of a batch. Stop (clearing the session's operationRunning) ends every
// step before its next exchange or page and leaves the terminals not yet
// begun unvisited. The object lives on a thread with an event loop;
// destroying it stops a batch under way and waits for its workers.
class WorkerBatch {
public:
    explicit WorkerBatch(TerminalSession &session);
    ~WorkerBatch();
    WorkerBatch(const WorkerBatch &) = delete;
    WorkerBatch &operator=(const WorkerBatch &) = delete;

    // Starts the batch and returns at once. False when nothing was started:
    // the session is busy, or no terminal is chosen (the operator is told so
    // unless the plan takes every terminal). At the end, after the end text,
    // `ended` runs on this thread with whether Stop cut the batch short.
    bool start(const WorkerBatchPlan &plan, std::function<void(bool stopped)> ended = {});

private:
    struct Run;
    void finish(Run &run);

    TerminalSession &m_session;
    std::unique_ptr<Run> m_run;
    // Runs that ended: their workers are let go of once the call that ended
    // them is through.
    std::vector<std::unique_ptr<Run>> m_ended;
    QObject m_context;
};

} // namespace velora
