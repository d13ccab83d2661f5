#pragma once

#include "records/record_workers.h"
#include "store/terminal_list.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

class Clock;
class OperatorSurface;

// What the job resources need to work on terminals: the workers' setup (a
// database connection, links over the station's settings, the dial-in
// server) and the settings the same work takes from velora-cli.
struct ApiTerminalWork {
    RecordWorkerSetup workers;
    QString stationFolder;  // its Template/ holds the fingerprints an upload sends
    bool autoDelRec = false;
    bool autoDisconnect = false;
    // Terminals worked on at the same time, over every job.
    int terminalsAtOnce = 4;
    // Jobs kept for GET /jobs/{id}: past this many, the oldest finished ones
    // are forgotten, and while this many wait or run no new one is taken.
    int keptJobs = 1000;
    // Also gets every line of every terminal (serve's output); may be null.
    OperatorSurface *echo = nullptr;
    // What the operator should do about a terminal that could not be reached;
    // empty: a general advice.
    std::function<QString(const TerminalRow &)> unreachableAdvice;
    // A terminal's work ended: its row as the work left it (reachable or not,
    // model and firmware read), for the station's terminal list.
    std::function<void(const TerminalRow &after)> terminalEnded;
};

enum class JobKind { Download, Upload };
enum class JobState { Queued, Running, Done, Failed };
QString jobStateText(JobState state);

struct JobTerminal {
    QString number;
    JobState state = JobState::Queued;
    bool ok = false;
    QStringList lines;           // as velora-cli prints them, with the time in front
    int linesLeftOut = 0;        // past MaxLines
    static constexpr int MaxLines = 500;
    qint64 recordsStored = -1;   // downloads: records the database did not hold before
};

struct ApiJob {
    int id = 0;
    JobKind kind = JobKind::Download;
    QString person;  // uploads
    JobState state = JobState::Queued;
    QDateTime created;
    QDateTime started;
    QDateTime finished;
    std::vector<JobTerminal> terminals;
    QString error;
};

// Record downloads and person uploads asked for over the API, each terminal of
// a job on a worker thread of its own (RecordWorkers), so that the thread of
// the server goes on answering. A terminal takes one job at a time: a job for
// a terminal another one is using waits behind it; terminals on serial ports
// and USB take turns among themselves, as they share ports. The jobs are kept
// in memory only. Made, used and destroyed on one thread with an event loop;
// destroying stops what runs.
class ApiJobs : public QObject {
public:
    ApiJobs(ApiTerminalWork work, const Clock &clock);
    ~ApiJobs() override;

    // Queues a job over these terminals; its id, or 0 when too many jobs wait.
    int submit(JobKind kind, const QString &person, const std::vector<TerminalRow> &rows);
    const ApiJob *find(int id) const;
    int keptJobs() const { return m_work.keptJobs; }

    // While held, no terminal's work starts; what runs goes on. Another user
    // of the terminals (serve's scheduled download) holds the jobs and waits
    // until none runs.
    void hold(bool held);
    int running() const { return m_running; }

private:
    struct Work {
        int jobId = 0;
        int index = 0;  // in the job's terminals
        TerminalRow row;
    };
    struct Lane;
    void dispatch();
    void start(const QString &laneKey, Lane &lane, Work work);
    void line(const QString &laneKey, const QString &text);
    void began(const QString &laneKey);
    void ended(const QString &laneKey, bool ok, qint64 stored, const TerminalRow &after, const QStringList &problems);
    void forget();
    JobTerminal *current(const QString &laneKey);

    ApiTerminalWork m_work;
    const Clock &m_clock;
    std::map<int, ApiJob> m_jobs;
    std::map<QString, std::unique_ptr<Lane>> m_lanes;
    int m_nextId = 1;
    int m_running = 0;
    bool m_held = false;
};

} // namespace velora
