// velora-bench-serve: `velora-cli serve --jobs 8` with N terminals that dial
// in (default 1000), R new records on each (default 100). The terminals dial
// in first; the scheduled download at the next minute reads them all. How
// long from the scheduled minute until every record is stored, whether each
// is stored exactly once and no terminal has a new record left, and serve's
// peak memory (VmHWM), against a goal of 100 MB.

#include "app/core/download_schedule.h"
#include "app/core/station.h"
#include "common/ini_file.h"
#include "quiet_surface.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "store/db_connection.h"
#include "store/terminal_registry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace velora;

namespace {

// The peak resident memory of a running process, in kB (0 when unknown).
qint64 peakKb(qint64 pid)
{
    // Reads the kernel's per-process status file, whose VmHWM line is the high-water mark of
    // resident memory, so the peak survives even if memory was later freed.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Returns the first column of the first row as an integer, or -1 when the query fails or yields no
// row, so a failed count never reaches the expected total.
qint64 scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// The fallback wins unless the option was given, parses as an integer and is positive: "--jobs 0"
// or "--jobs abc" both give 8.
int numberArgument(const QCommandLineParser &cli, const QString &name, int fallback)
{
    bool ok = false;
    const int n = cli.value(name).toInt(&ok);
    return cli.isSet(name) && ok && n > 0 ? n : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("velora-cli serve reading terminals that dial in."));
    cli.addHelpOption();
    cli.addOptions({
        {QStringLiteral("terminals"), QStringLiteral("Terminals that dial in (default 1000)."), QStringLiteral("N")},
        {QStringLiteral("records"), QStringLiteral("New records on each (default 100)."), QStringLiteral("N")},
        {QStringLiteral("jobs"), QStringLiteral("serve --jobs (default 8)."), QStringLiteral("N")},
    });
    cli.process(app);
    const int terminals = numberArgument(cli, QStringLiteral("terminals"), 1000);
    const int recordsEach = numberArgument(cli, QStringLiteral("records"), 100);
    const int jobs = numberArgument(cli, QStringLiteral("jobs"), 8);

    // Each simulated terminal holds a socket here, and serve one each.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit on open files is raised to the hard ceiling; the serve process started later
    // inherits this limit.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir dir;
    // Binding to port 0 lets the system choose a free local port; it is closed again at once so
    // that serve can listen on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    // The chosen port goes into the settings file in the temporary app directory, the same
    // directory later given to serve as --app-dir.
    IniFile(QDir(dir.path()).filePath(QStringLiteral("ZADeriz.dat")))
        .setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(port));

    // The download is due at the first whole minute at least 20 s away, so
    // that every terminal has dialed in by then.
    const QDateTime due = [] {
        // Adding 20 s and then dropping the seconds before adding a minute gives, for 10:15:45,
        // first 10:16:05, then 10:16:00, then 10:17:00, which is 75 s away.
        QDateTime at = QDateTime::currentDateTime().addSecs(20);
        at.setTime(QTime(at.time().hour(), at.time().minute()));
        return at.addSecs(60);
    }();
    {
        // The braces end the station's lifetime before serve is started, so this process holds no
        // station while serve runs.
        bench::QuietSurface surface;
        Station station(AppDir(dir.path()), surface);
        station.loadSettings();
        QString error;
        if (!station.openDatabase(&error)) {
            std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error));
            return 1;
        }
        TerminalRegistry registry(station.tdm.database());
        QSqlDatabase db = station.tdm.database();
        // All registrations share one transaction; an early return on a failed add leaves it
        // uncommitted.
        db.transaction();
        for (int i = 0; i < terminals; ++i) {
            TerminalForm form;
            // Number and id are i + 1, the same value each simulated terminal reports as its
            // terminalId, so every dialing terminal matches a registered one.
            form.number = form.id = QString::number(i + 1);
            form.name = QStringLiteral("T%1").arg(i + 1);
            form.linkMode = 4;
            if (registry.add(form) != TerminalRegistry::Result::Saved) {
                std::fprintf(stderr, "cannot register terminal %d\n", i + 1);
                return 1;
            }
        }
        db.commit();
        DownloadTimes times;
        times.enabled = true;
        // Only hours and minutes are stored; the seconds of due are zero anyway.
        times.text = due.time().toString(QStringLiteral("HH:mm"));
        if (!times.save(station.tdm)) {
            std::fprintf(stderr, "cannot store the download time\n");
            return 1;
        }
    }

    QProcess serve;
    // Serve's standard output passes straight to ours, while its standard error stays readable
    // here for the start-up banner.
    serve.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    serve.start(QStringLiteral(VELORA_CLI_PATH),
                {QStringLiteral("--app-dir"), dir.path(), QStringLiteral("serve"), QStringLiteral("--jobs"),
                 QString::number(jobs)});
    if (!serve.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", VELORA_CLI_PATH);
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray said;
    // Waits up to 30 s for the banner, stopping early if serve exits.
    while (!said.contains("serving on port") && serve.state() == QProcess::Running && waited.elapsed() < 30000) {
        serve.waitForReadyRead(100);
        said += serve.readAllStandardError();
    }
    if (!said.contains("serving on port")) {
        std::fprintf(stderr, "serve did not start: %s\n", said.constData());
        return 1;
    }

    // The terminals on a thread of their own, as the devices they stand for.
    QThread simThread;
    // The context object lives on the simulation thread; each blocking queued call runs its lambda
    // there and waits, so terminals, dialers and their sockets are created and touched only on
    // that thread.
    simThread.start();
    QObject simContext;
    simContext.moveToThread(&simThread);
    std::vector<std::unique_ptr<sim::SimTerminal>> sims;
    std::vector<std::unique_ptr<sim::SimDialer>> dialers;
    QMetaObject::invokeMethod(
        &simContext,
        [&] {
            for (int i = 0; i < terminals; ++i) {
                auto terminal = std::make_unique<sim::SimTerminal>();
                terminal->config().terminalId = static_cast<std::uint32_t>(i + 1);
                // Days apart, so that no two terminals hold the same person at the same minute.
                terminal->generateRecords(recordsEach, QDateTime(QDate(2020, 1, 1).addDays(i), QTime(6, 0)), 50);
                auto dialer = std::make_unique<sim::SimDialer>(*terminal);
                dialer->setReconnectMs(1000);
                dialer->connectTo(QStringLiteral("127.0.0.1"), port);
                sims.push_back(std::move(terminal));
                dialers.push_back(std::move(dialer));
            }
        },
        Qt::BlockingQueuedConnection);

    // A separate, read-only connection named "bench" watches the database; the busy timeout lets a
    // count wait up to 5 s while serve is writing instead of failing.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(DbConnection::defaultFor(dir.path()).database);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        std::fprintf(stderr, "cannot read the database\n");
        return 1;
    }
    // With the defaults this is 1000 × 100 = 100000; widening to qint64 before multiplying keeps
    // large option values from overflowing int.
    const qint64 expected = qint64(terminals) * recordsEach;
    std::printf("serve --jobs %d: %d terminals dial in with %d new records each; download due at %s\n", jobs,
                terminals, recordsEach, qPrintable(due.time().toString(QStringLiteral("HH:mm:ss"))));
    std::fflush(stdout);
    // waitForFinished serves as a 200 ms sleep that returns early if serve exits, so a crashed
    // serve does not hold the bench until the due time.
    while (QDateTime::currentDateTime() < due && serve.state() == QProcess::Running)
        serve.waitForFinished(200);
    QElapsedTimer sinceDue;
    sinceDue.start();
    qint64 stored = 0;
    // Polls the stored count every 200 ms for at most 10 minutes, ending when the total is reached
    // or serve stops running.
    while (serve.state() == QProcess::Running && sinceDue.elapsed() < 600000) {
        stored = scalar(db, QStringLiteral("select count(*) from Checkinout"));
        if (stored >= expected)
            break;
        serve.waitForFinished(200);
    }
    // Elapsed time is taken when polling ends, counted from the scheduled minute rather than from
    // serve's start.
    const double seconds = static_cast<double>(sinceDue.elapsed()) / 1000.0;
    // Whatever the last terminals were told still has to reach them.
    QThread::msleep(1000);
    // The peak is read while serve is still running; once it exits the status file is gone and
    // peakKb returns 0.
    const qint64 peak = peakKb(serve.processId());
    // Rows that repeat the same user, time and sensor make distinct smaller than stored, which
    // marks a record stored twice.
    const qint64 distinct =
        scalar(db, QStringLiteral("select count(*) from (select distinct Userid, CheckTime, Sensorid from Checkinout)"));
    int leftOnTerminals = 0;
    QMetaObject::invokeMethod(
        &simContext,
        [&] {
            // Counts terminals still holding new records, then destroys the dialers on the thread
            // that owns their sockets, before serve is stopped.
            for (const auto &t : sims)
                leftOnTerminals += t->newRecordCount() > 0 ? 1 : 0;
            dialers.clear();
        },
        Qt::BlockingQueuedConnection);
    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    // Waits up to 30 s for serve to shut down after the termination signal.
    serve.waitForFinished(30000);
    simThread.quit();
    simThread.wait();
    db.close();

    // All three must hold: the count matches, no row is a duplicate, and no terminal kept a new
    // record.
    const bool exactlyOnce = stored == expected && distinct == expected && leftOnTerminals == 0;
    std::printf("  stored %lld of %lld records (%lld distinct) in %.1f s from the scheduled minute; %d terminals "
                "still hold new records\n",
                static_cast<long long>(stored), static_cast<long long>(expected), static_cast<long long>(distinct),
                seconds, leftOnTerminals);
    std::printf("  serve's peak memory %.1f MB (goal at most 100 MB); every record stored exactly once: %s\n",
                static_cast<double>(peak) / 1024.0, exactlyOnce ? "yes" : "NO");
    // The exit status mirrors the exactly-once verdict; memory above the goal is reported but does
    // not fail the run.
    return exactlyOnce ? 0 : 1;
}
