#pragma once

#include "records/record_download.h"
#include "records/record_workers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velora {

class TerminalSession;

// A record download over the chosen terminals: the window's Read commands and
// scheduled download, velora-cli and the server.
struct FleetDownloadPlan {
    // Terminals (or RS485 ports) read at the same time. 1: one terminal after
    // the other in list order, as the window's batch reads them.
    int jobs = 1;
    RecordRead read = RecordRead::New;
    bool autoDelRec = false;
    QString startText;  // status bar and message pane at the start; empty: none
    QString endText;    // status bar at the end unless stopped
    bool logEndText = false;
    bool everyTerminal = false;  // ticked or not (scheduled download)
    // What every worker builds of its own: a database connection, links over
    // the station's settings, the caller's statuses and clock.
    RecordWorkerSetup workers;
};

// Reads the records of the chosen terminals of the session's list on worker
// threads, each with its own link, session and database connection; the
// calling thread only hears of it, so a window stays responsive throughout.
// With more than one job, network and dial-in terminals are read one per
// worker, so a silent terminal costs only its own time-out; the terminals of
// one RS485 port take turns in one job while other ports are read beside it;
// USB drives take turns in one job; USB-serial terminals (found by probing
// every port) take turns in one job once no RS485 read holds a port. Every
// terminal gets the steps, lines and marks of a batch. Stop (clearing the
// session's operationRunning) ends every read before its next page and leaves
// the terminals not yet begun unvisited. The object lives on a thread with an
// event loop; destroying it stops a download under way and waits for its
// workers.
class FleetDownload {
public:
    explicit FleetDownload(TerminalSession &session);
    ~FleetDownload();
    FleetDownload(const FleetDownload &) = delete;
    FleetDownload &operator=(const FleetDownload &) = delete;

    // Starts the download and returns at once. False when nothing was started:
    // the session is busy, or no terminal is chosen (the operator is told so
    // unless the plan takes every terminal). At the end, after the end text,
    // `ended` runs on this thread with whether Stop cut the download short.
    bool start(const FleetDownloadPlan &plan, std::function<void(bool stopped)> ended = {});
    bool running() const;

private:
    struct Run;
    void finish(Run &run);

    TerminalSession &m_session;
    std::unique_ptr<Run> m_run;
    // Runs that ended: their workers are let go of once the call that ended
    // them is through.
    std::vector<std::unique_ptr<Run>> m_ended;
    QObject m_context;
};

} // namespace velora
