/*
 * Runs and times the child processes that the benchmarks compare. SimProcess starts the simulated
 * terminal through QProcess, reads its standard output until a line with the wanted prefix
 * appears, and on stop sends a terminate and then a kill. runChild starts a program with
 * posix_spawnp, sends its standard output to a file, and takes the wall time and peak memory from
 * wait4. bestOfShellAndChild calls runChild in turn for the sqlite3 shell and for this program
 * started again. It keeps the quickest run of each and then checks that both wrote the same number
 * of lines.
 */
#include "bench_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the environment as an argument, so each child gets this process's environment
// through this pointer.
extern char **environ;

namespace velora::bench {

SimProcess::SimProcess(QString program, int startLimitMs) : m_program(std::move(program)), m_startLimitMs(startLimitMs) {}

QString SimProcess::start(const QStringList &arguments, const QString &prefix, QString *error)
{
    m_process.setProgram(m_program);
    m_process.setArguments(arguments);
    // The terminal goes away with us, even when we are killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(m_startLimitMs)) {
        *error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process.errorString());
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    // This is a second window as long as the start limit, so the whole wait can last twice the
    // limit. With the default of 10000 ms, that is up to 20 s.
    while (waited.elapsed() < m_startLimitMs) {
        // Only whole lines are taken. Lines that do not start with the prefix are read and
        // dropped.
        while (m_process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        }
        // The exit is checked only after the buffered lines are drained, so a line printed just
        // before the exit still counts.
        if (m_process.state() == QProcess::NotRunning) {
            *error = QStringLiteral("the simulated terminal exited: %1")
                         .arg(QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed());
            return {};
        }
        // The wait lasts at most 100 ms, so the time limit and the exit are checked again at least
        // that often.
        m_process.waitForReadyRead(100);
    }
    *error = QStringLiteral("the simulated terminal did not print its %1line").arg(prefix);
    return {};
}

int SimProcess::startTcp(const QStringList &arguments, QString *error)
{
    // The line reads "tcp HOST:PORT".
    return start(arguments, QStringLiteral("tcp "), error).section(QLatin1Char(':'), -1).toInt();
}

void SimProcess::stop()
{
    // An idle process returns here, so the destructor can call stop again after an explicit stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The terminate gets 3 s. After that comes a kill with another 3 s, so stop waits at most
    // about 6 s.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

int numberOption(const QCommandLineParser &cli, const QString &name, int fallback, int least, bool *ok)
{
    if (!cli.isSet(name))
        return fallback;
    bool parsed = false;
    const int v = cli.value(name).toInt(&parsed);
    // The parsed value is returned even when it is rejected, and *ok is only ever cleared. The
    // caller sets it to true first and must check it. For example, "--runs 0" with least 1 prints
    // the message and returns 0.
    if (!parsed || v < least) {
        std::fprintf(stderr, "--%s: expected a number of at least %d\n", qPrintable(name), least);
        *ok = false;
    }
    return v;
}

SpawnArguments::SpawnArguments(const QStringList &arguments)
{
    for (const QString &a : arguments)
        m_bytes.push_back(a.toLocal8Bit());
    // The pointers are collected only after m_bytes is complete. The non-const data() gives the
    // char * that argv needs.
    for (QByteArray &a : m_bytes)
        m_pointers.push_back(a.data());
    // The trailing null ends the array, as exec requires.
    m_pointers.push_back(nullptr);
}

ChildRun runChild(const QStringList &arguments, const QString &stdoutFile)
{
    ChildRun run;
    SpawnArguments args(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(stdoutFile);
    // The file is opened in the child on descriptor 1 and truncated, so each run replaces the last
    // run's output. Standard error is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    // The timer starts before the spawn, so the time includes starting the process.
    timer.start();
    pid_t pid = 0;
    // The first argument is looked up on PATH. If the spawn fails, ok stays false and seconds
    // stays 0.
    if (posix_spawnp(&pid, args.argv()[0], &actions, nullptr, args.argv(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    // The call blocks until this child exits. It fills the usage of this child only, and ru_maxrss
    // is in kilobytes on Linux.
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    // A child killed by a signal, or one that exits nonzero, counts as failed.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

qint64 lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    QByteArray chunk;
    // The file is read in chunks of 1 MiB, so memory stays bounded. Only '\n' bytes are counted,
    // so "a\nb" gives 1.
    while (!(chunk = f.read(1 << 20)).isEmpty())
        lines += chunk.count('\n');
    return lines;
}

void addShellComparisonOptions(QCommandLineParser &parser, int defaultRuns, const QString &child, const QString &childHelp)
{
    // The default is given as a string, so value() returns it when the option is absent.
    parser.addOption({QStringLiteral("records"), QStringLiteral("Records in the history (default 1000000)."), QStringLiteral("N"),
                      QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each side; the best counts (default %1).").arg(defaultRuns),
                      QStringLiteral("N"), QString::number(defaultRuns)});
    // This option has no default, so isSet tells the child apart from the parent.
    parser.addOption({child, childHelp, QStringLiteral("DIR")});
}

bool bestOfShellAndChild(const QString &folder, const QString &databaseFile, const QString &statement, const QString &child,
                         int runs, BestRuns *best)
{
    const QDir dir(folder);
    const QString shellOut = dir.filePath(QStringLiteral("shell.csv"));
    const QString stationOut = dir.filePath(QStringLiteral("station.csv"));
    // -header adds one header line, which the caller subtracts from the line count. The whole
    // statement is passed as one argument.
    const QStringList shell{QStringLiteral("sqlite3"), QStringLiteral("-csv"), QStringLiteral("-header"), databaseFile, statement};
    // This is the same executable, called with for example "--summary-child DIR".
    const QStringList station{QCoreApplication::applicationFilePath(), QStringLiteral("--") + child, folder};
    for (int i = 0; i < runs; ++i) {
        const ChildRun shellRun = runChild(shell, shellOut);
        const ChildRun stationRun = runChild(station, stationOut);
        if (!shellRun.ok || !stationRun.ok) {
            std::fprintf(stderr, "a run failed (shell %d, station %d)\n", shellRun.ok, stationRun.ok);
            return false;
        }
        // A BestRuns starts with ok false, so the first successful run is always taken.
        if (!best->shell.ok || shellRun.seconds < best->shell.seconds)
            best->shell = shellRun;
        if (!best->station.ok || stationRun.seconds < best->station.seconds)
            best->station = stationRun;
    }
    // Each run truncates its file, so these counts come from the last pair of runs.
    best->stationLines = lineCount(stationOut);
    best->shellLines = lineCount(shellOut);
    if (best->stationLines != best->shellLines) {
        std::fprintf(stderr, "the station wrote %lld lines, sqlite3 %lld\n", static_cast<long long>(best->stationLines),
                     static_cast<long long>(best->shellLines));
        return false;
    }
    return true;
}

bool runSqliteScript(const QString &databaseFile, const QString &script, QString *error)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {databaseFile});
    shell.write(script.toUtf8());
    // Closing stdin gives sqlite3 end of input, so it exits after the script. Without it,
    // waitForFinished(-1) would wait forever.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        *error = QString::fromLocal8Bit(shell.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace velora::bench
