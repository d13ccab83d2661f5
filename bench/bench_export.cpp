// velora-bench-export: exporting a million attendance records to CSV, against
// the sqlite3 shell running the same statement on the same file with -csv.
//
// A SQLite database gets N records (default 1,000,000) of 2,000 persons on 10
// terminals over the day range exported. Each side runs as a child process of
// its own, so its peak memory (the kernel's maximum resident set) is its own:
// the station's export is this program started again with --export-child.
// Best of --runs runs each; the figures are the ratio of the times and both
// peaks. The station's goal: at most 1.5 times the shell's time, under 150 MB.

#include "export/export_options.h"
#include "export/record_export.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace velora;

namespace {

const QDate From(2026, 1, 1);
const QDate To(2026, 12, 31);

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

// Runs a program with standard output into a file; its time and peak memory.
ChildRun runChild(const QStringList &arguments, const QString &stdoutFile)
{
    ChildRun run;
    std::vector<QByteArray> storage;
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(stdoutFile);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

bool fillDatabase(const QString &folder, qint64 records, QString *error)
{
    {
        TDM dm;
        if (!dm.open(DbConnection::defaultFor(folder), error))
            return false;
        UpgradeSchema(dm);
        StatusCache statuses;
        SeedStatus(dm, statuses);
        dm.close();
    }
    // The shell fills the history in one statement: far quicker than the
    // station's own inserts, and the export is what is measured here.
    const QString db = QDir(folder).filePath(QString::fromLatin1(DbConnection::DefaultFileName));
    const qint64 span = From.daysTo(To.addDays(1)) * 86400;
    const QString sql =
        QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE p(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM p WHERE x<2000) "
            "INSERT INTO Userinfo(Userid,Name,Duty) SELECT CAST(x AS TEXT), 'Person ' || x, 'Staff' FROM p;"
            "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<%1) "
            "INSERT INTO Checkinout(Userid,CheckTime,CheckType,Sensorid) "
            "SELECT CAST((x %% 2000)+1 AS TEXT), strftime('%%Y-%%m-%%d %%H:%%M:%%S', '%2', '+' || ((x * %3) / %4) || ' seconds'), "
            "CASE x %% 2 WHEN 0 THEN 'I' ELSE 'O' END, CAST((x %% 10)+1 AS TEXT) FROM c;"
            "COMMIT;")
            .arg(records - 1)
            .arg(From.toString(QStringLiteral("yyyy-MM-dd")))
            .arg(span)
            .arg(records);
    QString script = sql;
    script.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {db});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        *error = QString::fromLocal8Bit(shell.readAllStandardError());
        return false;
    }
    return true;
}

// The child: the station's CSV export of the whole range to standard output.
int exportChild(const QString &folder)
{
    TDM dm;
    QString error;
    if (!dm.open(DbConnection::defaultFor(folder), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    ExportOptions options;
    options.format = ExportFormat::Csv;
    const ExportOutcome outcome = ExportRecords(dm, From, To, options, out);
    out.flush();
    if (!outcome.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
        return 1;
    }
    return 0;
}

// The export's statement with its two bounds written in, for the shell.
QString shellStatement()
{
    QString sql = ExportStatement(DefaultExportFields);
    sql.replace(QStringLiteral(":Rq1"), QStringLiteral("'%1 00:00:00'").arg(From.toString(QStringLiteral("yyyy-MM-dd"))));
    sql.replace(QStringLiteral(":Rq2"), QStringLiteral("'%1 00:00:00'").arg(To.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))));
    return sql + QLatin1Char(';');
}

qint64 lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    QByteArray chunk;
    while (!(chunk = f.read(1 << 20)).isEmpty())
        lines += chunk.count('\n');
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Record export to CSV against sqlite3 -csv on the same statement."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("records"), QStringLiteral("Records in the history (default 1000000)."), QStringLiteral("N"),
                      QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each side; the best counts (default 3)."), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("export-child"), QStringLiteral("(internal) export the database in DIR to standard output."),
                      QStringLiteral("DIR")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("export-child")))
        return exportChild(parser.value(QStringLiteral("export-child")));

    const qint64 records = parser.value(QStringLiteral("records")).toLongLong();
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    QTemporaryDir dir;
    QString error;
    std::printf("filling a history of %lld records ...\n", static_cast<long long>(records));
    std::fflush(stdout);
    if (!fillDatabase(dir.path(), records, &error)) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(error));
        return 1;
    }
    const QString db = dir.filePath(QString::fromLatin1(DbConnection::DefaultFileName));
    const QString stationOut = dir.filePath(QStringLiteral("station.csv"));
    const QString shellOut = dir.filePath(QStringLiteral("shell.csv"));
    const QString statement = shellStatement();

    ChildRun bestStation, bestShell;
    for (int i = 0; i < runs; ++i) {
        // Alternating, so both meet the page cache and the machine's load alike.
        const ChildRun shell = runChild({QStringLiteral("sqlite3"), QStringLiteral("-csv"), QStringLiteral("-header"), db, statement},
                                        shellOut);
        const ChildRun station = runChild({QCoreApplication::applicationFilePath(), QStringLiteral("--export-child"), dir.path()},
                                          stationOut);
        if (!shell.ok || !station.ok) {
            std::fprintf(stderr, "a run failed (shell %d, station %d)\n", shell.ok, station.ok);
            return 1;
        }
        if (!bestShell.ok || shell.seconds < bestShell.seconds)
            bestShell = shell;
        if (!bestStation.ok || station.seconds < bestStation.seconds)
            bestStation = station;
    }
    const qint64 stationLines = lineCount(stationOut);
    const qint64 shellLines = lineCount(shellOut);
    if (stationLines != shellLines) {
        std::fprintf(stderr, "the station wrote %lld lines, sqlite3 %lld\n", static_cast<long long>(stationLines),
                     static_cast<long long>(shellLines));
        return 1;
    }
    std::printf("%-34s %12s %10s %14s\n", "", "lines", "seconds", "peak memory");
    std::printf("%-34s %12lld %10.3f %11.1f MB\n", "station export (CSV)", static_cast<long long>(stationLines),
                bestStation.seconds, bestStation.peakKb / 1024.0);
    std::printf("%-34s %12lld %10.3f %11.1f MB\n", "sqlite3 -csv, same statement", static_cast<long long>(shellLines),
                bestShell.seconds, bestShell.peakKb / 1024.0);
    std::printf("station / sqlite3 = %.2f   (goal: at most 1.50, station under 150 MB)\n",
                bestShell.seconds > 0 ? bestStation.seconds / bestShell.seconds : 0.0);
    return 0;
}
