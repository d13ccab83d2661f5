#include "app/cli/cli_config.h"
#include "app/cli/cli_context.h"

namespace velora::cli {

// Every command of velora-cli: the words that name it, its usage line for the
// help, and what runs it. A new command adds one row here (and its options to
// commandOptions below).
const QList<CommandEntry> &commandTable()
{
    static const QList<CommandEntry> table = {
        {"terminal list", "", terminalList},
        {"terminal add", "--number N --id ID --name NAME --link MODE [--address ADDR] [--group G] [--status-mode S]",
         terminalAdd},
        {"terminal remove", "--number N --yes", terminalRemove},
        {"records download", "[--all] [--terminals N,N,...]", recordsDownload},
        {"records clear", "--terminals N,... --yes", recordsClear},
        {"records query", "--from yyyy-MM-dd --to yyyy-MM-dd", recordsQuery},
        {"sync-time", "[--terminals N,...]", syncTime},
        {"init", "--terminals N,... --yes", initTerminals},
        {"open-door", "--terminal N", openDoor},
        {"clear-admins", "--terminal N --yes", clearAdmins},
        {"monitor", "[--terminals N,...]            (real-time records until interrupted)", monitor},
        {"serve", "                                 (server for dialing terminals and scheduled downloads)", serve},
        {"persons backup", "[--terminals N,...]          (persons and fingerprints into the station)", personsBackup},
        {"persons restore", "[--terminals N,...]         (the persons the station assigns to each terminal)",
         personsRestore},
        {"persons upload", "--persons ID,... [--terminals N,...] [--yes]", personsUpload},
        {"persons download-fp", "--persons ID,... [--terminals N,...] [--yes]", personsDownloadFingerprints},
        {"persons delete", "--persons ID,... [--terminals N,...] --yes", personsDelete},
        {"persons sync", "--from N --to N,...         (every person and fingerprint of one terminal onto others)",
         personsSync},
        {"probe", "--link MODE [--address ADDR] --id ID      (model, parameters and counts of one terminal)", probe},
        {"persons list", "[--dept NAME]                (the department and all below it)", personsList},
        {"persons grant", "--persons ID,... --terminals N,...", personsGrant},
        {"persons revoke", "--persons ID,... --terminals N,...", personsRevoke},
        {"departments list", "", departmentsList},
        {"departments add", "--name NAME [--parent NAME]", departmentsAdd},
        {"departments rename", "--dept NAME --name NEW", departmentsRename},
        {"departments delete", "--dept NAME --yes", departmentsDelete},
        {"params get", "--terminal N [--json]           (KEY=VALUE lines that params set takes)", paramsGet},
        {"params set", "KEY=VALUE ... [--terminals N,...]", paramsSet},
        {"bells get", "[--json]                         (HH:MM/WEEKDAYS, as last sent)", bellsGet},
        {"bells set", "HH:MM/WEEKDAYS ... [--terminals N,...]", bellsSet},
        {"door-zones get", "[--json]", doorZonesGet},
        {"door-zones set", "--zone N HH:MM-HH:MM x7 | --door-group G Z [Z Z Z]  [--terminals N,...]", doorZonesSet},
        {"status-list get", "[--json]", statusListGet},
        {"status-list set", "[ID=NAME ...] [--terminals N,...]", statusListSet},
    };
    return table;
}

QList<QCommandLineOption> commandOptions()
{
    auto option = [](const char *name, const char *help, const char *valueName = nullptr, const char *defaultValue = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (valueName)
            o.setValueName(QString::fromLatin1(valueName));
        if (defaultValue)
            o.setDefaultValue(QString::fromLatin1(defaultValue));
        return o;
    };
    return {
        option("app-dir", "Station folder; default: the program's folder.", "DIR"),
        option("yes", "Confirm a command that deletes."),
        option("terminals", "Terminal numbers, comma-separated; default: every terminal.", "N,N,..."),
        option("dial-in-wait", "Seconds to wait for terminals that dial in (default 10).", "SECONDS", "10"),
        option("all", "records download: all records, not only the new ones."),
        option("from", "records query: first day (yyyy-MM-dd); persons sync: the terminal to copy from (N).", "FROM"),
        option("to", "records query: last day (yyyy-MM-dd); persons sync: the terminals to copy to (N,N,...).", "TO"),
        option("number", "Terminal number.", "N"),
        option("terminal", "The one terminal of a terminal command.", "N"),
        option("id", "Terminal id (set in the terminal).", "ID"),
        option("name", "Terminal name; departments: the department's (new) name.", "NAME"),
        option("link", "Link mode: 0 USB serial, 1 TCP, 2 RS485, 3 USB drive, 4 dials in.", "MODE"),
        option("address", "IP address (link 1) or port number 1-8 (link 2).", "ADDR"),
        option("group", "Device group 0-4 (default 0).", "G", "0"),
        option("status-mode", "0 own status, 1 all clock-in, 2 all clock-out (default 0).", "S", "0"),
        option("dept", "Department name.", "NAME"),
        option("parent", "departments add: the department above (default: the top one).", "NAME"),
        option("persons", "Person numbers, comma-separated.", "ID,ID,..."),
        option("json", "get commands: JSON instead of lines."),
        option("zone", "door-zones set: the door time zone 1-32.", "N"),
        option("door-group", "door-zones set: the door group 2-16.", "G"),
    };
}

} // namespace velora::cli
