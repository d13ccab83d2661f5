// velora-bench-summary: the daily attendance summary of one month for 2,000
// persons out of a history of a million records, against the sqlite3 shell
// running the same grouping statement on the same file with -csv.
//
// The history: 2,000 persons clocking in near 08:00 and out near 17:00 every
// day, 1,000,000 records (about 250 days). Each side runs as a child process
// of its own, writing CSV to a file: the station's summary is this program
// started again with --summary-child. Best of --runs runs each; the figure is
// the ratio of the times. The station's goal: at most 1.5 times the shell's.

#include "attendance_summary/daily_summary.h"
#include "attendance_summary/summary_export.h"
#include "bench_support.h"
#include "station_database.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace velora;
using namespace velora::bench;

namespace {

const QDate HistoryStart(2026, 1, 1);
const QDate MonthFrom(2026, 3, 1);
const QDate MonthTo(2026, 3, 31);
constexpr int Persons = 2000;

bool fillDatabase(const QString &folder, qint64 records, QString *error)
{
    if (!createStationDatabase(folder, error))
        return false;
    // Record x: person x mod 2000; its k-th record (k = x div 2000) is a
    // clock-in near 08:00 (k even) or a clock-out near 17:00 (k odd) of day k div 2.
    QString script =
        QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE d(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM d WHERE x<4) "
            "INSERT INTO Dept(DeptName,SupDeptid) SELECT 'Dept ' || x, 0 FROM d;"
            "WITH RECURSIVE p(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM p WHERE x<%1) "
            "INSERT INTO Userinfo(Userid,Name,Deptid,Duty) SELECT CAST(x AS TEXT), 'Person ' || x, "
            "(SELECT min(Deptid) FROM Dept) + (x %% 4), 'Staff' FROM p;"
            "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<%2) "
            "INSERT INTO Checkinout(Userid,CheckTime,CheckType,Sensorid) "
            "SELECT CAST((x %% %1)+1 AS TEXT), "
            "strftime('%%Y-%%m-%%d %%H:%%M:%%S', '%3', '+' || ((x / %1) / 2) || ' days', "
            "CASE (x / %1) %% 2 WHEN 0 THEN '+7 hours' ELSE '+16 hours' END, '+' || ((x * 37) %% 7200) || ' seconds'), "
            "CASE (x / %1) %% 2 WHEN 0 THEN 'I' ELSE 'O' END, CAST((x %% 10)+1 AS TEXT) FROM c;"
            "COMMIT;")
            .arg(Persons)
            .arg(records - 1)
            .arg(HistoryStart.toString(QStringLiteral("yyyy-MM-dd")));
    script.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return runSqliteScript(stationDatabaseFile(folder), script, error);
}

// The child: the station's summary of the month, as CSV on standard output.
int summaryChild(const QString &folder)
{
    QElapsedTimer phase;
    phase.start();
    TDM dm;
    QString error;
    if (!dm.open(DbConnection::defaultFor(folder), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 opened = phase.nsecsElapsed();
    DailySummary summary;
    const AttendanceRules rules;
    if (!ComputeDailySummary(dm, rules, {MonthFrom, MonthTo, std::nullopt, true}, &summary, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 computed = phase.nsecsElapsed();
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    SummaryExportOptions options;
    options.format = SummaryFormat::Csv;
    if (!WriteDailySummary(summary, options, out, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    out.flush();
    // Where the time goes, for whoever makes it faster.
    if (qEnvironmentVariableIsSet("VELORA_BENCH_PHASES"))
        std::fprintf(stderr, "open %.3f s, summary %.3f s, CSV %.3f s\n", opened / 1e9, (computed - opened) / 1e9,
                     (phase.nsecsElapsed() - computed) / 1e9);
    return 0;
}

// The station's grouping statement with its parameters written in, for the shell.
QString shellStatement()
{
    const AttendanceRules rules;
    const QString bound = QStringLiteral("'%1 %2:00:00'");
    const QStringList values{QStringLiteral("'-%1 hours'").arg(rules.dayStartHour), QStringLiteral("'I'"),
                             QStringLiteral("'O'"),
                             bound.arg(MonthFrom.toString(Qt::ISODate)).arg(rules.dayStartHour, 2, 10, QLatin1Char('0')),
                             bound.arg(MonthTo.addDays(1).toString(Qt::ISODate)).arg(rules.dayStartHour, 2, 10, QLatin1Char('0'))};
    QString sql = SqliteSummaryStatement();
    for (const QString &value : values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, value);
    return sql + QLatin1Char(';');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Daily summary of a month against sqlite3 -csv on the same grouping."));
    parser.addHelpOption();
    addShellComparisonOptions(parser, 5, QStringLiteral("summary-child"),
                              QStringLiteral("(internal) summarize the database in DIR to standard output."));
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Keep the history in DIR (filled when it holds none) instead of a "
                                                            "temporary folder."), QStringLiteral("DIR")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("summary-child")))
        return summaryChild(parser.value(QStringLiteral("summary-child")));

    const qint64 records = parser.value(QStringLiteral("records")).toLongLong();
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    QTemporaryDir temporary;
    const QDir dir(parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : temporary.path());
    QString error;
    if (!QFile::exists(stationDatabaseFile(dir.path()))) {
        std::printf("filling a history of %lld records of %d persons ...\n", static_cast<long long>(records), Persons);
        std::fflush(stdout);
        if (!dir.mkpath(QStringLiteral(".")) || !fillDatabase(dir.path(), records, &error)) {
            std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(error));
            return 1;
        }
    }
    BestRuns best;
    if (!bestOfShellAndChild(dir.path(), stationDatabaseFile(dir.path()), shellStatement(), QStringLiteral("summary-child"), runs,
                             &best))
        return 1;
    std::printf("%-40s %10s %10s %14s\n", "", "rows", "seconds", "peak memory");
    std::printf("%-40s %10lld %10.3f %11.1f MB\n", "station daily summary (CSV)", static_cast<long long>(best.stationLines - 1),
                best.station.seconds, best.station.peakKb / 1024.0);
    std::printf("%-40s %10lld %10.3f %11.1f MB\n", "sqlite3 -csv, same grouping", static_cast<long long>(best.shellLines - 1),
                best.shell.seconds, best.shell.peakKb / 1024.0);
    std::printf("station / sqlite3 = %.2f   (goal: at most 1.50)\n",
                best.shell.seconds > 0 ? best.station.seconds / best.shell.seconds : 0.0);
    return 0;
}
