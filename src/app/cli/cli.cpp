#include "app/cli/cli.h"

#include "app/cli/cli_context.h"
#include "text/apply_language.h"
#include "text/language_list.h"

#include <QCoreApplication>

#include <unistd.h>

namespace velora::cli {

namespace {

const char *const kCommands =
    "Commands:\n"
    "  terminal list\n"
    "  terminal add --number N --id ID --name NAME --link MODE [--address ADDR] [--group G] [--status-mode S]\n"
    "  terminal remove --number N --yes\n"
    "  records download [--all] [--terminals N,N,...]\n"
    "  records clear --terminals N,... --yes\n"
    "  records query --from yyyy-MM-dd --to yyyy-MM-dd\n"
    "  sync-time [--terminals N,...]\n"
    "  init --terminals N,... --yes\n"
    "  open-door --terminal N\n"
    "  clear-admins --terminal N --yes\n"
    "  monitor [--terminals N,...]            (real-time records until interrupted)\n"
    "  serve                                  (server for dialing terminals and scheduled downloads)\n"
    "  probe --link MODE [--address ADDR] --id ID      (model, parameters and counts of one terminal)\n";

} // namespace

bool Context::openDatabase() const
{
    QString error;
    const bool opened = station.openDatabase(&error);
    tellNotices();
    if (opened)
        return true;
    err << "cannot open the database: " << error << Qt::endl;
    return false;
}

void Context::tellNotices() const
{
    for (const QString &notice : station.notices)
        err << notice << Qt::endl;
    station.notices.clear();
}

bool Context::chooseTerminals() const
{
    QStringList numbers;
    if (isSet("terminals"))
        for (const QString &n : value("terminals").split(QLatin1Char(','), Qt::SkipEmptyParts))
            numbers << n.trimmed();
    QStringList unknown;
    if (!station.tickOnly(numbers, &unknown)) {
        err << "not registered: " << unknown.join(QLatin1Char(',')) << Qt::endl;
        return false;
    }
    bool dialIn = false;
    for (int row : station.list.tickedRows())
        dialIn = dialIn || station.list.row(row).linkMode == QLatin1String("4");
    if (dialIn) {
        if (!station.startServer())
            err << "cannot listen on port " << station.settings.NETPort << Qt::endl;
        else
            station.waitForDialIns(value("dial-in-wait").toInt());
    }
    return true;
}

int Context::stepsResult() const
{
    for (int row : station.list.tickedRows())
        if (station.list.row(row).connected != QLatin1String("1"))
            return ExitFailed;
    return ExitOk;
}

int run(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(arguments, Console{out, err, ::isatty(STDERR_FILENO) == 1});
}

int run(const QStringList &arguments, const Console &console)
{
    QTextStream &out = console.out;
    QTextStream &err = console.err;
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Velora Station on the command line.\n\n") + QString::fromLatin1(kCommands));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("command"), QStringLiteral("terminal, records or probe"));
    options.addPositionalArgument(QStringLiteral("action"), QStringLiteral("what to do"));
    options.addOptions({
        {QStringLiteral("app-dir"), QStringLiteral("Station folder; default: the program's folder."), QStringLiteral("DIR")},
        {QStringLiteral("yes"), QStringLiteral("Confirm a command that deletes.")},
        {QStringLiteral("terminals"), QStringLiteral("Terminal numbers, comma-separated; default: every terminal."), QStringLiteral("N,N,...")},
        {QStringLiteral("dial-in-wait"), QStringLiteral("Seconds to wait for terminals that dial in (default 10)."), QStringLiteral("SECONDS"), QStringLiteral("10")},
        {QStringLiteral("all"), QStringLiteral("records download: all records, not only the new ones.")},
        {QStringLiteral("from"), QStringLiteral("records query: first day."), QStringLiteral("yyyy-MM-dd")},
        {QStringLiteral("to"), QStringLiteral("records query: last day."), QStringLiteral("yyyy-MM-dd")},
        {QStringLiteral("number"), QStringLiteral("Terminal number."), QStringLiteral("N")},
        {QStringLiteral("terminal"), QStringLiteral("The one terminal of a terminal command."), QStringLiteral("N")},
        {QStringLiteral("id"), QStringLiteral("Terminal id (set in the terminal)."), QStringLiteral("ID")},
        {QStringLiteral("name"), QStringLiteral("Terminal name."), QStringLiteral("NAME")},
        {QStringLiteral("link"), QStringLiteral("Link mode: 0 USB serial, 1 TCP, 2 RS485, 3 USB drive, 4 dials in."), QStringLiteral("MODE")},
        {QStringLiteral("address"), QStringLiteral("IP address (link 1) or port number 1-8 (link 2)."), QStringLiteral("ADDR")},
        {QStringLiteral("group"), QStringLiteral("Device group 0-4 (default 0)."), QStringLiteral("G"), QStringLiteral("0")},
        {QStringLiteral("status-mode"), QStringLiteral("0 own status, 1 all clock-in, 2 all clock-out (default 0)."), QStringLiteral("S"), QStringLiteral("0")},
    });
    if (!options.parse(arguments)) {
        err << options.errorText() << Qt::endl;
        return ExitUsage;
    }
    if (options.isSet(QStringLiteral("help"))) {
        out << options.helpText();
        return ExitOk;
    }
    bool waitOk = false;
    if (options.value(QStringLiteral("dial-in-wait")).toInt(&waitOk) < 0 || !waitOk) {
        err << "--dial-in-wait: a number of seconds" << Qt::endl;
        return ExitUsage;
    }

    const AppDir appDir = AppDir::fromArguments(arguments, QCoreApplication::applicationDirPath());
    QString error;
    if (!appDir.prepare(&error)) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    CliSurface surface(out, err, console.progressToTerminal, console.clock);
    Station station(appDir, surface);
    station.commLog.setFailureHandler([&err](const QString &file) {
        err << "the communication log cannot be written: " << file << Qt::endl;
    });
    station.loadSettings();
    // The same texts as the window: the stored language when its file is there.
    if (LanguageIndex(LanguageList(appDir.path()), station.settings.Language) >= 0)
        ApplyLanguage(appDir.path(), station.settings.Language);
    else
        ApplyBuiltInLanguage(appDir.path());

    Context c{options, out, err, surface, station, console.clock};
    c.tellNotices();
    const QStringList words = options.positionalArguments();
    const QString command = words.value(0) + QLatin1Char(' ') + words.value(1);
    if (command == QLatin1String("terminal list"))
        return terminalList(c);
    if (command == QLatin1String("terminal add"))
        return terminalAdd(c);
    if (command == QLatin1String("terminal remove"))
        return terminalRemove(c);
    if (command == QLatin1String("records download"))
        return recordsDownload(c);
    if (command == QLatin1String("records clear"))
        return recordsClear(c);
    if (command == QLatin1String("records query"))
        return recordsQuery(c);
    const QString single = words.value(0);
    if (single == QLatin1String("probe"))
        return probe(c);
    if (single == QLatin1String("sync-time"))
        return syncTime(c);
    if (single == QLatin1String("init"))
        return initTerminals(c);
    if (single == QLatin1String("open-door"))
        return openDoor(c);
    if (single == QLatin1String("clear-admins"))
        return clearAdmins(c);
    if (single == QLatin1String("monitor"))
        return monitor(c);
    if (single == QLatin1String("serve"))
        return serve(c);
    err << "unknown command; try --help" << Qt::endl;
    return ExitUsage;
}

} // namespace velora::cli
