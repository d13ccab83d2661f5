#pragma once

#include "records/record_download.h"
#include "records/record_workers.h"

#include <QString>

namespace velora {

class RecordStore;
class StatusCache;
class TerminalSession;

// A download over a fleet, several terminals at once (velora-cli, the server,
// and the window when "Terminals read at once" is above 1).
struct FleetDownloadPlan {
    int jobs = 1;  // terminals (or RS485 ports) read at the same time; 1: all on the calling thread
    RecordRead read = RecordRead::New;
    bool autoDelRec = false;
    QString startText;  // status bar and message pane at the start; empty: none
    QString endText;    // status bar at the end unless stopped
    bool logEndText = false;
    bool everyTerminal = false;  // ticked or not (scheduled download)
    // What every worker builds of its own (its statuses and clock are the
    // caller's); without timeouts, ports and server every terminal is read on
    // the calling thread.
    RecordWorkerSetup workers;
};

// Reads the records of the chosen terminals of the session's list. Up to
// `jobs` workers, each on a thread of its own with its own link, session and
// database connection, take the network terminals one each and the terminals
// of one RS485 port in turn, so that a silent terminal costs only its own
// time-out and two ports are read side by side. USB drives, and USB-serial
// terminals (found by probing every port, so only once no RS485 read holds a
// port), are read on the calling thread with the session and store given.
// Every terminal gets the steps and the marks of a batch, and its
// message-pane lines reach the surface from the calling thread. Stop
// (clearing operationRunning) ends every read before its next page. False
// when nothing ran (nothing chosen, or busy).
bool RunFleetDownload(TerminalSession &session, RecordStore &store, const StatusCache &statuses,
                      const FleetDownloadPlan &plan);

} // namespace velora
