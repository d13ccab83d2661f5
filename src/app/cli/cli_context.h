#pragma once

#include "app/cli/cli.h"
#include "app/cli/cli_surface.h"
#include "app/core/station.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonValue>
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

// What an option of a command takes. The parser checks Int, Digits, Date,
// Choice, Terminal and Terminals values before the command runs; a Text value
// is any text, or checked by the command itself (an address by its link mode).
enum class ValueKind { Flag, Text, Int, Digits, Date, Choice, Terminal, Terminals };

// Whether a command needs an option: Required ones the parser asks for;
// SaidByCommand ones the command asks for itself, in its own words (checked
// in an order, or together with another option).
enum class Need { Optional, Required, SaidByCommand };

// One option of one command: its name (without --), what it takes, its one
// meaning for this command (a help line) and whether the command needs it.
struct OptionDeclaration {
    const char *name;
    ValueKind kind = ValueKind::Flag;
    const char *valueName = "";  // the value in the help: N, yyyy-MM-dd, FILE
    const char *help = "";
    Need need = Need::Optional;
    qint64 min = 0;               // Int: the range; Digits: at most max digits
    qint64 max = 0;
    const char *choices = "";     // Choice: the words, separated by |
    bool emptyAllowed = false;    // Digits, Date: an empty value clears the field

    bool required() const { return need != Need::Optional; }
    // What the option takes, for the messages: "a number 0-4", "a date yyyy-MM-dd".
    QString takes() const;
    // Whether the parser accepts value for it (Text and Flag always).
    bool accepts(const QString &value) const;
};

// One command: the words that name it ("records download"), its usage line
// after those words, the function that runs it, what it does in one line
// for the help, and the options it takes.
struct CommandEntry {
    const char *words;
    const char *usage;
    int (*run)(const Context &c);
    const char *summary = "";
    QList<OptionDeclaration> options = {};

    const OptionDeclaration *option(const QString &name) const;
};
const QList<CommandEntry> &commandTable();
// Every option of the command table once, as the parser reads them; the
// options every command takes (--app-dir, --help, --version) among them.
QList<QCommandLineOption> commandOptions();
// The options every command takes: app-dir, help, version.
bool isCommonOption(const QString &name);
// A command's own help: its usage, what it does, its options and the exit codes.
QString commandHelpText(const CommandEntry &entry);
// --json: the value as one JSON document (indented), then a line end.
void writeJson(const Context &c, const QJsonValue &value);
// A stored time "yyyy-MM-dd HH:mm:ss" (or a date) in ISO 8601, "yyyy-MM-ddTHH:mm:ss"; null when empty.
QJsonValue jsonTime(const QString &stored);
// A number stored as text (a person or terminal number, a count) as a JSON number; null when empty,
// the text itself when it is no number.
QJsonValue jsonNumber(const QString &text);

// The exit codes, as the help and the README give them.
QString exitCodeText();
// The bash completion script, made from the command table.
QString bashCompletion();

// What to check for a terminal whose link could not be opened, by its link
// mode: address and port, the device a serial port number stands for, the
// dial-in wait. One line, without the terminal's number.
QString unreachableHint(const Context &c, const TerminalRow &row);

// --jobs: 1 to 64, or 0 when it is none of them.
int jobsOption(const Context &c);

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
// serve's scheduled downloads and the API's jobs take turns on the terminals:
// held, no job starts on a terminal, and this returns when none runs; then
// released, the jobs go on. Nothing when the services run no jobs.
void holdApiJobs(QObject *services, bool held, const Clock &clock);
// serve's --http: ExitOk, or the usage error when it is no [ADDRESS:]PORT.
int checkHttpOption(const Context &c);
int completion(const Context &c);

} // namespace velora::cli
