#pragma once

#include "app/cli/cli.h"
#include "app/cli/cli_surface.h"
#include "app/core/station.h"
#include "records/fleet_download.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QTextStream>
#include <memory>

namespace velora::cli {

// What every command gets: the parsed line, the streams, the station
// (settings loaded; database and server opened on demand) and the clock.
// out and err show control characters in what is written to them as \xHH
// (ShownConsoleDevice); fileOut is standard output as it is, for a workbook
// written there (-o -) or values asked for as stored (--raw-text), nothing else.
struct Context {
    QCommandLineParser &options;
    QTextStream &out;
    QTextStream &err;
    QTextStream &fileOut;
    CliSurface &surface;
    Station &station;
    const Clock &clock;
    QIODevice *input = nullptr;  // standard input when null

    // The next line of the input, without its line end; *ended tells whether
    // the input had ended (no line, not even an empty one).
    QString readLine(bool *ended = nullptr) const;

    QString value(const char *name) const { return options.value(QString::fromLatin1(name)); }
    bool isSet(const char *name) const { return options.isSet(QString::fromLatin1(name)); }
    int usage(const QString &message) const
    {
        err << message << Qt::endl;
        return ExitUsage;
    }
    // Opens the database; reports and returns false when it cannot.
    bool openDatabase() const;
    // Ticks the terminals of --terminals (every registered one without it);
    // starts the server and waits for those that dial in. False on unknown numbers.
    bool chooseTerminals() const;
    // The row of --terminal N into *row, after opening the database and waiting
    // for a terminal that dials in; otherwise says why and gives the exit code.
    int chooseTerminal(const char *command, int *row) const;
    // 1 when a ticked terminal ended marked unreachable, else 0.
    int stepsResult() const;
    // Writes the station's notices (settings, database) to standard error, once.
    void tellNotices() const;
    // Starts the server for terminals that dial in; says why and what to do when it cannot.
    bool startServer() const;
};

// One command: the words that name it ("records download"), its usage line
// after those words, the function that runs it, and what it does in one line
// for the help.
struct CommandEntry {
    const char *words;
    const char *usage;
    int (*run)(const Context &c);
    const char *summary = "";
};
const QList<CommandEntry> &commandTable();
// The options every command line may carry (each command reads its own).
QList<QCommandLineOption> commandOptions();

// What to check for a terminal whose link could not be opened, by its link
// mode: address and port, the device a serial port number stands for, the
// dial-in wait. One line, without the terminal's number.
QString unreachableHint(const Context &c, const TerminalRow &row);

// --jobs: 1 to 64, or 0 when it is none of them.
int jobsOption(const Context &c);
// A fleet download of the station's ticked terminals with its settings.
FleetDownloadPlan fleetPlan(const Context &c, int jobs, RecordRead read);

int terminalList(const Context &c);
int terminalAdd(const Context &c);
int terminalRemove(const Context &c);
int recordsDownload(const Context &c);
int recordsClear(const Context &c);
int recordsQuery(const Context &c);
int probe(const Context &c);
int syncTime(const Context &c);
int initTerminals(const Context &c);
int openDoor(const Context &c);
int clearAdmins(const Context &c);
int monitor(const Context &c);
int serve(const Context &c);
int recordsExport(const Context &c);
int usbList(const Context &c);
int usbImportRecords(const Context &c);
int usbImportPersons(const Context &c);
int usbBackup(const Context &c);
int personsBackup(const Context &c);
int personsRestore(const Context &c);
int personsUpload(const Context &c);
int personsDownloadFingerprints(const Context &c);
int personsDelete(const Context &c);
int personsEnroll(const Context &c);
int personsSync(const Context &c);
int personsList(const Context &c);
int personsGrant(const Context &c);
int personsRevoke(const Context &c);
int departmentsList(const Context &c);
int departmentsAdd(const Context &c);
int departmentsRename(const Context &c);
int departmentsDelete(const Context &c);
int apiTokenCreate(const Context &c);
int apiTokenList(const Context &c);
int apiTokenRevoke(const Context &c);
int apiWebhookAdd(const Context &c);
int apiWebhookList(const Context &c);
int apiWebhookRemove(const Context &c);
// What serve runs beside the dial-in server: the webhook deliveries, and the
// HTTP API when --http or HttpListen under [API] asks for it. Null with
// *failed (said on err) when it cannot start.
std::shared_ptr<QObject> startApiServices(const Context &c, bool *failed);
// serve's --http: ExitOk, or the usage error when it is no [ADDRESS:]PORT.
int checkHttpOption(const Context &c);

} // namespace velora::cli
