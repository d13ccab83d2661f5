/*
 * Queues jobs that download records from terminals or upload one person to them, and runs each
 * terminal's part on worker threads. Each terminal's part is queued on a lane. A network terminal
 * has a lane of its own, and all serial and USB terminals share the lane "ports". dispatch starts
 * work on up to terminalsAtOnce free lanes, oldest job first. Each lane owns a RecordWorkers with
 * one worker and a LaneSurface, whose lines go to the terminal the lane is running. The worker
 * posts began and ended back to this object through queued calls. ended settles the terminal and,
 * once all its terminals are done, the job; it then drops an idle lane, forgets old finished jobs
 * and dispatches again.
 */
#include "api/api_jobs.h"

#include "common/clock.h"
#include "personnel_sync/person_transfer_store.h"
#include "personnel_sync/person_transfers.h"
#include "records/record_batches.h"
#include "records/record_store.h"
#include "session/batch_run.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/tdm.h"
#include "text/messages.h"

#include <QMetaObject>

#include <algorithm>

namespace velora {

namespace {

// The lines of one lane's worker, as velora-cli would print them, to the job
// of the terminal it works on; nothing is asked and no progress is shown.
class LaneSurface final : public OperatorSurface {
public:
    // echo may be null. When it is set, logged lines also go to that surface.
    LaneSurface(const Clock &clock, std::function<void(const QString &)> sink, OperatorSurface *echo)
        : m_clock(clock), m_sink(std::move(sink)), m_echo(echo)
    {
    }
    void infoLog(const QString &text) override
    {
        // Logged lines are stamped with the clock's time, and plain lines go out as they are. A
        // notice goes only to the sink and is never echoed.
        m_sink(InfoLogLine(m_clock.now(), text));
        if (m_echo)
            m_echo->infoLog(text);
    }
    void infoLogPlain(const QString &text) override
    {
        m_sink(text);
        if (m_echo)
            m_echo->infoLogPlain(text);
    }
    void notice(const QString &text) override { m_sink(text); }
    void setStatusText(const QString &) override {}
    void setProgress(int, int) override {}
    // Every question is answered yes, so nothing waits for an operator.
    bool confirm(const QString &, bool) override { return true; }
    void setCommandsEnabled(bool) override {}
    void setStopEnabled(bool) override {}

private:
    const Clock &m_clock;
    std::function<void(const QString &)> m_sink;
    OperatorSurface *m_echo;
};

// A network terminal numbered 7 gets the lane "terminal 7". Every other terminal gets "ports", so
// those terminals run one after another.
QString laneOf(const TerminalRow &row)
{
    // Serial and USB terminals may share a port: they take turns.
    return row.onNetwork() ? QStringLiteral("terminal ") + row.clientNumber : QStringLiteral("ports");
}

// What an upload's counters say beyond the terminal's lines; each one fails the terminal.
QStringList uploadProblems(const PersonTransferContext &transfer)
{
    // An empty list means the counters found nothing wrong.
    QStringList problems;
    if (transfer.personsRefused > 0)
        problems << QStringLiteral("the person was not sent: its number, card or password does not fit the terminal; "
                                   "correct it (PUT /api/v1/persons/{id} or the person editor) and upload again");
    if (transfer.damagedTemplateFiles > 0)
        problems << QStringLiteral("%1 damaged template file(s) were not sent; download or enroll those fingers again")
                        .arg(transfer.damagedTemplateFiles);
    if (transfer.failuresOnTerminal > 0)
        problems << QStringLiteral("%1 transfer(s) failed on the terminal (see the lines above); check the link, and "
                                   "that the terminal list names the terminal's model and firmware, then upload again")
                        .arg(transfer.failuresOnTerminal);
    return problems;
}

} // namespace

QString jobStateText(JobState state)
{
    switch (state) {
    case JobState::Queued:
        return QStringLiteral("queued");
    case JobState::Running:
        return QStringLiteral("running");
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Failed:
        return QStringLiteral("failed");
    }
    // This is reached only for a value outside the enumeration.
    return {};
}

struct ApiJobs::Lane {
    // Work waits here in the order it was submitted. current holds the single item running, and
    // lines and outcomes are credited to it.
    std::deque<Work> waiting;
    std::optional<Work> current;
    std::unique_ptr<LaneSurface> surface;
    // Last, so that it goes first: its thread reports to the surface.
    std::unique_ptr<RecordWorkers> workers;
};

ApiJobs::ApiJobs(ApiTerminalWork work, const Clock &clock) : m_work(std::move(work)), m_clock(clock)
{
    // Without these floors, a value of 0 would mean dispatch never starts anything and submit
    // refuses every job.
    m_work.terminalsAtOnce = std::max(1, m_work.terminalsAtOnce);
    m_work.keptJobs = std::max(1, m_work.keptJobs);
    // The workers use this object's clock unless they were given one.
    if (!m_work.workers.clock)
        m_work.workers.clock = &m_clock;
}

ApiJobs::~ApiJobs()
{
    // The workers stop before their next exchange and are waited for.
    m_lanes.clear();
}

int ApiJobs::submit(JobKind kind, const QString &person, const std::vector<TerminalRow> &rows)
{
    // When as many jobs are queued or running as keptJobs allows, the job is refused with 0
    // instead of an id. For example, with keptJobs 10 and 10 unfinished jobs, the result is 0.
    int unfinished = 0;
    for (const auto &[id, job] : m_jobs)
        unfinished += job.state == JobState::Queued || job.state == JobState::Running;
    if (unfinished >= m_work.keptJobs)
        return 0;
    ApiJob job;
    job.id = m_nextId++;
    job.kind = kind;
    job.person = person;
    job.created = m_clock.now();
    for (const TerminalRow &row : rows) {
        JobTerminal terminal;
        terminal.number = row.clientNumber;
        job.terminals.push_back(terminal);
        std::unique_ptr<Lane> &lane = m_lanes[laneOf(row)];
        if (!lane)
            lane = std::make_unique<Lane>();
        // The row is a copy, so the caller's rows are left as they were.
        TerminalRow ticked = row;
        ticked.ticked = true;
        // The index is the position of this terminal in job.terminals. The worker's outcome is
        // written back there.
        lane->waiting.push_back(Work{job.id, static_cast<int>(job.terminals.size()) - 1, ticked});
    }
    // A job without terminals is done at once, and its three times are all equal.
    if (job.terminals.empty()) {
        job.state = JobState::Done;
        job.started = job.finished = job.created;
    }
    const int id = job.id;
    m_jobs.emplace(id, std::move(job));
    // The new job is stored first, so forget counts it. forget never removes an unfinished job.
    forget();
    dispatch();
    return id;
}

const ApiJob *ApiJobs::find(int id) const
{
    const auto it = m_jobs.find(id);
    return it == m_jobs.end() ? nullptr : &it->second;
}

void ApiJobs::forget()
{
    // The size is checked at each step, so pruning stops as soon as no more than keptJobs jobs
    // remain. Unfinished jobs are kept even when that leaves more. For example, with keptJobs 3
    // and jobs 1 done, 2 running, 3 done and 4 queued, only job 1 is erased.
    for (auto it = m_jobs.begin(); it != m_jobs.end() && static_cast<int>(m_jobs.size()) > m_work.keptJobs;) {
        if (it->second.state == JobState::Done || it->second.state == JobState::Failed)
            it = m_jobs.erase(it);
        else
            ++it;
    }
}

void ApiJobs::hold(bool held)
{
    // Holding stops new work from starting, but work already running carries on. Releasing the
    // hold starts the waiting work.
    m_held = held;
    dispatch();
}

void ApiJobs::dispatch()
{
    if (m_held)
        return;
    // The oldest job first: of the lanes that are free, the one whose next work is oldest.
    while (m_running < m_work.terminalsAtOnce) {
        Lane *next = nullptr;
        QString nextKey;
        for (auto &[key, lane] : m_lanes)
            if (!lane->current && !lane->waiting.empty()
                && (!next || lane->waiting.front().jobId < next->waiting.front().jobId)) {
                // The comparison is strict, so among lanes whose next job id is equal, the first
                // in the map's order wins. For example, with 2 at once and a busy "terminal 9",
                // "ports" with job 4 starts before "terminal 3" with job 5.
                next = lane.get();
                nextKey = key;
            }
        if (!next)
            return;
        Work work = std::move(next->waiting.front());
        next->waiting.pop_front();
        // start raises m_running, which is how the loop comes to an end.
        start(nextKey, *next, std::move(work));
    }
}

JobTerminal *ApiJobs::current(const QString &laneKey)
{
    const auto lane = m_lanes.find(laneKey);
    if (lane == m_lanes.end() || !lane->second->current)
        return nullptr;
    const auto job = m_jobs.find(lane->second->current->jobId);
    if (job == m_jobs.end())
        return nullptr;
    return &job->second.terminals[static_cast<size_t>(lane->second->current->index)];
}

void ApiJobs::start(const QString &laneKey, Lane &lane, Work work)
{
    // m_running is lowered only in ended, so a lane counts against terminalsAtOnce until its
    // outcome is posted back.
    ++m_running;
    const ApiJob &job = m_jobs.at(work.jobId);
    // The row is copied before the work moves into lane.current.
    const TerminalRow row = work.row;
    lane.current = std::move(work);
    if (!lane.workers) {
        lane.surface = std::make_unique<LaneSurface>(
            m_clock, [this, laneKey](const QString &text) { line(laneKey, text); }, m_work.echo);
        // The workers and surface are created on first use and live until the lane is erased in
        // ended. The sink captures only the lane key, so each line goes to whatever that lane is
        // running at the time.
        lane.workers = std::make_unique<RecordWorkers>(m_work.workers, 1, *lane.surface);
    }
    // The worker gets copies of the kind, the person and the connection, so it never reads m_jobs.
    // settings is a reference to m_work, which lives as long as this object.
    const JobKind kind = job.kind;
    const QString person = job.person;
    const ApiTerminalWork &settings = m_work;
    const DbConnection database = m_work.workers.database;
    // On the worker's thread: `this` is used only by what is posted back, and
    // the workers are stopped and waited for before this goes.
    lane.workers->submit(row, [this, laneKey, kind, person, &settings, database](TerminalSession &s, RecordStore *store,
                                                                                const QString &storeError) {
        // The job turns Running when the work actually begins on the worker's thread, not when it
        // is dispatched.
        QMetaObject::invokeMethod(this, [this, laneKey] { began(laneKey); }, Qt::QueuedConnection);
        // The batch below holds the session itself, as velora-cli's does.
        s.operationRunning = false;
        bool ok = false;
        qint64 stored = -1;
        QStringList problems;
        if (kind == JobKind::Download) {
            // Without a store, the failure and its reason are logged and ok stays false.
            if (!store) {
                s.log(MessageText(Msg::ReadRecordsFailed));
                s.log(storeError);
            } else {
                // The session holds this one terminal, and its number is the Sensorid the stored
                // records are counted by.
                const QString number = s.list().row(0).clientNumber;
                // A value of -1 means the mark was not read. stored then stays -1, and ended turns
                // that into 0. On an empty table, Max gives NULL, which reads as 0, so every new
                // row counts.
                qint64 before = -1;
                {
                    // Read and let go before the download writes: an open read
                    // would hold SQLite's lock against the other workers.
                    QSqlQuery mark = store->dm().run(QStringLiteral("Select Max(Logid) from Checkinout"));
                    if (mark.next())
                        before = mark.value(0).toLongLong();
                }
                BatchPlan plan = ReadNewRecordsBatch(*store, settings.autoDelRec);
                plan.askConfirmation = false;
                // Success needs both the batch and the row still showing connected as "1"
                // afterwards.
                ok = BatchRun(s, plan) && s.list().row(0).connected == QLatin1String("1");
                if (before >= 0) {
                    QSqlQuery count = store->dm().run(
                        QStringLiteral("Select Count(*) from Checkinout where Logid>? and Sensorid=?"), {before, number});
                    // Only rows above the mark that carry this terminal's number are counted, so
                    // rows stored by other lanes meanwhile are left out.
                    if (count.next())
                        stored = count.value(0).toLongLong();
                }
            }
        } else {
            // An upload opens its own connection on the worker's thread, from the settings that
            // were copied.
            TDM dm;
            QString error;
            if (!dm.open(database, &error)) {
                problems << QStringLiteral("the database cannot be opened (%1); check it with velora-cli database test")
                                .arg(error);
            } else {
                PersonTransferContext transfer(dm, settings.stationFolder, settings.autoDisconnect);
                QStringList missing;
                transfer.selected = PersonTransferStore::PersonsByNumber(dm, {person}, &missing, &error);
                // A lookup error and a person who has been deleted are both problems. Either one
                // fails the terminal without anything being sent.
                if (!error.isEmpty())
                    problems << error;
                else if (transfer.selected.isEmpty())
                    problems << QStringLiteral("person %1 is no longer stored; nothing was sent").arg(person);
                else {
                    ok = RunPersonCommand(s, PersonCommand::Upload, transfer)
                         && s.list().row(0).connected == QLatin1String("1");
                    // The counters are added even after a successful command, and any problem
                    // fails the terminal in ended.
                    problems << uploadProblems(transfer);
                }
            }
        }
        // The session is closed before the row is copied, so after shows the terminal's state once
        // the link has ended.
        s.close();
        const TerminalRow after = s.list().row(0);
        QMetaObject::invokeMethod(
            this, [this, laneKey, ok, stored, after, problems] { ended(laneKey, ok, stored, after, problems); },
            Qt::QueuedConnection);
    });
}

void ApiJobs::line(const QString &laneKey, const QString &text)
{
    JobTerminal *terminal = current(laneKey);
    // A line that arrives while the lane has no current work is dropped.
    if (!terminal)
        return;
    // The first lines say what happened; a terminal that says more is cut
    // short here, and echoed in full.
    if (terminal->lines.size() < JobTerminal::MaxLines)
        terminal->lines << text;
    else
        ++terminal->linesLeftOut;
}

void ApiJobs::began(const QString &laneKey)
{
    const auto lane = m_lanes.find(laneKey);
    if (lane == m_lanes.end() || !lane->second->current)
        return;
    ApiJob &job = m_jobs.at(lane->second->current->jobId);
    // The first terminal to begin sets the job's start time. Later terminals only mark their own
    // entry as running.
    if (job.state == JobState::Queued) {
        job.state = JobState::Running;
        job.started = m_clock.now();
    }
    job.terminals[static_cast<size_t>(lane->second->current->index)].state = JobState::Running;
}

void ApiJobs::ended(const QString &laneKey, bool ok, qint64 stored, const TerminalRow &after, const QStringList &problems)
{
    const auto laneIt = m_lanes.find(laneKey);
    // An outcome for a lane that is gone or idle is ignored.
    if (laneIt == m_lanes.end() || !laneIt->second->current)
        return;
    Lane &lane = *laneIt->second;
    ApiJob &job = m_jobs.at(lane.current->jobId);
    JobTerminal &terminal = job.terminals[static_cast<size_t>(lane.current->index)];
    if (terminal.linesLeftOut > 0)
        terminal.lines << QStringLiteral("(%1 more lines left out)").arg(terminal.linesLeftOut);
    terminal.lines << problems;
    const QString cannotConnect = MessageText(Msg::CannotConnect);
    // A terminal counts as unreached when any of its kept lines ends with the cannot-connect
    // message. Lines that were left out are not checked.
    const bool unreached = std::any_of(terminal.lines.cbegin(), terminal.lines.cend(),
                                       [&](const QString &l) { return l.endsWith(cannotConnect); });
    if (unreached) {
        // The owner's advice is asked for with the row as it was after closing. An empty answer
        // falls back to the general text below.
        const QString advice = m_work.unreachableAdvice ? m_work.unreachableAdvice(after) : QString();
        terminal.lines << (advice.isEmpty() ? QStringLiteral("terminal %1 could not be reached: check that it is switched "
                                                             "on and connected, and its address in the terminal list, then "
                                                             "send the job again")
                                                  .arg(after.clientNumber)
                                            : advice);
    } else if (!ok && problems.isEmpty()) {
        terminal.lines << QStringLiteral("terminal %1 did not finish (see the lines above); check the link, and that the "
                                         "terminal list names the terminal's model and firmware, then send the job again")
                              .arg(after.clientNumber);
    }
    terminal.ok = ok && problems.isEmpty();
    terminal.state = terminal.ok ? JobState::Done : JobState::Failed;
    // Uploads report -1. A download whose count was not taken reports 0.
    terminal.recordsStored = job.kind == JobKind::Download ? std::max<qint64>(stored, 0) : -1;
    lane.current.reset();
    --m_running;
    if (m_work.terminalEnded)
        m_work.terminalEnded(after);

    bool allEnded = true;
    QStringList failed;
    for (const JobTerminal &t : job.terminals) {
        // The job is settled only when every terminal is done or failed. One failed terminal fails
        // the whole job.
        allEnded = allEnded && (t.state == JobState::Done || t.state == JobState::Failed);
        if (t.state == JobState::Failed)
            failed << t.number;
    }
    if (allEnded) {
        job.finished = m_clock.now();
        // If began never arrived, for example because no terminal ever began, the start time is
        // set to the finish time.
        if (!job.started.isValid())
            job.started = job.finished;
        job.state = failed.isEmpty() ? JobState::Done : JobState::Failed;
        if (!failed.isEmpty())
            job.error = QStringLiteral("terminal(s) %1 did not finish; their lines say why and what to do, then send the "
                                       "job again for them")
                            .arg(failed.join(QLatin1Char(',')));
    }
    // A lane with nothing to do lets its thread go: a fleet keeps no idle threads.
    if (lane.waiting.empty())
        m_lanes.erase(laneIt);
    // Pruning comes first, so a job that has just finished can make room. dispatch then fills the
    // slot this terminal freed.
    forget();
    dispatch();
}

} // namespace velora
