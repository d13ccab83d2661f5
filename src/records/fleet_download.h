#pragma once

#include "records/record_download.h"
#include "store/db_connection.h"

#include <QString>

namespace velora {

class CommLog;
class RecordStore;
class SerialPortMap;
class StatusCache;
class TerminalServer;
class TerminalSession;
struct LinkTimeouts;

// A download over a fleet, several terminals at once (velora-cli and the
// server; the window keeps its one-at-a-time batch).
struct FleetDownloadPlan {
    int jobs = 1;  // network terminals (link modes 1 and 4) read at the same time
    RecordRead read = RecordRead::New;
    bool autoDelRec = false;
    QString startText;  // status bar and message pane at the start; empty: none
    QString endText;    // status bar at the end unless stopped
    bool logEndText = false;
    bool everyTerminal = false;  // ticked or not (scheduled download)
    // What every network worker needs of its own: a database connection, a
    // link of its own over the same settings, the server dial-in terminals
    // are connected to, and where the communication log goes (empty: nowhere).
    DbConnection database;
    const LinkTimeouts *timeouts = nullptr;
    const SerialPortMap *ports = nullptr;
    TerminalServer *server = nullptr;
    QString commLogDir;
};

// Reads the records of the chosen terminals of the session's list. Network
// terminals go to up to `jobs` workers, each on a thread of its own with its
// own link, session and database connection, so a silent terminal costs only
// its own time-out; serial and USB terminals are read one after the other on
// the calling thread meanwhile, with the session and store given. Every
// terminal gets the steps and the marks of a batch, and its message-pane lines
// reach the surface from the calling thread. Stop (clearing
// operationRunning) ends every read before its next page. False when nothing
// ran (nothing chosen, or busy).
bool RunFleetDownload(TerminalSession &session, RecordStore &store, const StatusCache &statuses,
                      const FleetDownloadPlan &plan);

} // namespace velora
