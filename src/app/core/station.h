#pragma once

#include "common/clock.h"
#include "link/comm_log.h"
#include "link/link_transport.h"
#include "session/terminal_session.h"
#include "link/terminal_server.h"
#include "store/app_dir.h"
#include "store/base_parameters.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/settings.h"
#include "store/terminal_list.h"

#include "records/record_download.h"
#include "records/worker_batch.h"
#include "records/record_workers.h"

#include <optional>

namespace velora {

class OperatorSurface;

// Everything the station holds for a whole run, whatever drives it: the
// desktop window, velora-cli or a test. Main thread only.
class Station {
public:
    // The clock stamps, schedules and times every wait of the station.
    Station(const AppDir &appDir, OperatorSurface &surface, const Clock &clock = Clock::system());
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // Reads ZADeriz.dat; the links take its time-outs and ports from now on.
    void loadSettings();
    // Opens the database and brings it up to date: schema upgrade, terminal
    // list, status list. False (with the reason) when it cannot be opened.
    bool openDatabase(QString *error = nullptr);
    // What the operator should hear about the settings file and the database
    // (an unreadable file, a value out of range, a record key the rows keep out);
    // filled by loadSettings and openDatabase.
    QStringList notices;
    // The server for terminals that dial in, on NETPort. False when the port is
    // busy; serverError() then says why.
    bool startServer();
    QString serverError() const { return server.listenError(); }

    // The base parameters stored (ZADeriz.dat and memory); the links take the
    // new time-outs at once and the server moves to a new port. False when the
    // file could not be written (error says why); a server that cannot listen
    // on the new port is one of the notices.
    bool applyBaseParameters(const BaseParameters &parameters, BaseParameterChanges *changes = nullptr,
                             QString *error = nullptr);

    // The terminal list from the registry: every terminal or one device group.
    void loadTerminalList(std::optional<int> group = std::nullopt);
    // The same terminals (every one or the group last loaded) again from the
    // registry, keeping ticks and what the terminals told; for changes made
    // elsewhere. False when the list did not change.
    bool refreshTerminalList();
    // The registry's row of a terminal number in the list, or -1.
    int rowOfNumber(const QString &clientNumber) const { return list.findByNumber(clientNumber); }

    // Ticks exactly the rows of these terminal numbers; false (and the unknown
    // numbers) when one is not registered.
    bool tickOnly(const QStringList &clientNumbers, QStringList *unknown = nullptr);

    // Waits, pumping events, until every ticked terminal that dials in has
    // identified itself or the time is up.
    void waitForDialIns(int seconds);
    // The same for the terminal of one row; true at once when it does not dial in.
    bool waitForDialIn(int row, qint64 limitMs);

    // A batch on worker threads with `jobs` terminals at once (1: one after
    // the other in list order), each worker on this station's database,
    // settings, server and log folder.
    WorkerBatchPlan workerPlan(const BatchPlan &batch, int jobs);
    // A record download so.
    WorkerBatchPlan recordDownloadPlan(int jobs, RecordRead read);
    // The scheduled download's: every terminal, ticked or not, without asking,
    // its start and end in the message pane.
    WorkerBatchPlan scheduledDownloadPlan(int jobs);
    // What a pool of record workers needs to work as this station does: its
    // database, statuses, link settings, server, log folder and clock.
    RecordWorkerSetup recordWorkerSetup();
    // The window's batches on worker threads: asks as BatchRun does when the
    // plan says so (Msg40 when nothing is ticked), then starts the batch and
    // returns; the surface, and then `ended`, hear its end. False when
    // nothing was started.
    bool startBatch(const WorkerBatchPlan &plan, std::function<void(bool stopped)> ended = {});
    // The window's record download over the ticked terminals, as many at once
    // as the base parameters say.
    bool downloadRecords(RecordRead read);
    // A batch on worker threads that returns when it ended, the events of
    // this thread served meanwhile (velora-cli, the server's schedule). Asks
    // nothing. False when nothing ran (busy, nothing chosen).
    bool runBatch(const WorkerBatchPlan &plan);

    // The station-wide family from the models in the list, kept in DeviceType
    // (memory and ZADeriz.dat). True when it changed.
    bool detectDeviceFamily();
    // When the models read from terminals so far make another family than
    // DeviceType: what that hides and how to set it, once per run; empty
    // otherwise (and when no model was read yet).
    QString familyMismatchOnce();

    // The registry's edits reach the list: a terminal just registered gets a
    // row at the end (its index, -1 when it cannot be read back); a changed one
    // takes the registry's cells and keeps what the terminal told; the ticked
    // ones leave the registry and the list.
    int appendRegisteredTerminal(const QString &clientNumber);
    bool refreshRegisteredTerminal(int row);
    // The rows the database would not delete, each with why; those stay listed.
    QStringList removeTickedTerminals();

    const AppDir appDir;
    const Clock &clock;
    Settings settings;
    LinkTimeouts timeouts;
    TDM tdm;
    StatusCache statusCache;
    CommLog commLog;
    TerminalList list;
    TerminalServer server;
    TerminalSession session;
    // The batch on worker threads under way, if any.
    WorkerBatch workerBatch{session};
    bool databaseConnected = false;

private:
    bool exposureTold = false;
    bool familyMismatchTold = false;
    std::optional<int> shownGroup;
};

} // namespace velora
