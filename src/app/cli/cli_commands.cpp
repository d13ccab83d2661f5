#include "app/cli/cli_config.h"
#include "app/cli/cli_context.h"
#include "app/cli/cli_settings.h"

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
// Persons in the station's database (cli_person_editor.cpp).
int personsAdd(const Context &c);
int personsEdit(const Context &c);
int personsShow(const Context &c);
int personsRemove(const Context &c);
int personsImport(const Context &c);
int personsScan(const Context &c);
// The daily attendance summary (cli_report.cpp).
int reportDaily(const Context &c);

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
        {"terminal info", "--terminal N", terminalInfo, "counts, firmware version and serial number of a terminal"},
        {"terminal set-number", "--terminal N --value 1-99999999", terminalSetNumber, "sets a terminal's terminal ID (the number set on the terminal)"},
        {"terminal set-network",
         "--terminal N [--ip A] [--gateway A] [--mask A] [--mac M] [--server-ip A] [--work-mode server|client]",
         terminalSetNetwork, "writes a terminal's network settings"},
        {"records download", "[--all] [--terminals N,N,...] [--jobs N]", recordsDownload,
         "downloads new (or all) records; --jobs reads network terminals side by side"},
        {"records clear", "--terminals N,... --yes", recordsClear, "clears the records on terminals"},
        {"records query", "--from yyyy-MM-dd --to yyyy-MM-dd", recordsQuery, "prints the stored records of these days"},
        {"records export",
         "--from yyyy-MM-dd --to yyyy-MM-dd --format txt|csv|xls|xlsx [--fields LIST] [--date-format F] [--id-width N] "
         "[--separator S] [--separator-count N] [--raw-text] -o FILE|- [--yes]",
         recordsExport, "writes the stored records of these days to a file"},
        {"report daily", "--from yyyy-MM-dd --to yyyy-MM-dd [--dept NAME] --format csv|xlsx|pdf|txt -o FILE|- [--yes]",
         reportDaily, "per person and day: first clock-in, last clock-out, time between, punches and marks"},
        {"sync-time", "[--terminals N,...]", syncTime, "sets the terminals' clocks to the station's"},
        {"init", "--terminals N,... --yes", initTerminals, "initialises terminals (erases their data)"},
        {"open-door", "--terminal N", openDoor, "opens a terminal's door"},
        {"clear-admins", "--terminal N --yes", clearAdmins, "removes a terminal's administrators"},
        {"monitor", "[--terminals N,...]", monitor, "prints records as they arrive, until interrupted"},
        {"serve", "[--jobs N] [--http [ADDRESS:]PORT]", serve,
         "server for terminals that dial in, and the scheduled downloads; --http also answers the HTTP API"},
        {"probe", "--link MODE [--address ADDR] --id ID", probe,
         "model, firmware version, serial number and counts of one terminal, registered or not"},
        {"persons list", "[--dept NAME]", personsList, "the persons of a department and all below it"},
        {"persons add", "--person ID [--name N] [--card N] [--password N] [--dept NAME] [--group 0-16] [--user-type user|admin] "
                        "[--verify V] [--terminals N,...] [more fields, see the README]",
         personsAdd, "adds a person to the station's database"},
        {"persons edit", "--person ID [the fields of persons add]", personsEdit, "changes a person's fields in the station's database"},
        {"persons show", "--person ID", personsShow, "every field of a person in the station's database"},
        {"persons remove", "--persons ID,... --yes", personsRemove,
         "removes persons with their records, permissions and fingerprints from the station's database"},
        {"persons import", "--file F.csv [--terminals N,...]", personsImport,
         "adds the persons of a CSV file (number,name,card,password,department)"},
        {"persons scan", "--person ID --finger 1-10", personsScan,
         "enrolls a person's finger on the station's desktop fingerprint scanner"},
        {"persons grant", "--persons ID,... --terminals N,...", personsGrant, "permits persons on terminals (the station's permissions)"},
        {"persons revoke", "--persons ID,... --terminals N,...", personsRevoke, "withdraws persons' permissions on terminals"},
        {"persons backup", "[--terminals N,...]", personsBackup, "reads persons and fingerprints from terminals into the station"},
        {"persons restore", "[--terminals N,...]", personsRestore, "writes the persons the station assigns to each terminal"},
        {"persons upload", "--persons ID,... [--terminals N,...]", personsUpload, "writes persons and their fingerprints to terminals"},
        {"persons download-fp", "--persons ID,... [--terminals N,...]", personsDownloadFingerprints,
         "reads persons' fingerprints from terminals"},
        {"persons delete", "--persons ID,... [--terminals N,...] --yes", personsDelete, "deletes persons from terminals"},
        {"persons enroll", "[--terminal N]", personsEnroll,
         "starts enrolling person 1's finger on a terminal (default: the first of the list)"},
        {"persons sync", "--from N --to N,...", personsSync, "copies every person and fingerprint of one terminal onto others"},
        {"departments list", "", departmentsList, "the departments"},
        {"departments add", "--name NAME [--parent NAME]", departmentsAdd, "adds a department"},
        {"departments rename", "--dept NAME --name NEW", departmentsRename, "renames a department"},
        {"departments delete", "--dept NAME --yes", departmentsDelete, "deletes a department"},
        {"params get", "--terminal N [--json]", paramsGet, "reads a terminal's parameters as KEY=VALUE lines that params set takes"},
        {"params set", "KEY=VALUE ... [--terminals N,...] [--like N | --from-stored]", paramsSet,
         "changes the keys given on terminals; the others stay as each terminal holds them (read first), "
         "or as terminal N holds them (--like), or as last written from this station (--from-stored)"},
        {"bells get", "[--json]", bellsGet, "the bell schedule as last sent (HH:MM/WEEKDAYS)"},
        {"bells set", "HH:MM/WEEKDAYS ... [--terminals N,...]", bellsSet, "writes the bell schedule to terminals"},
        {"door-zones get", "[--json]", doorZonesGet, "the door time zones and groups as last sent"},
        {"door-zones set", "--zone N HH:MM-HH:MM x7 | --door-group G Z [Z Z Z]  [--terminals N,...]", doorZonesSet,
         "writes a door time zone or group to terminals"},
        {"status-list get", "[--json]", statusListGet, "the attendance status list"},
        {"status-list set", "[ID=NAME ...] [--terminals N,...]", statusListSet, "writes the status list to terminals"},
        {"photos list", "--terminal N", photosList, "the attendance photos a terminal holds"},
        {"photos fetch", "--terminal N [--person P] [--time \"yyyy-MM-dd HH:mm:ss\"]", photosFetch,
         "copies attendance photos into AttPic/"},
        {"photos delete", "--terminal N (--all | --person P [--time T]) --yes", photosDelete, "deletes attendance photos on a terminal"},
        {"logs download", "--terminal N", logsDownload, "stores a terminal's new operation logs"},
        {"logs list", "--terminal N [--from T] [--to T]", logsList, "prints stored operation logs (bounds excluded; default: today)"},
        {"messages list", "--terminal N", messagesList, "the short messages a terminal holds"},
        {"messages add", "--terminal N --text TEXT [--person P] [--from yyyy-MM-dd] [--to yyyy-MM-dd]", messagesAdd,
         "adds a short message on a terminal"},
        {"messages delete", "--terminal N (--message K,... | --all) --yes", messagesDelete, "deletes short messages on a terminal"},
        {"usb list", "", usbList, "mount points of removable drives"},
        {"usb import-records", "DIR", usbImportRecords, "imports the record files of a flash disk"},
        {"usb import-persons", "DIR", usbImportPersons, "imports the person and fingerprint files of a flash disk"},
        {"usb backup", "DIR", usbBackup, "writes every person of the database to a flash disk"},
        {"settings show", "", settingsShow, "the base parameters (time-outs, port, switches)"},
        {"settings set", "KEY=VALUE ...", settingsSet,
         "sets base parameters: COM_RespTimeout=1-10 NET_RespTimeout=1-20 NETPort=N AutoDisconnect=0|1 EnableTTS=0|1 "
         "AutoDelRec=0|1"},
        {"database show", "", databaseShow, "the database the station uses"},
        {"database test", "[--password-stdin]", databaseTest, "tries the station's database"},
        {"database set",
         "--driver sqlite --database FILE | --driver postgresql --database NAME [--host H] [--port P] [--user U] "
         "[--password-stdin]",
         databaseSet,
         "tries a database and, when it works, makes it the station's (a password goes to ~/.pgpass, mode 0600)"},
        {"schedule show", "", scheduleShow, "the times of day of the scheduled download"},
        {"schedule set", "HH:MM ... | off", scheduleSet,
         "sets up to 5 download times (velora-cli serve downloads then), or switches them off"},
        {"api token create", "--name NAME --scope read|write", apiTokenCreate,
         "makes a bearer token of the HTTP API and prints it (once: the station keeps only its hash)"},
        {"api token list", "", apiTokenList, "the tokens of the HTTP API: number, name, scope, made, live or revoked"},
        {"api token revoke", "NUMBER", apiTokenRevoke, "refuses a token of the HTTP API from now on"},
        {"api webhook add", "URL", apiWebhookAdd,
         "posts the records stored from now on to URL (velora-cli serve delivers); prints the hook's signing secret once"},
        {"api webhook list", "", apiWebhookList, "the webhooks: number, URL, added, records waiting"},
        {"api webhook remove", "NUMBER", apiWebhookRemove, "removes a webhook and what it had still to deliver"},
        {"password set", "< OLD NEW NEW (one per line)", passwordSet,
         "changes the administrator password of the window's login (an empty NEW switches the login off)"},
    };
    return table;
}

QList<QCommandLineOption> commandOptions()
{
    auto option = [](const char *name, const char *help, const char *valueName = nullptr, const char *defaultValue = nullptr) {
        QCommandLineOption o(QString::fromUtf8(name), QString::fromUtf8(help));
        if (valueName)
            o.setValueName(QString::fromUtf8(valueName));
        if (defaultValue)
            o.setDefaultValue(QString::fromUtf8(defaultValue));
        return o;
    };
    return {
        option("app-dir", "Station folder; default: ~/.local/share/velora-station (the desktop program's too).", "DIR"),
        option("yes", "Confirm a command that deletes."),
        option("terminals", "Terminal nos., comma-separated; default: every terminal.", "N,N,..."),
        option("dial-in-wait", "Seconds to wait for terminals that dial in (default 10).", "SECONDS", "10"),
        option("all", "records download: all records, not only the new ones."),
        option("jobs", "records download, serve: network terminals read at the same time (default 1).", "N", "1"),
        option("from", "records query/export, report daily, messages add: first day (yyyy-MM-dd); logs list: the time after which "
                       "(yyyy-MM-dd HH:mm:ss); persons sync: the terminal to copy from (N).", "FROM"),
        option("to", "records query/export, report daily, messages add: last day (yyyy-MM-dd); logs list: the time before which; "
                     "persons sync: the terminals to copy to (N,N,...).", "TO"),
        option("number", "Terminal no.: the station's number for a terminal (first column of terminal list).", "N"),
        option("terminal", "The terminal no. of the one terminal of a terminal command.", "N"),
        option("id", "Terminal ID: the number set on the terminal itself, which it answers to.", "ID"),
        option("name", "Terminal name; departments: the department's (new) name; persons add/edit: the person's name.", "NAME"),
        option("link", "Link mode: 0 USB serial, 1 network (TCP), 2 RS485, 3 USB drive, 4 dials in (to port NETPort).", "MODE"),
        option("address",
               "Link 1: the terminal's IP address, reached on TCP port NETPort (default 5010) or on the port after it "
               "(192.168.1.20:5011). Link 2: the serial port number, 1 and up (COM1 = 1). persons add/edit: the person's address.",
               "ADDR"),
        option("group", "Device group 0-4 (default 0); persons add/edit: the person's group 0-16 (default 1).", "G", "0"),
        option("status-mode", "0 own status, 1 all clock-in, 2 all clock-out (default 0).", "S", "0"),
        option("format", "records export: txt, csv, xls (Excel 97-2003, needs LibreOffice) or xlsx; "
                           "report daily: csv, xlsx, pdf or txt.", "FORMAT"),
        option("fields", "records export: userid,name,time,terminal,terminal-name,status,status-name,department,duty "
                         "(default userid,time,terminal,status).", "LIST"),
        option("date-format", "records export: yyyy, yy, mm/m (month; minutes after an hour), dd/d, hh/h, nn/n, ss/s "
                              "(default yyyy-mm-dd hh:mm:ss).", "F"),
        option("id-width", "records export: person numbers to N digits (default 6; 0 as stored).", "N"),
        option("separator", "records export and report daily, txt: , ; _ / - Tab Space (default Tab).", "S"),
        option("separator-count", "records export, txt: how many separators between fields (default 1).", "N"),
        option("raw-text", "records export: names as stored, without the apostrophe before a text that begins with "
                           "= + - @ (which spreadsheets would take for a formula), and on standard output with their "
                           "control characters."),
        [] {
            QCommandLineOption o({QStringLiteral("o"), QStringLiteral("output")},
                                 QStringLiteral("records export, report daily: the file to write; - for standard output."));
            o.setValueName(QStringLiteral("FILE"));
            return o;
        }(),
        option("dept", "Department name (report daily: that department and those below it).", "NAME"),
        option("parent", "departments add: the department above (default: the top one).", "NAME"),
        option("persons", "Person numbers, comma-separated.", "ID,ID,..."),
        option("json", "get commands: JSON instead of lines."),
        option("like", "params set: the parameters not given as this terminal holds them.", "N"),
        option("from-stored", "params set: the parameters not given as last written from this station."),
        option("zone", "door-zones set: the door time zone 1-32.", "N"),
        option("door-group", "door-zones set: the door group 2-16.", "G"),
        option("value", "terminal set-number: the new terminal ID.", "NUMBER"),
        option("ip", "terminal set-network: the terminal's IP address.", "A.B.C.D"),
        option("gateway", "terminal set-network: the default gateway.", "A.B.C.D"),
        option("mask", "terminal set-network: the subnet mask.", "A.B.C.D"),
        option("mac", "terminal set-network: the MAC address (any separator).", "MAC"),
        option("server-ip", "terminal set-network: the station's address for a terminal that dials in.", "A.B.C.D"),
        option("work-mode", "terminal set-network: server or client.", "MODE"),
        option("person", "photos, messages, persons add/edit/show: the person number.", "P"),
        option("time", "photos: the photo's time.", "yyyy-MM-dd HH:mm:ss"),
        option("text", "messages add: the message text.", "TEXT"),
        option("message", "messages delete: message numbers 0-49.", "K,..."),
        option("driver", "database set: sqlite or postgresql.", "DRIVER"),
        option("database", "database set: the SQLite file, or the PostgreSQL database's name.", "DB"),
        option("host", "database set: the PostgreSQL server (default: the local one).", "HOST"),
        option("port", "database set: the PostgreSQL server's port (default 5432).", "PORT"),
        option("user", "database set: the PostgreSQL user (default: the login name).", "USER"),
        option("password-stdin", "database set/test: read the database password from the first line of standard "
                                 "input; set keeps it in ~/.pgpass (PGPASSFILE), readable by the user only."),
        option("card", "persons add/edit: card number, up to 10 digits (empty: none).", "N"),
        option("password", "persons add/edit: the password on terminals, up to 6 digits (empty: none).", "N"),
        option("sex", "persons add/edit: 男 or 女 (any text).", "S"),
        option("user-type", "persons add/edit: user or admin.", "TYPE"),
        option("verify", "persons add/edit: verification, 0 独立 1 卡+指纹 2 密码+指纹 3 卡+密码; "
                         "families 5, 6, 10, 11: the mask 0-255 (6: the terminal's default).", "V"),
        option("id-card", "persons add/edit: identity card number.", "TEXT"),
        option("nation", "persons add/edit: nationality.", "TEXT"),
        option("birthday", "persons add/edit: date of birth yyyy-MM-dd (empty: none).", "DATE"),
        option("employ-date", "persons add/edit: date of employment yyyy-MM-dd (empty: none).", "DATE"),
        option("duty", "persons add/edit: duty.", "TEXT"),
        option("polity", "persons add/edit: political status.", "TEXT"),
        option("education", "persons add/edit: education.", "TEXT"),
        option("specialty", "persons add/edit: specialty.", "TEXT"),
        option("telephone", "persons add/edit: telephone.", "TEXT"),
        option("mobile", "persons add/edit: mobile phone.", "TEXT"),
        option("native-place", "persons add/edit: native place.", "TEXT"),
        option("photo", "persons add/edit: a picture file, scaled to 100 pixels wide (empty: no photo).", "FILE"),
        option("file", "persons import: the CSV file (header number,name,card,password,department).", "F.csv"),
        option("finger", "persons scan: the finger slot 1-10.", "N"),
        option("http", "serve: also answer the HTTP API on [ADDRESS:]PORT (loopback unless an address is given).",
               "[ADDRESS:]PORT"),
        option("scope", "api token create: read (GET only) or write (also changes).", "SCOPE"),
    };
}

} // namespace velora::cli
