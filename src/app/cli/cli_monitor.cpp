/*
 * Runs the station's two long-lived commands: monitor prints each record the real-time monitor
 * reports as one tab-separated line, and serve keeps the server and HTTP API running and starts
 * scheduled downloads. Both loop until StopOnSignal::asked() turns true and sleep through idle(),
 * which keeps the event loop turning between checks. In serve, every scheduled download is wrapped
 * between two holdApiJobs calls, and the schedule is loaded again afterwards to arm the next time.
 */
#include "app/cli/cli_context.h"
#include "app/cli/cli_stop.h"
#include "text/messages.h"

#include "app/core/download_schedule.h"
#include "app/core/real_time_monitor.h"
#include "common/event_pump.h"
#include "records/worker_batch.h"
#include "records/record_store.h"

#include <QCoreApplication>


namespace velora::cli {

namespace {

// Waits, keeping the event loop (and the server) alive, until the time is up or a stop was asked.
void idle(qint64 ms, const Clock &clock)
{
    // Passing asked() as the condition lets a stop signal end the wait early instead of only after
    // ms has passed.
    waitUntil([] { return StopOnSignal::asked(); }, ms, clock);
}

} // namespace

int monitor(const Context &c)
{
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    Station &station = c.station;
    RecordStore store(station.tdm, station.statusCache);
    RealTimeMonitor realTime(station, store);
    // The callback captures c by reference, so it must not outlive this call; it prints the seven
    // columns in a fixed order, and a key missing from the row prints as an empty field.
    realTime.recorded = [&c](const QVariantMap &row) {
        const QStringList fields{row.value("Ucode").toString(),      row.value("Uname").toString(),
                                 row.value("Udate").toString(),      row.value("UStatusText").toString(),
                                 row.value("Sensorid").toString(),   row.value("SensorName").toString(),
                                 row.value("UAttFlagName").toString()};
        c.out << fields.join(QLatin1Char('\t')) << Qt::endl;
    };
    // The StopOnSignal object is created before start() so that a signal arriving during startup
    // is already caught.
    StopOnSignal stop(station.session);
    if (!realTime.start())
        return ExitFailed;
    // Each terminal has its own turn; the loop only looks whose has come.
    while (!StopOnSignal::asked()) {
        realTime.tick();
        // A 250 ms pause means a terminal whose turn has come is served at most about a quarter
        // second late.
        idle(250, c.clock);
    }
    realTime.stop();
    return ExitOk;
}

int serve(const Context &c)
{
    const int jobs = jobsOption(c);
    // A returned 0 is taken as a --jobs value outside the range in the usage text, which is
    // reported as a wrong command line.
    if (jobs == 0)
        return c.usage(QStringLiteral("serve: --jobs is a number from 1 to 64"));
    // A nonzero code from the HTTP option check is returned as the exit code unchanged.
    if (const int code = checkHttpOption(c))
        return code;
    if (!c.openDatabase())
        return ExitFailed;
    Station &station = c.station;
    if (!c.startServer())
        return ExitFailed;
    bool httpFailed = false;
    const std::shared_ptr<QObject> httpApi = startApiServices(c, &httpFailed);
    // The services object is kept alive through httpApi until serve returns.
    if (httpFailed)
        return ExitFailed;
    DownloadSchedule schedule;
    StopOnSignal stop(station.session);
    // The download times are read from the database each time, so times changed while serving
    // apply from the next cycle on.
    schedule.ScheduleNext(DownloadTimes::load(station.tdm), c.clock.now());
    c.err << "serving on port " << station.settings.NETPort
          << (schedule.armed() ? QStringLiteral(", next download at ") + schedule.nextTime() : QString()) << Qt::endl;
    while (!StopOnSignal::asked()) {
        idle(1000, c.clock);
        // A stop found after the wait skips the download, so a signal never starts a batch.
        if (StopOnSignal::asked() || !schedule.due(c.clock.now()))
            continue;
        // The API's jobs let the terminals go for the download, and wait for it.
        holdApiJobs(httpApi.get(), true, c.clock);
        // Terminals registered meanwhile take part too.
        station.loadTerminalList();
        // The plan is built after the terminal list is reloaded, so it uses the current list.
        station.runBatch(station.scheduledDownloadPlan(jobs));
        holdApiJobs(httpApi.get(), false, c.clock);
        // The next time is counted from the clock after the batch, so a long download cannot
        // schedule a time that has already passed.
        schedule.ScheduleNext(DownloadTimes::load(station.tdm), c.clock.now());
    }
    station.server.stop();
    return ExitOk;
}

} // namespace velora::cli
