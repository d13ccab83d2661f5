#include "app/cli/cli_config.h"
#include "app/cli/cli_context.h"

namespace velora::cli {

// Every command of velora-cli: the words that name it, its usage line for the
// help, and what runs it. A new command adds one row here (and its options to
// commandOptions below).
const QList<CommandEntry> &commandTable()
{
    static const QList<CommandEntry> table = {
        {"terminal list", "", terminalList, "the registered terminals"},
        {"terminal add", "--number N --id ID --name NAME --link MODE [--address ADDR] [--group G] [--status-mode S]",
         terminalAdd, "registers a terminal"},
        {"terminal remove", "--number N --yes", terminalRemove, "removes a terminal and its permissions (records stay)"},
        {"records download", "[--all] [--terminals N,N,...]", recordsDownload, "downloads new (or all) records"},
        {"records clear", "--terminals N,... --yes", recordsClear, "clears the records on terminals"},
        {"records query", "--from yyyy-MM-dd --to yyyy-MM-dd", recordsQuery, "prints the stored records of these days"},
        {"sync-time", "[--terminals N,...]", syncTime, "sets the terminals' clocks to the station's"},
        {"init", "--terminals N,... --yes", initTerminals, "initialises terminals (erases their data)"},
        {"open-door", "--terminal N", openDoor, "opens a terminal's door"},
        {"clear-admins", "--terminal N --yes", clearAdmins, "removes a terminal's administrators"},
        {"monitor", "[--terminals N,...]", monitor, "prints records as they arrive, until interrupted"},
        {"serve", "", serve, "server for terminals that dial in, and the scheduled downloads"},
        {"probe", "--link MODE [--address ADDR] --id ID", probe,
         "model, firmware version, serial number and counts of one terminal, registered or not"},
        {"persons list", "[--dept NAME]", personsList, "the persons of a department and all below it"},
        {"persons grant", "--persons ID,... --terminals N,...", personsGrant, "permits persons on terminals (the station's permissions)"},
        {"persons revoke", "--persons ID,... --terminals N,...", personsRevoke, "withdraws persons' permissions on terminals"},
        {"departments list", "", departmentsList, "the departments"},
        {"departments add", "--name NAME [--parent NAME]", departmentsAdd, "adds a department"},
        {"departments rename", "--dept NAME --name NEW", departmentsRename, "renames a department"},
        {"departments delete", "--dept NAME --yes", departmentsDelete, "deletes a department"},
        {"params get", "--terminal N [--json]", paramsGet, "reads a terminal's parameters as KEY=VALUE lines that params set takes"},
        {"params set", "KEY=VALUE ... [--terminals N,...]", paramsSet, "writes parameters to terminals"},
        {"bells get", "[--json]", bellsGet, "the bell schedule as last sent (HH:MM/WEEKDAYS)"},
        {"bells set", "HH:MM/WEEKDAYS ... [--terminals N,...]", bellsSet, "writes the bell schedule to terminals"},
        {"door-zones get", "[--json]", doorZonesGet, "the door time zones and groups as last sent"},
        {"door-zones set", "--zone N HH:MM-HH:MM x7 | --door-group G Z [Z Z Z]  [--terminals N,...]", doorZonesSet,
         "writes a door time zone or group to terminals"},
        {"status-list get", "[--json]", statusListGet, "the attendance status list"},
        {"status-list set", "[ID=NAME ...] [--terminals N,...]", statusListSet, "writes the status list to terminals"},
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
        option("app-dir", "Station folder; default: ~/.local/share/velora-station (the desktop program's too).", "DIR"),
        option("yes", "Confirm a command that deletes."),
        option("terminals", "Terminal numbers, comma-separated; default: every terminal.", "N,N,..."),
        option("dial-in-wait", "Seconds to wait for terminals that dial in (default 10).", "SECONDS", "10"),
        option("all", "records download: all records, not only the new ones."),
        option("from", "records query: first day.", "yyyy-MM-dd"),
        option("to", "records query: last day.", "yyyy-MM-dd"),
        option("number", "Terminal number.", "N"),
        option("terminal", "The one terminal of a terminal command.", "N"),
        option("id", "Terminal id (set in the terminal).", "ID"),
        option("name", "Terminal name; departments: the department's (new) name.", "NAME"),
        option("link", "Link mode: 0 USB serial, 1 network (TCP), 2 RS485, 3 USB drive, 4 dials in (to port NETPort).", "MODE"),
        option("address",
               "Link 1: the terminal's IP address, reached on TCP port NETPort (default 5010) or on the port after it "
               "(192.168.1.20:5011). Link 2: the serial port number, 1 and up (COM1 = 1).",
               "ADDR"),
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
