/*
 * Describes every command of velora-cli in one table. Each row pairs the words that name a command
 * with its usage line, its handler function, a one-line description and the options it accepts.
 * Small builders in an anonymous namespace make the OptionDeclaration values, so a row states only
 * an option's name, kind, bounds and whether it must be given. bashCompletion walks the same table
 * three times to write a bash completion script, and the completion handler prints that script.
 * commandOptions separately lists each option name once as a QCommandLineOption, so one parser can
 * accept the union of all options, while the table says which of them a given command takes and
 * what each means there.
 */
#include "app/cli/cli_config.h"
#include "app/cli/cli_context.h"
#include "app/cli/cli_settings.h"

#include <QMap>

namespace velora::cli {

// Terminal identity, network settings, photos, logs and messages (cli_identity.cpp).
int terminalInfo(const Context &c);
// These handlers have the same signature as completion further down: they take the parsed Context
// and return an int that serves as the exit code, as ExitOk does there. They are declared here so
// the rows of commandTable can name them as handlers.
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
// personsAdd and personsEdit get the same personFields list in the table. They differ in how
// --terminals is described: persons edit keeps the option in its list, but its help says the
// option is not taken.
int personsEdit(const Context &c);
int personsShow(const Context &c);
int personsRemove(const Context &c);
int personsImport(const Context &c);
int personsScan(const Context &c);
// The daily attendance summary (cli_report.cpp).
int reportDaily(const Context &c);
// Changing a registered terminal (cli_terminal.cpp).
int terminalEdit(const Context &c);
// Finding persons, copying permissions, moving persons (cli_personnel.cpp).
int personsFind(const Context &c);
// In the table, --from and --to of persons copy-permissions are declared as text person numbers,
// while records query declares the same names as dates and persons sync declares them as
// terminals. Each row gives an option its meaning for that one command.
int personsCopyPermissions(const Context &c);
int personsMove(const Context &c);

namespace {

// The options of the command table, built by what they take.
OptionDeclaration flag(const char *name, const char *help)
{
    // A Flag takes no value, so its value name is empty. bashCompletion leaves flags out of
    // valueOptions, which means option names are still proposed right after a flag.
    return OptionDeclaration{name, ValueKind::Flag, "", help};
}
OptionDeclaration text(const char *name, const char *valueName, const char *help)
{
    // No min, max or choices are set here. The declaration carries only the name, the value name
    // shown in the help and the help text.
    return OptionDeclaration{name, ValueKind::Text, valueName, help};
}
OptionDeclaration number(const char *name, qint64 min, qint64 max, const char *valueName, const char *help)
{
    // The bounds carry the allowed range as the help text states it. For example, jobs gets min 1
    // and max 64 for "1-64", and door-group gets 2 and 16.
    OptionDeclaration o{name, ValueKind::Int, valueName, help};
    o.min = min;
    o.max = max;
    return o;
}
OptionDeclaration digits(const char *name, int most, const char *help)
{
    // The value name is always N. The max field holds the largest number of digits, not a numeric
    // bound: card gets 10 and password 6.
    OptionDeclaration o{name, ValueKind::Digits, "N", help};
    o.max = most;
    // Every digits option accepts an empty value, which the help texts of card and password
    // describe as "empty: none".
    o.emptyAllowed = true;
    return o;
}
OptionDeclaration date(const char *name, const char *help, bool emptyAllowed = false)
{
    // The value name is the Qt date format yyyy-MM-dd. No call in this file passes emptyAllowed,
    // so every date option built here keeps it false, including the shared from and to of
    // commandTable.
    OptionDeclaration o{name, ValueKind::Date, "yyyy-MM-dd", help};
    o.emptyAllowed = emptyAllowed;
    return o;
}
OptionDeclaration choice(const char *name, const char *choices, const char *help)
{
    // The choices string goes both into the value name, so the help shows e.g. "user|admin", and
    // into choices. bashCompletion later splits choices at each '|' into completion words, so
    // "txt|csv|xls|xlsx" becomes "txt csv xls xlsx".
    OptionDeclaration o{name, ValueKind::Choice, choices, help};
    o.choices = choices;
    return o;
}
OptionDeclaration required(OptionDeclaration o)
{
    // The declaration is taken by value and returned changed, so builders nest as in
    // required(date(...)) without touching any shared instance.
    o.need = Need::Required;
    return o;
}
// Required, and the command says so in its own words.
OptionDeclaration needed(OptionDeclaration o)
{
    // This is Need::SaidByCommand, used by most rows for --terminal, --terminals, --yes and
    // --output. required() is used for the shared from/to and for persons copy-permissions,
    // persons move, messages add's --text and the status-switch options.
    o.need = Need::SaidByCommand;
    return o;
}

OptionDeclaration terminal(const char *help = "the terminal's number (velora-cli terminal list shows them)")
{
    // ValueKind::Terminal takes a single terminal number. persons find, persons enroll and
    // status-list get pass their own help because there the terminal filters, defaults or adds a
    // second list.
    return OptionDeclaration{"terminal", ValueKind::Terminal, "N", help};
}
OptionDeclaration terminals(const char *help = "terminal numbers, comma-separated; default: every registered terminal")
{
    // ValueKind::Terminals takes a comma-separated list. Rows whose command erases data (records
    // clear, init) wrap it in needed() with their own help, so the default "every registered
    // terminal" does not apply to them.
    return OptionDeclaration{"terminals", ValueKind::Terminals, "N,N,...", help};
}
OptionDeclaration jobs(const char *help = "terminals worked on at the same time, 1-64 (default 8)")
{
    // The bounds 1 and 64 are fixed here. The default of 8 named in the help is set only as the
    // default value "8" in commandOptions, not in this declaration.
    return number("jobs", 1, 64, "N", help);
}
OptionDeclaration dialInWait()
{
    // Every row that talks to terminals gets this same declaration: 0 to 86400 seconds, one day.
    // Its default 10 is likewise set only in commandOptions.
    return number("dial-in-wait", 0, 86400, "SECONDS", "seconds to wait for terminals that dial in (default 10)");
}
OptionDeclaration yes(const char *help)
{
    // This is only a flag. Rows that delete wrap it in needed() with help saying what is
    // confirmed, while records export and report daily leave it optional, where it allows
    // replacing an existing output file.
    return flag("yes", help);
}
// Every listing row calls json() without arguments, so this default help text is shared by all of
// them.
OptionDeclaration json(const char *help = "JSON instead of lines (see \"JSON output\" in README.md)")
{
    return flag("json", help);
}
OptionDeclaration personsList(const char *help = "person numbers, comma-separated")
{
    // This builder shares its name with the persons list handler, but the parameters differ.
    // needed(personsList()) calls this builder, while the bare personsList in the "persons list"
    // row resolves to the handler through the row's handler type. The option itself is named
    // persons.
    return OptionDeclaration{"persons", ValueKind::Text, "ID,ID,...", help};
}
OptionDeclaration person(const char *help = "the person number")
{
    // Person numbers are declared as text, not as numbers, under the value name ID. Rows override
    // the help where the person has a narrower role, such as the new person's number in persons
    // add.
    return OptionDeclaration{"person", ValueKind::Text, "ID", help};
}

// The fields of a person, as persons add and persons edit take them.
QList<OptionDeclaration> personFields()
{
    // These fields are appended after the own --person and --terminals of persons add and persons
    // edit. None of them is wrapped in needed() or required(), so each may be left out. card and
    // password come from digits() and accept an empty value. address here is the person's address,
    // which commandOptions merges into one --address help with the terminal meaning.
    return {
        text("name", "NAME", "the person's name, up to 50 characters"),
        digits("card", 10, "card number, up to 10 digits (empty: none)"),
        digits("password", 6, "the password on terminals, up to 6 digits (empty: none)"),
        text("dept", "NAME", "the department (departments list shows them)"),
        number("group", 0, 16, "G", "the person's group 0-16 (default 1)"),
        choice("user-type", "user|admin", "an ordinary user or an administrator of the terminals"),
        text("verify", "V", "verification: alone, card+finger, password+finger or card+password (also 0-3, or 独立, "
                            "卡+指纹, 密码+指纹, 卡+密码); families 5, 6, 10, 11: the mask 0-255 (6: the terminal's default)"),
        choice("sex", "male|female|男|女", "male or female (男 or 女 are taken too); stored as the window shows it, 男 or 女"),
        text("id-card", "TEXT", "identity card number"),
        text("nation", "TEXT", "nationality"),
        // Dates the command checks (empty clears them); a bad one is a wrong command line, exit code 2.
        text("birthday", "yyyy-MM-dd", "date of birth (empty: none)"),
        text("employ-date", "yyyy-MM-dd", "date of employment (empty: none)"),
        text("duty", "TEXT", "duty"),
        text("polity", "TEXT", "political status"),
        text("education", "TEXT", "education"),
        text("specialty", "TEXT", "specialty"),
        text("telephone", "TEXT", "telephone"),
        text("mobile", "TEXT", "mobile phone"),
        text("native-place", "TEXT", "native place"),
        text("address", "TEXT", "the person's address"),
        text("photo", "FILE", "a picture file, scaled to 100 pixels wide (empty: no photo)"),
    };
}

// The fields of a registered terminal, as terminal add takes them.
QList<OptionDeclaration> terminalFields(Need need, Need numberNeed = Need::SaidByCommand)
{
    // Copies a declaration with the Need passed to terminalFields. It is applied only to id, name
    // and link, so address, group and status-mode keep the Need the plain builders leave. For
    // terminal add (SaidByCommand) this makes id, name and link needed, matching its usage line;
    // for terminal edit (Optional) they may be left out.
    auto o = [need](OptionDeclaration s) {
        s.need = need;
        return s;
    };
    // The number field takes numberNeed instead of need, so terminal edit can make every other
    // field optional and still demand the number. Both rows that use terminalFields pass
    // SaidByCommand for it: terminal add through the default argument and terminal edit
    // explicitly.
    OptionDeclaration terminalNumber = text("number", "N", "the station's number for the terminal, up to 8 digits (first column of terminal list)");
    terminalNumber.need = numberNeed;
    return {
        terminalNumber,
        o(text("id", "ID", "the terminal ID, up to 8 digits: the number set on the terminal itself, which it answers to")),
        o(text("name", "NAME", "the terminal's name, up to 50 characters")),
        o(number("link", 0, 4, "MODE", "link mode: 0 USB serial, 1 network (TCP), 2 RS485, 3 USB drive, 4 dials in (to port NETPort)")),
        text("address", "ADDR",
             "link 1: the terminal's IP address, reached on TCP port NETPort (default 5010) or on the port after it "
             "(192.168.1.20:5011); link 2: the serial port number, 1 and up (COM1 = 1)"),
        number("group", 0, 4, "G", "device group 0-4 (default 0)"),
        number("status-mode", 0, 2, "S", "0 own status, 1 all clock-in, 2 all clock-out (default 0)"),
    };
}

} // namespace

// Every command of velora-cli: the words that name it, its usage line for the
// help, what runs it, what it does, and the options it takes (each with its one
// meaning for this command). A new command adds one row here (and a new
// option's name to commandOptions below).
const QList<CommandEntry> &commandTable()
{
    // from, to and output are built once and reused in several rows (records query, records
    // export, report daily), so their bounds and help stay identical there. As function-local
    // statics they and the table are initialised on the first call, thread-safely since C++11, and
    // later calls only return the reference.
    static const OptionDeclaration from = required(date("from", "the first day"));
    static const OptionDeclaration to = required(date("to", "the last day"));
    // The option is named output in the table. The -o spelling in the usage lines comes from the
    // two-name option in commandOptions, and bashCompletion completes file names after either
    // spelling.
    static const OptionDeclaration output = needed(text("output", "FILE", "the file to write; - for standard output (-o FILE)"));
    // Each row is {words, usage, handler, description, options}. Rows written without an options
    // list (usb, settings set, schedule, api, password set, completion) get an empty one; their
    // usage lines show positional arguments instead. persons add and persons edit spell out
    // QList<OptionDeclaration>{...} because a bare braced list has no operator+ to append
    // personFields(). The order of the rows is the order in which bashCompletion offers first
    // words and actions.
    static const QList<CommandEntry> table = {
        {"terminal list", "[--json]", terminalList, "the registered terminals", {json()}},
        {"terminal add", "--number N --id ID --name NAME --link MODE [--address ADDR] [--group G] [--status-mode S]",
         terminalAdd, "registers a terminal", terminalFields(Need::SaidByCommand)},
        {"terminal edit", "--number N [--id ID] [--name NAME] [--link MODE] [--address ADDR] [--group G] [--status-mode S]",
         terminalEdit, "changes a registered terminal (the fields not given stay; its number stays)",
         terminalFields(Need::Optional, Need::SaidByCommand)},
        {"terminal remove", "--number N --yes", terminalRemove, "removes a terminal and its permissions (records stay)",
         {needed(text("number", "N", "the terminal's number (first column of terminal list)")),
          needed(yes("confirms that the terminal and its permissions are removed"))}},
        {"terminal info", "--terminal N [--json]", terminalInfo, "counts, firmware version and serial number of a terminal",
         {needed(terminal()), json(), dialInWait()}},
        {"terminal set-number", "--terminal N --value 1-99999999", terminalSetNumber,
         "sets a terminal's terminal ID (the number set on the terminal)",
         {needed(terminal()), needed(text("value", "NUMBER", "the new terminal ID, 1 to 8 digits")), dialInWait()}},
        {"terminal set-network",
         "--terminal N [--ip A] [--gateway A] [--mask A] [--mac M] [--server-ip A] [--work-mode server|client]",
         terminalSetNetwork, "writes a terminal's network settings",
         {needed(terminal()), text("ip", "A.B.C.D", "the terminal's IP address"),
          text("gateway", "A.B.C.D", "the default gateway"), text("mask", "A.B.C.D", "the subnet mask"),
          text("mac", "MAC", "the MAC address (any separator)"),
          text("server-ip", "A.B.C.D", "the station's address for a terminal that dials in"),
          choice("work-mode", "server|client", "the terminal waits for the station (server) or dials it (client)"),
          dialInWait()}},
        {"records download", "[--all] [--terminals N,N,...] [--jobs N]", recordsDownload,
         "downloads new (or all) records; --jobs reads network terminals side by side",
         {flag("all", "all records, not only the new ones"), terminals(),
          jobs("network terminals read at the same time, 1-64 (default 8)"), dialInWait()}},
        {"records clear", "--terminals N,... --yes [--jobs N]", recordsClear, "clears the records on terminals",
         {needed(terminals("the terminals whose records are cleared, comma-separated")),
          needed(yes("confirms that the records are deleted")), jobs(), dialInWait()}},
        {"records query", "--from yyyy-MM-dd --to yyyy-MM-dd [--json]", recordsQuery, "prints the stored records of these days",
         {from, to, json()}},
        {"records export",
         "--from yyyy-MM-dd --to yyyy-MM-dd --format txt|csv|xls|xlsx [--fields LIST] [--date-format F] [--id-width N] "
         "[--separator S] [--separator-count N] [--encoding utf-8|gb18030|big5] [--raw-text] -o FILE|- [--yes]",
         recordsExport, "writes the stored records of these days to a file",
         {from, to,
          needed(choice("format", "txt|csv|xls|xlsx", "txt, csv, xls (Excel 97-2003, needs LibreOffice) or xlsx")),
          text("fields", "LIST", "userid,name,time,terminal,terminal-name,status,status-name,department,duty "
                                 "(default userid,time,terminal,status)"),
          text("date-format", "F", "yyyy, yy, mm/m (month; minutes after an hour), dd/d, hh/h, nn/n, ss/s "
                                   "(default yyyy-mm-dd hh:mm:ss)"),
          text("id-width", "N", "person numbers to N digits, 0-99 (default 6; 0 as stored)"),
          text("separator", "S", "txt: , ; _ / - Tab Space (default Tab)"),
          text("separator-count", "N", "txt: how many separators between fields, 1-9 (default 1)"),
          choice("encoding", "utf-8|gb18030|big5",
                 "txt and csv: utf-8 (csv with a byte-order mark), gb18030 (simplified-Chinese systems) or big5 "
                 "(traditional); default Encoding under [Export] in ZADeriz.dat, else utf-8. A character the "
                 "encoding lacks fails the export (exit 1) and writes nothing. xls and xlsx are always Unicode"),
          flag("raw-text", "names as stored, without the apostrophe before a text that begins with = + - @ (which "
                           "spreadsheets would take for a formula), and on standard output with their control characters"),
          output, yes("replaces a file that is there")}},
        {"report daily", "--from yyyy-MM-dd --to yyyy-MM-dd [--dept NAME] --format csv|xlsx|pdf|txt -o FILE|- [--yes]",
         reportDaily, "per person and day: first clock-in, last clock-out, time between, punches and marks",
         {from, to, text("dept", "NAME", "that department and those below it"),
          needed(choice("format", "csv|xlsx|pdf|txt", "csv, xlsx, pdf or txt")),
          text("separator", "S", "txt: , ; _ / - Tab Space (default Tab)"), output, yes("replaces a file that is there")}},
        {"sync-time", "[--terminals N,...] [--jobs N]", syncTime, "sets the terminals' clocks to the station's",
         {terminals(), jobs(), dialInWait()}},
        {"init", "--terminals N,... --yes [--jobs N]", initTerminals, "initialises terminals (erases their data)",
         {needed(terminals("the terminals to initialise, comma-separated")), needed(yes("confirms that their data is erased")),
          jobs(), dialInWait()}},
        {"open-door", "--terminal N", openDoor, "opens a terminal's door", {needed(terminal()), dialInWait()}},
        {"clear-admins", "--terminal N --yes", clearAdmins, "removes a terminal's administrators",
         {needed(terminal()), needed(yes("confirms that the administrators are removed")), dialInWait()}},
        {"monitor", "[--terminals N,...]", monitor, "prints records as they arrive, until interrupted", {terminals(), dialInWait()}},
        {"serve", "[--jobs N] [--http [ADDRESS:]PORT]", serve,
         "server for terminals that dial in, and the scheduled downloads; --http also answers the HTTP API",
         {number("jobs", 1, 64, "N", "network terminals read at the same time by a scheduled download, 1-64 (default 8)"),
          text("http", "[ADDRESS:]PORT", "also answer the HTTP API there (loopback unless an address is given)")}},
        {"probe", "--link MODE [--address ADDR] --id ID", probe,
         "model, firmware version, serial number and counts of one terminal, registered or not",
         {needed(number("link", 0, 4, "MODE", "link mode: 0 USB serial, 1 network (TCP), 2 RS485, 3 USB drive, 4 dials in")),
          text("address", "ADDR", "link 1: the IP address (ADDRESS:PORT for another port than NETPort); link 2: the serial port number"),
          needed(text("id", "ID", "the terminal ID, the number set in the terminal's menu"))}},
        {"persons list", "[--dept NAME] [--json]", personsList, "the persons of a department and all below it",
         {text("dept", "NAME", "the department; default: every person"), json()}},
        {"persons find", "[--number ID] [--name NAME] [--terminal N] [--json]", personsFind,
         "the persons with this number, this name, or permitted on this terminal (the window's 人员查询; all given must hold)",
         {text("number", "ID", "the person number"), text("name", "NAME", "the person's name, exactly"),
          terminal("the terminal they are permitted on"), json()}},
        {"persons add", "--person ID [--name N] [--card N] [--password N] [--dept NAME] [--group 0-16] [--user-type user|admin] "
                        "[--verify V] [--terminals N,...] [more fields, see the README]",
         personsAdd, "adds a person to the station's database",
         QList<OptionDeclaration>{needed(person("the new person's number")),
                           terminals("the terminals the person is permitted on, comma-separated")} +
             personFields()},
        {"persons edit", "--person ID [the fields of persons add]", personsEdit, "changes a person's fields in the station's database",
         QList<OptionDeclaration>{needed(person()),
                           terminals("not taken: the terminals of a person change with persons grant and persons revoke")} +
             personFields()},
        {"persons show", "--person ID [--json]", personsShow, "every field of a person in the station's database",
         {needed(person()), json()}},
        {"persons remove", "--persons ID,... --yes", personsRemove,
         "removes persons with their records, permissions and fingerprints from the station's database",
         {needed(personsList()), needed(yes("confirms that the persons and their records are removed"))}},
        {"persons import", "--file F.csv [--terminals N,...]", personsImport,
         "adds the persons of a CSV file (number,name,card,password,department)",
         {needed(text("file", "F.csv", "the CSV file (header number,name,card,password,department)")),
          terminals("the terminals the persons are permitted on")}},
        {"persons scan", "--person ID --finger 1-10", personsScan,
         "enrolls a person's finger on the station's desktop fingerprint scanner",
         {needed(person()), needed(number("finger", 1, 10, "N", "the finger slot 1-10"))}},
        {"persons grant", "--persons ID,... --terminals N,... [--replace]", personsGrant,
         "permits persons on terminals (the station's permissions)",
         {needed(personsList()), needed(terminals("the terminals they are permitted on")),
          flag("replace", "the persons are permitted on these terminals only, their other permissions withdrawn "
                          "(the window's 设置权限)")}},
        {"persons revoke", "--persons ID,... --terminals N,...", personsRevoke, "withdraws persons' permissions on terminals",
         {needed(personsList()), needed(terminals("the terminals they are no longer permitted on"))}},
        {"persons copy-permissions", "--from ID --to ID,...", personsCopyPermissions,
         "gives persons the terminals of another person, in place of their own (the window's 复制权限)",
         {required(text("from", "ID", "the person whose terminals are copied")),
          required(text("to", "ID,ID,...", "the persons who get them, comma-separated"))}},
        {"persons move", "--persons ID,... --dept NAME", personsMove, "moves persons to a department",
         {required(personsList()), required(text("dept", "NAME", "the department they move to"))}},
        {"persons backup", "[--terminals N,...]", personsBackup, "reads persons and fingerprints from terminals into the station",
         {terminals(), dialInWait()}},
        {"persons restore", "[--terminals N,...]", personsRestore, "writes the persons the station assigns to each terminal",
         {terminals(), dialInWait()}},
        {"persons upload", "--persons ID,... [--terminals N,...]", personsUpload, "writes persons and their fingerprints to terminals",
         {needed(personsList()), terminals(), dialInWait()}},
        {"persons download-fp", "--persons ID,... [--terminals N,...]", personsDownloadFingerprints,
         "reads persons' fingerprints from terminals", {needed(personsList()), terminals(), dialInWait()}},
        {"persons delete", "--persons ID,... [--terminals N,...] --yes", personsDelete, "deletes persons from terminals",
         {needed(personsList()), terminals(), needed(yes("confirms that the persons are deleted from the terminals")),
          dialInWait()}},
        {"persons enroll", "[--terminal N]", personsEnroll,
         "starts enrolling person 1's finger on a terminal (default: the first of the list)",
         {terminal("the terminal (default: the first of the list)"), dialInWait()}},
        {"persons sync", "--from N --to N,...", personsSync, "copies every person and fingerprint of one terminal onto others",
         {needed(OptionDeclaration{"from", ValueKind::Terminal, "N", "the terminal to copy from"}),
          needed(OptionDeclaration{"to", ValueKind::Terminals, "N,N,...", "the terminals to copy to, comma-separated"}),
          dialInWait()}},
        {"departments list", "[--json]", departmentsList, "the departments", {json()}},
        {"departments add", "--name NAME [--parent NAME]", departmentsAdd, "adds a department",
         {needed(text("name", "NAME", "the new department's name")),
          text("parent", "NAME", "the department above (default: the top one)")}},
        {"departments rename", "--dept NAME --name NEW", departmentsRename, "renames a department",
         {needed(text("dept", "NAME", "the department")), needed(text("name", "NEW", "its new name"))}},
        {"departments delete", "--dept NAME --yes", departmentsDelete, "deletes a department",
         {needed(text("dept", "NAME", "the department")), needed(yes("confirms that the department is deleted"))}},
        {"params get", "--terminal N [--json]", paramsGet, "reads a terminal's parameters as KEY=VALUE lines that params set takes",
         {needed(terminal()), json(), dialInWait()}},
        {"params set", "KEY=VALUE ... [--terminals N,...] [--like N | --from-stored]", paramsSet,
         "changes the keys given on terminals; the others stay as each terminal holds them (read first), "
         "or as terminal N holds them (--like), or as last written from this station (--from-stored)",
         {terminals(), OptionDeclaration{"like", ValueKind::Terminal, "N", "the parameters not given as this terminal holds them"},
          flag("from-stored", "the parameters not given as last written from this station"), dialInWait()}},
        {"bells get", "[--json]", bellsGet, "the bell schedule as last sent (HH:MM/WEEKDAYS)", {json()}},
        {"bells set", "HH:MM/WEEKDAYS ... [--terminals N,...]", bellsSet, "writes the bell schedule to terminals",
         {terminals(), dialInWait()}},
        {"door-zones get", "[--json]", doorZonesGet, "the door time zones and groups as last sent", {json()}},
        {"door-zones set", "--zone N HH:MM-HH:MM x7 | --door-group G Z [Z Z Z]  [--terminals N,...]", doorZonesSet,
         "writes a door time zone or group to terminals",
         {number("zone", 1, 32, "N", "the door time zone 1-32"), number("door-group", 2, 16, "G", "the door group 2-16"),
          terminals(), dialInWait()}},
        {"status-list get", "[--terminal N] [--json]", statusListGet,
         "the attendance status list; with --terminal also the list that terminal keeps",
         {terminal("read the list this terminal keeps and show it beside the station's"), json(), dialInWait()}},
        {"status-list set", "[ID=NAME ...] [--terminals N,...]", statusListSet, "writes the status list to terminals",
         {terminals(), dialInWait()}},
        {"status-switch get", "--terminal N --setting 1-16 [--json]", statusSwitchGet,
         "reads a terminal's automatic status switch setting: the week's times and the status",
         {needed(terminal()), required(number("setting", 1, 16, "N", "the switch setting 1-16")), json(), dialInWait()}},
        {"status-switch set", "--setting 1-16 --status ID --week HH:MM-HH:MM,... (7, Monday first) [--terminals N,...]",
         statusSwitchSet, "writes an automatic status switch setting to terminals",
         {required(number("setting", 1, 16, "N", "the switch setting 1-16")),
          required(number("status", 0, 15, "ID", "the status id 0-15 it switches to (status-list get shows them)")),
          required(text("week", "HH:MM-HH:MM,...", "seven start-end times, Monday first, separated by commas")),
          terminals(), dialInWait()}},
        {"photos list", "--terminal N [--json]", photosList, "the attendance photos a terminal holds",
         {needed(terminal()), json(), dialInWait()}},
        {"photos fetch", "--terminal N [--person P] [--time \"yyyy-MM-dd HH:mm:ss\"]", photosFetch,
         "copies attendance photos into AttPic/",
         {needed(terminal()), person("only this person's photos"), text("time", "yyyy-MM-dd HH:mm:ss", "only the photo of this time"),
          dialInWait()}},
        {"photos delete", "--terminal N (--all | --person P [--time T]) --yes", photosDelete, "deletes attendance photos on a terminal",
         {needed(terminal()), flag("all", "every photo"), person("this person's photos"),
          text("time", "yyyy-MM-dd HH:mm:ss", "only the photo of this time"),
          needed(yes("confirms that the photos are deleted")), dialInWait()}},
        {"logs download", "--terminal N", logsDownload, "stores a terminal's new operation logs", {needed(terminal()), dialInWait()}},
        {"logs list", "--terminal N [--from T] [--to T] [--json]", logsList,
         "prints stored operation logs (bounds excluded; default: today)",
         {needed(terminal()), text("from", "T", "the time after which: yyyy-MM-dd or \"yyyy-MM-dd HH:mm:ss\""),
          text("to", "T", "the time before which: yyyy-MM-dd or \"yyyy-MM-dd HH:mm:ss\""), json(), dialInWait()}},
        {"messages list", "--terminal N", messagesList, "the short messages a terminal holds", {needed(terminal()), dialInWait()}},
        {"messages add", "--terminal N --text TEXT [--person P] [--from yyyy-MM-dd] [--to yyyy-MM-dd]", messagesAdd,
         "adds a short message on a terminal",
         {needed(terminal()), required(text("text", "TEXT", "the message text")),
          person("the person the message is for (default: everyone)"), date("from", "the first day it shows (default today)"),
          date("to", "the last day it shows (default today)"), dialInWait()}},
        {"messages delete", "--terminal N (--message K,... | --all) --yes", messagesDelete, "deletes short messages on a terminal",
         {needed(terminal()), text("message", "K,...", "message numbers 0-49, comma-separated"), flag("all", "every message"),
          needed(yes("confirms that the messages are deleted")), dialInWait()}},
        {"usb list", "", usbList, "mount points of removable drives"},
        {"usb import-records", "DIR", usbImportRecords, "imports the record files of a flash disk"},
        {"usb import-persons", "DIR", usbImportPersons, "imports the person and fingerprint files of a flash disk"},
        {"usb backup", "DIR", usbBackup, "writes every person of the database to a flash disk"},
        {"settings show", "[--json]", settingsShow, "the base parameters (time-outs, port, switches)", {json()}},
        {"settings set", "KEY=VALUE ...", settingsSet,
         "sets base parameters: COM_RespTimeout=1-10 NET_RespTimeout=1-20 NETPort=N AutoDisconnect=0|1 EnableTTS=0|1 "
         "AutoDelRec=0|1"},
        {"database show", "", databaseShow, "the database the station uses"},
        {"database test", "[--password-stdin]", databaseTest, "tries the station's database",
         {flag("password-stdin", "read the database password from the first line of standard input")}},
        {"database set",
         "--driver sqlite --database FILE | --driver postgresql --database NAME [--host H] [--port P] [--user U] "
         "[--password-stdin]",
         databaseSet,
         "tries a database and, when it works, makes it the station's (a password goes to ~/.pgpass, mode 0600)",
         {needed(choice("driver", "sqlite|postgresql", "the database engine")),
          needed(text("database", "DB", "the SQLite file, or the PostgreSQL database's name")),
          text("host", "HOST", "the PostgreSQL server (default: the local one)"),
          number("port", 1, 65535, "PORT", "the PostgreSQL server's port (default 5432)"),
          text("user", "USER", "the PostgreSQL user (default: the login name)"),
          flag("password-stdin", "read the database password from the first line of standard input; it is kept in "
                                 "~/.pgpass (PGPASSFILE), readable by the user only")}},
        {"schedule show", "", scheduleShow, "the times of day of the scheduled download"},
        {"schedule set", "HH:MM ... | off", scheduleSet,
         "sets up to 5 download times (velora-cli serve downloads then), or switches them off"},
        {"api token create", "--name NAME --scope read|write", apiTokenCreate,
         "makes a bearer token of the HTTP API and prints it (once: the station keeps only its hash)",
         {needed(text("name", "NAME", "what the token is for, up to 50 characters, e.g. payroll")),
          needed(text("scope", "read|write", "read (GET only) or write (also changes)"))}},
        {"api token list", "", apiTokenList, "the tokens of the HTTP API: number, name, scope, made, live or revoked"},
        {"api token revoke", "NUMBER", apiTokenRevoke, "refuses a token of the HTTP API from now on"},
        {"api webhook add", "URL", apiWebhookAdd,
         "posts the records stored from now on to URL (velora-cli serve delivers); prints the hook's signing secret once"},
        {"api webhook list", "", apiWebhookList, "the webhooks: number, URL, added, records waiting"},
        {"api webhook remove", "NUMBER", apiWebhookRemove, "removes a webhook and what it had still to deliver"},
        {"password set", "< OLD NEW NEW (one per line)", passwordSet,
         "changes the administrator password of the window's login (an empty NEW switches the login off)"},
        {"completion", "bash", completion,
         "prints the bash completion script (source it, or put it in /etc/bash_completion.d/velora-cli)"},
    };
    // The reference stays valid for the whole run because the table is a static local.
    // bashCompletion iterates it three times without copying it.
    return table;
}

namespace {

QString quoted(const QString &text)
{
    // Wraps text in double quotes so that a bash case pattern such as "terminal add" or "records
    // export|--format" is read as one literal word, spaces and '|' included. Embedded quotes are
    // not escaped; the table's words and option names contain none.
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString bashCompletion()
{
    // Holds each distinct first word, in table order. Together with --help, --version and
    // --app-dir, these are the words offered at word position 1.
    QStringList firsts;
    // Holds the first words that begin at least one multi-word command. Each gets a case branch
    // that completes the next word and then sets key to "command action".
    QStringList twoWord;
    // Maps a first word to the rest of each of its commands' words. For "terminal add" that is
    // "add"; for "api token create" it is "token create", the whole remainder, because section('
    // ', 1) runs to the end.
    QMap<QString, QStringList> actions;
    // Lists the options that take a value; right after one of them no option names are proposed.
    // --app-dir is a global option that appears in no row, so it is seeded here.
    QStringList valueOptions{QStringLiteral("--app-dir")};
    for (const CommandEntry &entry : commandTable()) {
        const QString words = QString::fromLatin1(entry.words);
        // section(' ', 0, 0) yields the text before the first space. For a one-word command such
        // as init or serve, that is the whole string.
        const QString first = words.section(QLatin1Char(' '), 0, 0);
        if (!firsts.contains(first))
            firsts << first;
        // One-word commands never enter twoWord or actions. In the script they fall to the default
        // branch, where key is the command word alone.
        if (words.contains(QLatin1Char(' '))) {
            if (!twoWord.contains(first))
                twoWord << first;
            actions[first] << words.section(QLatin1Char(' '), 1);
        }
        for (const OptionDeclaration &o : entry.options) {
            const QString name = QStringLiteral("--") + QLatin1String(o.name);
            // Every kind except Flag counts as taking a value, Choice included. The contains()
            // check keeps each name once, although --terminal or --dial-in-wait appear in many
            // rows.
            if (o.kind != ValueKind::Flag && !valueOptions.contains(name))
                valueOptions << name;
        }
    }
    // COMP_WORDS[1] and [2] are the command and the action as typed. At position 1 the script
    // completes from the first words joined by spaces, which fill %1.
    QString s = QStringLiteral(
        "# bash completion for velora-cli, made from its command table: velora-cli completion bash\n"
        "_velora_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=${COMP_WORDS[1]} action=${COMP_WORDS[2]} key options\n"
        "    COMPREPLY=()\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W \"%1 --help --version --app-dir\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"$command\" in\n")
                    .arg(firsts.join(QLatin1Char(' ')));
    // The two-argument arg() fills %1 and %2 in one pass, so a word holding a '%' would not be
    // replaced again. For first word "persons" the branch offers list, find, add and the others at
    // position 2, then sets key to e.g. "persons add".
    for (const QString &first : twoWord)
        s += QStringLiteral("    %1)\n"
                            "        if [[ $COMP_CWORD -eq 2 ]]; then\n"
                            "            COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                            "            return\n"
                            "        fi\n"
                            "        key=\"$command $action\" ;;\n")
                 .arg(first, actions.value(first).join(QLatin1Char(' ')));
    // This default branch ends the command case, so every command outside twoWord (completion,
    // init, monitor and the others) is looked up under its single word.
    s += QStringLiteral("    *) key=$command ;;\n    esac\n");
    // The values of an option with choices, and files where a file is asked for.
    s += QStringLiteral("    case \"$key|$prev\" in\n");
    // The patterns have the form "key|--name". For example "records export|--format" offers txt
    // csv xls xlsx only after --format of records export, while report daily gets its own branch
    // with csv xlsx pdf txt. Choices are read with fromUtf8, so the 男 and 女 of --sex come through
    // unchanged.
    for (const CommandEntry &entry : commandTable())
        for (const OptionDeclaration &o : entry.options)
            if (o.kind == ValueKind::Choice)
                s += QStringLiteral("    %1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")); return ;;\n")
                         .arg(quoted(QString::fromLatin1(entry.words) + QStringLiteral("|--") + QLatin1String(o.name)),
                              QString::fromUtf8(o.choices).replace(QLatin1Char('|'), QLatin1Char(' ')));
    // File names are completed after --app-dir, -o, --output, --file or --photo in any command.
    // bash case takes the first matching pattern, so these come after the choice branches. The
    // next case then returns with an empty reply after any other option that takes a value; %1 is
    // valueOptions joined by '|' into one alternation pattern.
    s += QStringLiteral("    *\"|--app-dir\"|*\"|-o\"|*\"|--output\"|*\"|--file\"|*\"|--photo\") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
                        "    esac\n"
                        "    case \"$prev\" in\n"
                        "    %1) return ;;\n"
                        "    esac\n"
                        "    case \"$key\" in\n")
             .arg(valueOptions.join(QLatin1Char('|')));
    // Builds one branch per row that sets options to all of its option names, flags included. Rows
    // without options get an empty list, so only --app-dir and --help are proposed for them.
    for (const CommandEntry &entry : commandTable()) {
        QStringList names;
        for (const OptionDeclaration &o : entry.options)
            names << QStringLiteral("--") + QLatin1String(o.name);
        // The row words are quoted so that a two-word key such as "records export" matches the
        // branch built from the same string.
        s += QStringLiteral("    %1) options=\"%2\" ;;\n").arg(quoted(QString::fromLatin1(entry.words)), names.join(QLatin1Char(' ')));
    }
    // The three usb commands that take DIR get directory names. The following += still appends the
    // option names, so for those commands the reply mixes directories and options; for every other
    // key it holds only the matching options.
    s += QStringLiteral("    esac\n"
                        "    case \"$key\" in\n"
                        "    \"usb import-records\"|\"usb import-persons\"|\"usb backup\") COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
                        "    esac\n"
                        "    COMPREPLY+=($(compgen -W \"$options --app-dir --help\" -- \"$cur\"))\n"
                        "}\n"
                        "complete -F _velora_cli velora-cli\n");
    // The script is rebuilt from commandTable on each call, so a new row or option shows up in
    // completion without editing the script.
    return s;
}

// Prints the completion script. Only bash is produced, and any other or missing shell name is
// answered with a usage message.
int completion(const Context &c)
{
    const QStringList words = c.options.positionalArguments();
    // The shell name is expected after the command word. value(1) yields an empty string when it
    // is absent, so "velora-cli completion" alone reaches the usage message instead of an
    // out-of-range access.
    if (words.value(1) != QLatin1String("bash"))
        return c.usage(QStringLiteral("completion: say which shell: velora-cli completion bash"));
    c.fileOut << bashCompletion();
    // The flush writes the whole script out before the handler returns ExitOk.
    c.fileOut.flush();
    return ExitOk;
}

// Every option name that any row of commandTable uses must appear here once, with help covering
// all of its meanings, since the list is per name and not per command. Through QCommandLineParser,
// value() returns the defaults given here when an option is absent: dial-in-wait 10, jobs 8, group
// 0, status-mode 0.
QList<QCommandLineOption> commandOptions()
{
    // In QCommandLineOption a non-empty value name makes the option take a value, so leaving
    // valueName null makes a flag such as yes, all or json. A null defaultValue leaves the option
    // without a default.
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
        option("jobs", "records download, records clear, sync-time, init, serve: terminals worked on at the same time "
                       "(default 8).", "N", "8"),
        option("from", "records query/export, report daily, messages add: first day (yyyy-MM-dd); logs list: the time after which "
                       "(yyyy-MM-dd HH:mm:ss); persons sync: the terminal to copy from (N).", "FROM"),
        option("to", "records query/export, report daily, messages add: last day (yyyy-MM-dd); logs list: the time before which; "
                     "persons sync: the terminals to copy to (N,N,...); persons copy-permissions: the persons to copy to (ID,...).", "TO"),
        option("number", "terminal add/edit/remove: the station's number for a terminal (first column of terminal list); "
                         "persons find: the person number.", "N"),
        option("terminal", "The terminal no. of the one terminal of a terminal command; persons find: the terminal the "
                           "persons are permitted on.", "N"),
        option("id", "Terminal ID: the number set on the terminal itself, which it answers to.", "ID"),
        option("name", "Terminal name; departments: the department's (new) name; persons add/edit/find: the person's name.", "NAME"),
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
        option("encoding", "records export, txt and csv: utf-8, gb18030 or big5 (xls and xlsx are always Unicode).", "ENCODING"),
        option("raw-text", "records export: names as stored, without the apostrophe before a text that begins with "
                           "= + - @ (which spreadsheets would take for a formula), and on standard output with their "
                           "control characters."),
        [] {
            // --output is built here directly because it has two names, o and output, which the
            // option helper cannot take. The value name FILE makes it take a value under either
            // name.
            QCommandLineOption o({QStringLiteral("o"), QStringLiteral("output")},
                                 QStringLiteral("records export, report daily: the file to write; - for standard output."));
            o.setValueName(QStringLiteral("FILE"));
            return o;
        }(),
        option("dept", "Department name (report daily: that department and those below it; persons move: the department "
                       "they move to).", "NAME"),
        option("parent", "departments add: the department above (default: the top one).", "NAME"),
        option("persons", "Person numbers, comma-separated.", "ID,ID,..."),
        option("json", "Commands that list or show: JSON instead of lines (see \"JSON output\" in README.md)."),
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
        option("sex", "persons add/edit: male or female (男 or 女).", "S"),
        option("user-type", "persons add/edit: user or admin.", "TYPE"),
        option("verify", "persons add/edit: verification alone, card+finger, password+finger or card+password "
                         "(or 0-3); families 5, 6, 10, 11: the mask 0-255 (6: the terminal's default).", "V"),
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
        option("replace", "persons grant: these terminals only, the persons' other permissions withdrawn."),
        option("setting", "status-switch get/set: the switch setting 1-16.", "N"),
        option("status", "status-switch set: the status id 0-15 it switches to.", "ID"),
        option("week", "status-switch set: seven start-end times HH:MM-HH:MM, Monday first, separated by commas.",
               "HH:MM-HH:MM,..."),
    };
}

} // namespace velora::cli
