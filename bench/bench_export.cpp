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
#include "bench_support.h"
#include "station_database.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace velora;
using namespace velora::bench;

namespace {

const QDate From(2026, 1, 1);
const QDate To(2026, 12, 31);

bool fillDatabase(const QString &folder, qint64 records, QString *error)
{
    if (!createStationDatabase(folder, error))
        return false;
    // The shell fills the history in one statement: far quicker than the
    // station's own inserts, and the export is what is measured here.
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
    return runSqliteScript(stationDatabaseFile(folder), script, error);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Record export to CSV against sqlite3 -csv on the same statement."));
    parser.addHelpOption();
    addShellComparisonOptions(parser, 3, QStringLiteral("export-child"),
                              QStringLiteral("(internal) export the database in DIR to standard output."));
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
    BestRuns best;
    if (!bestOfShellAndChild(dir.path(), stationDatabaseFile(dir.path()), shellStatement(), QStringLiteral("export-child"), runs,
                             &best))
        return 1;
    std::printf("%-34s %12s %10s %14s\n", "", "lines", "seconds", "peak memory");
    std::printf("%-34s %12lld %10.3f %11.1f MB\n", "station export (CSV)", static_cast<long long>(best.stationLines),
                best.station.seconds, best.station.peakKb / 1024.0);
    std::printf("%-34s %12lld %10.3f %11.1f MB\n", "sqlite3 -csv, same statement", static_cast<long long>(best.shellLines),
                best.shell.seconds, best.shell.peakKb / 1024.0);
    std::printf("station / sqlite3 = %.2f   (goal: at most 1.50, station under 150 MB)\n",
                best.shell.seconds > 0 ? best.station.seconds / best.shell.seconds : 0.0);
    return 0;
}
