#pragma once

// What the benchmarks share: the simulated terminal as a child process, their
// number options, and timed child processes that write to a file.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

class QCommandLineParser;

namespace velora::bench {

// The simulated terminal (velora-terminal-sim) as a child process, which goes
// away with this one, even when this one is killed.
class SimProcess {
public:
    explicit SimProcess(QString program, int startLimitMs = 10000);
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the terminal and returns the text after `prefix` on the first
    // stdout line that starts with it ("tcp " or "pty "); empty on failure.
    QString start(const QStringList &arguments, const QString &prefix, QString *error);
    // Starts the terminal with its TCP server: the port it listens on, 0 on failure.
    int startTcp(const QStringList &arguments, QString *error);
    void stop();

private:
    QString m_program;
    int m_startLimitMs;
    QProcess m_process;
};

// The value of option --NAME as a whole number of at least `least`, or
// `fallback` when it is not given; anything else is said on standard error
// and clears *ok.
int numberOption(const QCommandLineParser &cli, const QString &name, int fallback, int least, bool *ok);

// Arguments (the program first) as posix_spawn takes them: a null-terminated
// array of C strings, valid while this object lives.
class SpawnArguments {
public:
    explicit SpawnArguments(const QStringList &arguments);
    char *const *argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

// One run of a child process with its standard output into a file.
struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;  // the kernel's maximum resident set of the child
};

// Runs a program (found on PATH) with standard output into a file; its time and peak memory.
ChildRun runChild(const QStringList &arguments, const QString &stdoutFile);

// The lines in a file; -1 when it cannot be read.
qint64 lineCount(const QString &path);

// The options of a benchmark of the station against the sqlite3 shell: --records N
// (default 1,000,000), --runs N (the best counts) and the internal --CHILD DIR,
// with which the program started again runs the station's side on DIR.
void addShellComparisonOptions(QCommandLineParser &parser, int defaultRuns, const QString &child, const QString &childHelp);

// The quickest run of the sqlite3 shell and of the station's child, and the
// lines each wrote.
struct BestRuns {
    ChildRun shell;
    ChildRun station;
    qint64 shellLines = 0;
    qint64 stationLines = 0;
};

// The sqlite3 shell running `statement` with -csv -header on `databaseFile`,
// into FOLDER/shell.csv, against this program started again as
// "--CHILD FOLDER", into FOLDER/station.csv: `runs` runs of each, alternately,
// so both meet the page cache and the machine's load alike. False, with the
// reason on standard error, when a run failed or the two wrote different
// numbers of lines.
bool bestOfShellAndChild(const QString &folder, const QString &databaseFile, const QString &statement, const QString &child,
                         int runs, BestRuns *best);

// Runs an SQL script with the sqlite3 shell on a database file.
bool runSqliteScript(const QString &databaseFile, const QString &script, QString *error);

} // namespace velora::bench
