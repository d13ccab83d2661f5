/*
 * Holds the station's state for a run and the operations on it: settings, database, terminal list,
 * dial-in server, session and worker batches. The constructor wires the session's links to the
 * log, settings' serial ports, server and clock. Later calls feed from these members: loadSettings
 * sets the time-outs and language, openDatabase fills the list and status cache, and the plan
 * builders hand workers pointers into the station. Problems the operator should hear are appended
 * to notices rather than returned. The list, database and batch calls all depend on
 * databaseConnected, which only openDatabase sets.
 */
#include "app/core/station.h"

#include "common/event_pump.h"
#include "records/record_batches.h"
#include "session/batch_run.h"
#include "session/operator_surface.h"
#include "store/db/schema_upgrade.h"
#include "store/device_family.h"
#include "store/terminal_registry.h"
#include "text/language_list.h"
#include "text/messages.h"

#include <QDir>
#include <QEventLoop>
#include <QLocale>

#include <sys/resource.h>

namespace velora {

Station::Station(const AppDir &dir, OperatorSurface &surface, const Clock &stationClock)
    : appDir(dir),
      clock(stationClock),
      commLog(dir.logDir()),
      server(&list, stationClock),
      session(list, surface, timeouts,
              LinkSet::standard(&commLog, timeouts, settings.serialPorts, server, nullptr, nullptr, stationClock),
              stationClock)
{
    // The list stamps with the same clock the server and session were given, so every part of the
    // station keeps one time.
    list.setClock(&clock);
}

Station::~Station()
{
    // Stops listening before the members are torn down, so no dial-in is served during
    // destruction.
    server.stop();
}

void Station::loadSettings()
{
    // A new station offers the languages shipped with the program.
    appDir.prepare();
    // The folder is prepared first because the seeded files go into it, and seeding comes before
    // LanguageList below reads that folder.
    for (const QString &failure : SeedLanguageFiles(ShippedLanguageFolder(), appDir.path()))
        notices << QStringLiteral("A language file could not be copied into the station folder: %1").arg(failure);
    settings = Settings::load(appDir);
    // First start: no language chosen yet, so the desktop's decides.
    if (!settings.LanguageStored)
        settings.Language = DesktopLanguage(QLocale(), LanguageList(appDir.path()));
    // Assigned in place, not replaced, so the pointer recordWorkerSetup hands to workers keeps
    // seeing the current values.
    timeouts = settings.linkTimeouts();
    notices << settings.problems;
}

bool Station::openDatabase(QString *error)
{
    // Closing first lets a second call reconnect with settings changed since the last one.
    tdm.close();
    const DbConnection connection = settings.dbConnection(appDir);
    // Set on failure too, so the list and registry calls below stop using a database that is no
    // longer open.
    databaseConnected = tdm.open(connection, error);
    // Said once a run, whether or not the database opens: the Template folder holds fingerprints too.
    if (!exposureTold) {
        exposureTold = true;
        // Only an SQLite connection names a database file in the station folder; other drivers
        // pass an empty path.
        const QString exposure =
            StationFilesExposure(appDir, connection.driver == QLatin1String("QSQLITE") ? connection.database : QString());
        if (!exposure.isEmpty())
            notices << exposure;
    }
    if (!databaseConnected)
        return false;
    // The schema is upgraded before the list and statuses are read, so both see the current
    // tables.
    notices << UpgradeSchema(tdm);
    loadTerminalList();
    SeedStatus(tdm, statusCache);
    return true;
}

bool Station::startServer()
{
    // Every terminal that dials in holds a socket: a fleet of a thousand needs
    // more than the usual soft limit of 1024 open files.
    rlimit files{};
    // Only raised when below the hard limit; a failing getrlimit or setrlimit leaves the limit as
    // it was, and the server still starts.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return server.start(static_cast<quint16>(settings.NETPort));
}

bool Station::applyBaseParameters(const BaseParameters &parameters, BaseParameterChanges *changes, QString *error)
{
    BaseParameterChanges changed;
    const bool saved = StoreBaseParameters(settings, appDir, parameters, &changed, error);
    // Taken from the settings even when the file could not be written, since the values in memory
    // changed either way.
    timeouts = settings.linkTimeouts();
    // Terminals that dial in find the station on its new port from now on.
    if (changed.port && server.isListening()) {
        server.stop();
        if (!startServer())
            notices << QStringLiteral("The station cannot listen on port %1 (%2): terminals that dial in cannot reach it "
                                      "until the port is free or NETPort is changed.")
                           .arg(settings.NETPort)
                           .arg(serverError());
    }
    // Filled with whatever StoreBaseParameters reported, whether or not the save succeeded.
    if (changes)
        *changes = changed;
    return saved;
}

void Station::loadTerminalList(std::optional<int> group)
{
    // Remembered so refreshTerminalList reloads the same group.
    shownGroup = group;
    // Without a database the list is emptied rather than left with old rows.
    list.setRows(databaseConnected ? TerminalRegistry(tdm.database()).load(group) : QList<TerminalRow>{});
}

bool Station::refreshTerminalList()
{
    if (!databaseConnected)
        return false;
    return list.refreshRows(TerminalRegistry(tdm.database()).load(shownGroup));
}

// Every number is checked before any tick changes, so an unknown number leaves the ticks as they
// were. An empty list of numbers ticks every row.
bool Station::tickOnly(const QStringList &numbers, QStringList *unknown)
{
    QStringList missing;
    for (const QString &n : numbers)
        if (list.findByNumber(n.trimmed()) < 0)
            missing << n.trimmed();
    if (unknown)
        *unknown = missing;
    if (!missing.isEmpty())
        return false;
    for (int row = 0; row < list.rowCount(); ++row)
        list.setTicked(row, numbers.isEmpty() || numbers.contains(list.row(row).clientNumber));
    return true;
}

namespace {

bool dialInMissing(const TerminalList &list, const TerminalServer &server, int row)
{
    const TerminalRow &r = list.row(row);
    // Only rows in link mode "4" are checked against the server's dial-ins. The id is passed
    // through toULongLong so it matches in its plain numeric form: "0042" is looked up as "42".
    return r.linkMode == QLatin1String("4") && !server.findByTerminalId(QString::number(r.clientId.toULongLong()));
}

} // namespace

void Station::waitForDialIns(int seconds)
{
    waitUntil(
        [this] {
            for (int row : list.tickedRows())
                if (dialInMissing(list, server, row))
                    return false;
            return true;
        },
        qint64(seconds) * 1000, clock);
}

bool Station::waitForDialIn(int row, qint64 limitMs)
{
    // A row index past the end counts as done, so removing the row ends the wait instead of
    // holding it until the limit.
    return waitUntil([this, row] { return row >= list.rowCount() || !dialInMissing(list, server, row); }, limitMs,
                     clock);
}

WorkerBatchPlan Station::workerPlan(const BatchPlan &batch, int jobs)
{
    WorkerBatchPlan plan;
    plan.batch = batch;
    // Zero or a negative count runs one terminal at a time.
    plan.jobs = std::max(1, jobs);
    plan.workers = recordWorkerSetup();
    return plan;
}

WorkerBatchPlan Station::recordDownloadPlan(int jobs, RecordRead read)
{
    WorkerBatchPlan plan = RecordDownloadBatch(read, settings.AutoDelRec);
    plan.jobs = std::max(1, jobs);
    plan.workers = recordWorkerSetup();
    return plan;
}

RecordWorkerSetup Station::recordWorkerSetup()
{
    RecordWorkerSetup setup;
    // Connection settings rather than the open tdm, so each worker opens its own connection.
    setup.database = settings.dbConnection(appDir);
    setup.statuses = statusCache;
    // Pointers into the station: it must outlive every worker started from this setup.
    setup.timeouts = &timeouts;
    setup.ports = &settings.serialPorts;
    setup.server = &server;
    setup.commLogDir = appDir.logDir();
    setup.clock = &clock;
    return setup;
}

WorkerBatchPlan Station::scheduledDownloadPlan(int jobs)
{
    WorkerBatchPlan plan = recordDownloadPlan(jobs, RecordRead::New);
    // Nothing is asked and every terminal is taken, so a run with no operator present needs no
    // ticks.
    plan.batch.askConfirmation = false;
    plan.batch.everyTerminal = true;
    plan.batch.logEndText = true;
    plan.batch.startText = MessageText(Msg::ReadingRecords);
    return plan;
}

bool Station::startBatch(const WorkerBatchPlan &plan, std::function<void(bool stopped)> ended)
{
    // One batch at a time: a busy session refuses the new plan.
    if (session.busy())
        return false;
    // A plan over every terminal, or one that does not ask, starts without checking ticks.
    if (plan.batch.askConfirmation && !plan.batch.everyTerminal) {
        const QList<int> ticked = list.tickedRows();
        if (ticked.isEmpty()) {
            session.surface().notice(MessageText(Msg::NoTerminalTicked));
            return false;
        }
        if (!ConfirmBatch(session, plan.batch, ticked))
            return false;
    }
    return workerBatch.start(plan, std::move(ended));
}

bool Station::downloadRecords(RecordRead read)
{
    return startBatch(recordDownloadPlan(settings.TerminalsAtOnce, read));
}

bool Station::runBatch(const WorkerBatchPlan &plan)
{
    QEventLoop loop;
    bool ended = false;
    // The flag covers a batch that ends inside start itself; exec would then wait for a quit that
    // already came.
    if (!workerBatch.start(plan, [&](bool) {
            ended = true;
            loop.quit();
        }))
        return false;
    if (!ended)
        loop.exec();
    return true;
}

bool Station::detectDeviceFamily()
{
    const int family = DetectDeviceFamily(list.models());
    if (family == settings.DeviceType)
        return false;
    settings.DeviceType = family;
    // The family also counts for this run when the file cannot keep it.
    QString error;
    if (!settings.save(appDir, {Settings::Key::DeviceType}, &error))
        notices << QStringLiteral("The device family could not be written to %1 (%2); it counts for this run only.")
                       .arg(appDir.settingsFile(), error);
    return true;
}

QString Station::familyMismatchOnce()
{
    if (familyMismatchTold)
        return {};
    // Distinct non-empty models only, in first-seen order, for the message.
    QStringList known;
    for (const QString &model : list.models())
        if (!model.isEmpty() && !known.contains(model))
            known << model;
    // The flag stays unset here, so a later call can report once models have been read.
    if (known.isEmpty())
        return {};
    const int family = DetectDeviceFamily(list.models());
    if (family == settings.DeviceType)
        return {};
    familyMismatchTold = true;
    return MessageText(Msg::FamilyMismatch)
        .arg(known.join(QStringLiteral(", ")))
        .arg(family)
        .arg(settings.DeviceType)
        .arg(appDir.settingsFile());
}

int Station::appendRegisteredTerminal(const QString &clientNumber)
{
    if (!databaseConnected)
        return -1;
    const auto row = TerminalRegistry(tdm.database()).loadRow(clientNumber);
    if (!row)
        return -1;
    list.appendRow(*row);
    // The appended row is the last, so its index is rowCount minus one.
    return list.rowCount() - 1;
}

bool Station::refreshRegisteredTerminal(int rowIndex)
{
    if (!databaseConnected || rowIndex < 0 || rowIndex >= list.rowCount())
        return false;
    const auto stored = TerminalRegistry(tdm.database()).loadRow(list.row(rowIndex).clientNumber);
    if (!stored)
        return false;
    // Starts from the listed row so ticks and what the terminal reported stay; only the registry's
    // cells are replaced.
    TerminalRow row = list.row(rowIndex);
    row.clientName = stored->clientName;
    row.clientId = stored->clientId;
    row.linkMode = stored->linkMode;
    row.address = stored->address;
    row.baudrate = stored->baudrate;
    row.recStatus = stored->recStatus;
    row.floorId = stored->floorId;
    list.updateRow(rowIndex, row);
    return true;
}

QStringList Station::removeTickedTerminals()
{
    if (!databaseConnected)
        return {};
    QStringList failures;
    TerminalRegistry registry(tdm.database());
    // Walking backwards keeps the indices of rows not yet visited valid after a removal.
    for (int row = list.rowCount() - 1; row >= 0; --row) {
        // Serves events on each row so the window stays responsive during a long removal.
        pumpEvents();
        if (!list.row(row).ticked)
            continue;
        // A terminal the database keeps stays in the list too.
        if (registry.remove(list.row(row).clientNumber))
            list.removeRowAt(row);
        else
            failures.prepend(QStringLiteral("%1: %2").arg(list.row(row).caption(), registry.lastError()));
    }
    return failures;
}

} // namespace velora
