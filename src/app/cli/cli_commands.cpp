#include "app/cli/cli_config.h"
#include "app/cli/cli_context.h"

namespace velora::cli {

// Terminal identity, network settings, photos, logs and messages (cli_identity.cpp).
int terminalInfo(const Context &c);
int terminalSetNumber(const Context &c);
int terminalSetNetwork(const Context &c);
int photosList(const Context &c);
int photosFetch(const Context &c);
int photosDelete(const Context &c);
int logsDownload(const Context &c);
int logsList(const Context &c);
int messagesList(const Context &c);
int messagesAdd(const Context &c);
int messagesDelete(const Context &c);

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
        {"records download", "[--all] [--terminals N,N,...] [--jobs N]", recordsDownload},
        {"records clear", "--terminals N,... --yes", recordsClear},
        {"records query", "--from yyyy-MM-dd --to yyyy-MM-dd", recordsQuery},
        {"records export",
         "--from yyyy-MM-dd --to yyyy-MM-dd --format txt|csv|xls|xlsx [--fields LIST] [--date-format F] [--id-width N] "
         "[--separator S] [--separator-count N] -o FILE|- [--yes]",
         recordsExport},
        {"sync-time", "[--terminals N,...]", syncTime},
        {"init", "--terminals N,... --yes", initTerminals},
        {"open-door", "--terminal N", openDoor},
        {"clear-admins", "--terminal N --yes", clearAdmins},
        {"monitor", "[--terminals N,...]            (real-time records until interrupted)", monitor},
        {"serve", "[--jobs N]                        (server for dialing terminals and scheduled downloads)", serve},
        {"usb list", "                              (mount points of removable drives)", usbList},
        {"usb import-records", "DIR", usbImportRecords},
        {"usb import-persons", "DIR", usbImportPersons},
        {"usb backup", "DIR                           (every person of the database to the disk)", usbBackup},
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
        {"terminal info", "--terminal N                (counts, firmware version, serial number)", terminalInfo},
        {"terminal set-number", "--terminal N --value 1-99999999", terminalSetNumber},
        {"terminal set-network",
         "--terminal N [--ip A] [--gateway A] [--mask A] [--mac M] [--server-ip A] [--work-mode server|client]",
         terminalSetNetwork},
        {"photos list", "--terminal N", photosList},
        {"photos fetch", "--terminal N [--person P] [--time \"yyyy-MM-dd HH:mm:ss\"]   (into AttPic/)", photosFetch},
        {"photos delete", "--terminal N (--all | --person P [--time T]) --yes", photosDelete},
        {"logs download", "--terminal N", logsDownload},
        {"logs list", "--terminal N [--from T] [--to T]   (bounds excluded; default: today)", logsList},
        {"messages list", "--terminal N", messagesList},
        {"messages add", "--terminal N --text TEXT [--person P] [--from yyyy-MM-dd] [--to yyyy-MM-dd]", messagesAdd},
        {"messages delete", "--terminal N (--message K,... | --all) --yes", messagesDelete},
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
        option("jobs", "records download, serve: network terminals read at the same time (default 1).", "N", "1"),
        option("from", "records query: first day.", "yyyy-MM-dd"),
        option("to", "records query: last day.", "yyyy-MM-dd"),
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
        option("format", "records export: txt, csv, xls (Excel 97-2003, needs LibreOffice) or xlsx.", "FORMAT"),
        option("fields", "records export: userid,name,time,terminal,terminal-name,status,status-name,department,duty "
                         "(default userid,time,terminal,status).", "LIST"),
        option("date-format", "records export: yyyy, yy, mm/m (month; minutes after an hour), dd/d, hh/h, nn/n, ss/s "
                              "(default yyyy-mm-dd hh:mm:ss).", "F"),
        option("id-width", "records export: person numbers to N digits (default 6; 0 as stored).", "N"),
        option("separator", "records export, txt: , ; _ / - Tab Space (default Tab).", "S"),
        option("separator-count", "records export, txt: how many separators between fields (default 1).", "N"),
        [] {
            QCommandLineOption o({QStringLiteral("o"), QStringLiteral("output")},
                                 QStringLiteral("records export: the file to write; - for standard output."));
            o.setValueName(QStringLiteral("FILE"));
            return o;
        }(),
        option("dept", "Department name.", "NAME"),
        option("parent", "departments add: the department above (default: the top one).", "NAME"),
        option("persons", "Person numbers, comma-separated.", "ID,ID,..."),
        option("json", "get commands: JSON instead of lines."),
        option("zone", "door-zones set: the door time zone 1-32.", "N"),
        option("door-group", "door-zones set: the door group 2-16.", "G"),
        option("value", "terminal set-number: the new machine number.", "NUMBER"),
        option("ip", "terminal set-network: the terminal's IP address.", "A.B.C.D"),
        option("gateway", "terminal set-network: the default gateway.", "A.B.C.D"),
        option("mask", "terminal set-network: the subnet mask.", "A.B.C.D"),
        option("mac", "terminal set-network: the MAC address (any separator).", "MAC"),
        option("server-ip", "terminal set-network: the station's address for a terminal that dials in.", "A.B.C.D"),
        option("work-mode", "terminal set-network: server or client.", "MODE"),
        option("person", "photos, messages: the person number.", "P"),
        option("time", "photos: the photo's time.", "yyyy-MM-dd HH:mm:ss"),
        option("text", "messages add: the message text.", "TEXT"),
        option("message", "messages delete: message numbers 0-49.", "K,..."),
    };
}

} // namespace velora::cli
