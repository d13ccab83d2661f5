#include "app/cli/cli.h"

#include "app/cli/cli_console.h"
#include "app/cli/cli_context.h"
#include "common/version.h"
#include "link/network_address.h"
#include "platform/serial_port.h"
#include "text/apply_language.h"
#include "text/language_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velora::cli {

namespace {

QString commandHelp()
{
    int width = 0;
    for (const CommandEntry &entry : commandTable())
        width = std::max(width, int(qstrlen(entry.words)));
    QString text = QStringLiteral("Commands:\n");
    for (const CommandEntry &entry : commandTable()) {
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(entry.words), -width).arg(QString::fromUtf8(entry.summary));
        const QString usage = QStringLiteral("velora-cli %1 %2").arg(QString::fromLatin1(entry.words), QString::fromUtf8(entry.usage));
        text += QString(width + 4, QLatin1Char(' ')) + usage.trimmed() + QLatin1Char('\n');
    }
    return text;
}

QString description()
{
    return QStringLiteral(
               "Velora Station on the command line: the terminals, records and server of a station, without a window.\n"
               "\n"
               "The station folder (settings ZADeriz.dat, database, logs) is %1 unless --app-dir names another;\n"
               "the desktop program velora-station uses the same one.\n"
               "Network terminals (--link 1) are reached on TCP port NETPort (ZADeriz.dat, [SYSCONTROL], default 5010),\n"
               "or on the port written after the address (--address 192.168.1.20:5011); terminals that dial in\n"
               "(--link 4) connect to the station's server on NETPort.\n"
               "Exit codes: 0 every step succeeded, 1 a terminal or step failed, 2 a usage error.\n\n")
               .arg(AppDir::defaultPath()) +
           commandHelp();
}

// The first words of every command, for the help's list of arguments.
QString commandWords()
{
    QStringList words;
    for (const CommandEntry &entry : commandTable()) {
        const QString first = QString::fromLatin1(entry.words).section(QLatin1Char(' '), 0, 0);
        if (!words.contains(first))
            words << first;
    }
    return words.join(QStringLiteral(", "));
}

// A list of terminal numbers as --terminals takes it; the number that is not
// one, or an empty text when all are.
QString badTerminalNumber(const QString &list)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    const QStringList numbers = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.isEmpty())
        return list.isEmpty() ? QStringLiteral("\"\"") : list;
    for (const QString &n : numbers)
        if (!digits.match(n.trimmed()).hasMatch())
            return n;
    return {};
}

const CommandEntry *findCommand(const QStringList &words)
{
    // Three-word commands ("api token create"), then two-word ones ("records
    // download"), then one-word ones ("probe").
    const QString three = words.value(0) + QLatin1Char(' ') + words.value(1) + QLatin1Char(' ') + words.value(2);
    for (const CommandEntry &entry : commandTable())
        if (three == QLatin1String(entry.words))
            return &entry;
    const QString two = words.value(0) + QLatin1Char(' ') + words.value(1);
    for (const CommandEntry &entry : commandTable())
        if (two == QLatin1String(entry.words))
            return &entry;
    for (const CommandEntry &entry : commandTable())
        if (words.value(0) == QLatin1String(entry.words))
            return &entry;
    return nullptr;
}

} // namespace

QString Context::readLine(bool *ended) const
{
    const QByteArray bytes = input ? input->readLine() : QByteArray();
    // An empty line still brings its line end; nothing at all means the input ended.
    if (ended)
        *ended = bytes.isEmpty();
    QString line = QString::fromUtf8(bytes);
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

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
    // The window's "No terminal ticked!" means nothing here, and monitor would
    // wait for nothing until interrupted.
    if (station.list.rowCount() == 0) {
        err << "no terminal is registered in " << QDir::cleanPath(station.appDir.path())
            << "; add one with: velora-cli terminal add --number N --id ID --name NAME --link MODE [--address ADDR]"
            << Qt::endl;
        return false;
    }
    QStringList numbers;
    if (isSet("terminals"))
        for (const QString &n : value("terminals").split(QLatin1Char(','), Qt::SkipEmptyParts))
            numbers << n.trimmed();
    QStringList unknown;
    if (!station.tickOnly(numbers, &unknown)) {
        err << "not registered: " << unknown.join(QLatin1Char(',')) << " (velora-cli terminal list shows the terminals)"
            << Qt::endl;
        return false;
    }
    bool dialIn = false;
    for (int row : station.list.tickedRows())
        dialIn = dialIn || station.list.row(row).linkMode == QLatin1String("4");
    if (dialIn && startServer())
        station.waitForDialIns(value("dial-in-wait").toInt());
    return true;
}

int Context::chooseTerminal(const char *command, int *row) const
{
    if (!isSet("terminal")) {
        err << command << ": --terminal N is required" << Qt::endl;
        return ExitUsage;
    }
    const QString number = value("terminal").trimmed();
    if (!openDatabase())
        return ExitFailed;
    if (!station.tickOnly({number})) {
        err << "terminal " << number << " is not registered; see: velora-cli terminal list" << Qt::endl;
        return ExitFailed;
    }
    *row = station.rowOfNumber(number);
    if (station.list.row(*row).linkMode == QLatin1String("4") && startServer())
        station.waitForDialIns(value("dial-in-wait").toInt());
    return ExitOk;
}

bool Context::startServer() const
{
    if (station.startServer())
        return true;
    err << "cannot listen on port " << station.settings.NETPort << " (" << station.serverError()
        << "), so terminals that dial in (link mode 4) cannot reach the station. Another program holds the port "
           "(a running velora-station or velora-cli serve, or a simulated terminal started with --tcp "
        << station.settings.NETPort << "): stop it, or set NETPort under [SYSCONTROL] in "
        << station.appDir.settingsFile() << Qt::endl;
    return false;
}

QString unreachableHint(const Context &c, const TerminalRow &row)
{
    const QString settingsFile = c.station.appDir.settingsFile();
    const int port = c.station.settings.NETPort;
    switch (row.linkMode.toInt()) {
    case 0:
        return QStringLiteral("no serial port answered as a USB terminal: check the cable, that the terminal is on, "
                              "and that this user may open the serial ports (group dialout)");
    case 1: {
        const NetworkEndpointAddress to = SplitNetworkAddress(row.address, static_cast<quint16>(port));
        return QStringLiteral("nothing answered at %1 port %2: check that the terminal is on, its address "
                              "(velora-cli terminal list) and its port (NETPort in %3, or ADDRESS:PORT); "
                              "velora-cli probe --link 1 --address %4 --id %5 tries it")
            .arg(to.host)
            .arg(to.port)
            .arg(settingsFile, row.address, row.clientId);
    }
    case 2: {
        const int number = row.address.trimmed().toInt();
        const QString path = c.station.settings.serialPorts.pathFor(number, SerialPortProvider::system().systemPorts());
        if (path.isEmpty() || !QFileInfo::exists(path))
            return QStringLiteral("serial port %1 stands for %2 on this machine: map it to the adapter's device with a "
                                  "line COM%1=/dev/... under [SerialPorts] in %3 (see \"Serial ports\" in README.md)")
                .arg(number)
                .arg(path.isEmpty() ? QStringLiteral("no device") : path + QStringLiteral(", which does not exist"))
                .arg(settingsFile);
        return QStringLiteral("serial port %1 (%2) could not be opened: check that this user may open it (group "
                              "dialout) and that no other program holds it")
            .arg(number)
            .arg(path);
    }
    case 3:
        return QStringLiteral("no USB drive terminal answered among /dev/sr0, /dev/sr1, ...: check the cable, that the "
                              "terminal is on, and that this user may open those devices (group cdrom)");
    case 4:
        if (!c.station.server.isListening())
            return QStringLiteral("the station could not listen on port %1 for it to dial in (see above)").arg(port);
        return QStringLiteral("it has not dialed in within %1 s: check that it dials this station's address on "
                              "port %2 (NETPort in %3), or wait longer with --dial-in-wait SECONDS")
            .arg(c.value("dial-in-wait"))
            .arg(port)
            .arg(settingsFile);
    default:
        return QStringLiteral("its link mode %1 is none of 0-4: register it again (velora-cli terminal add)").arg(row.linkMode);
    }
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
    // Declared first, so the streams hand over the last of their text when everything else has gone.
    ShownConsoleDevice outDevice(console.out);
    ShownConsoleDevice errDevice(console.err);
    QTextStream out(&outDevice);
    QTextStream err(&errDevice);
    QCommandLineParser options;
    options.setApplicationDescription(description());
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("command"), commandWords());
    options.addPositionalArgument(QStringLiteral("action"), QStringLiteral("what to do (see Commands above)"));
    options.addOptions(commandOptions());
    if (!options.parse(arguments)) {
        err << options.errorText() << " Try velora-cli --help." << Qt::endl;
        return ExitUsage;
    }
    if (options.isSet(QStringLiteral("help"))) {
        out << options.helpText();
        return ExitOk;
    }
    if (options.isSet(QStringLiteral("version"))) {
        out << "velora-cli " << StationVersion << Qt::endl;
        return ExitOk;
    }
    // Without a command there is nothing to run; the help says what there is.
    if (options.positionalArguments().isEmpty()) {
        out << options.helpText();
        return ExitUsage;
    }
    const CommandEntry *entry = findCommand(options.positionalArguments());
    if (!entry) {
        QStringList near;
        for (const CommandEntry &e : commandTable())
            if (QString::fromLatin1(e.words).section(QLatin1Char(' '), 0, 0) == options.positionalArguments().first())
                near << QStringLiteral("velora-cli ") + QString::fromLatin1(e.words);
        if (!near.isEmpty()) {
            err << options.positionalArguments().first() << ": say what to do: " << near.join(QStringLiteral(", "))
                << Qt::endl;
            return ExitUsage;
        }
        err << "unknown command: " << options.positionalArguments().join(QLatin1Char(' ')) << "; the commands are "
            << commandWords() << " (velora-cli --help lists them)" << Qt::endl;
        return ExitUsage;
    }
    bool waitOk = false;
    if (options.value(QStringLiteral("dial-in-wait")).toInt(&waitOk) < 0 || !waitOk) {
        err << "--dial-in-wait: a number of seconds, e.g. --dial-in-wait 10" << Qt::endl;
        return ExitUsage;
    }
    if (options.isSet(QStringLiteral("terminals"))) {
        const QString bad = badTerminalNumber(options.value(QStringLiteral("terminals")));
        if (!bad.isNull()) {
            err << "--terminals: " << bad
                << " is not a terminal number; give numbers separated by commas, e.g. --terminals 1,3 "
                   "(velora-cli terminal list shows them)"
                << Qt::endl;
            return ExitUsage;
        }
    }
    if (options.isSet(QStringLiteral("terminal")) && !badTerminalNumber(options.value(QStringLiteral("terminal"))).isNull()) {
        err << "--terminal: " << options.value(QStringLiteral("terminal"))
            << " is not a terminal number, e.g. --terminal 1 (velora-cli terminal list shows them)" << Qt::endl;
        return ExitUsage;
    }

    const AppDir appDir = AppDir::fromArguments(arguments);
    QString error;
    if (!appDir.prepare(&error)) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    CliSurface surface(out, err, console.err, console.progressToTerminal, console.clock);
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

    QFile standardInput;
    QIODevice *input = console.in;
    if (!input && standardInput.open(stdin, QIODevice::ReadOnly))
        input = &standardInput;
    Context c{options, out, err, console.out, surface, station, console.clock, input};
    c.tellNotices();
    const int result = entry->run(c);
    // A terminal the message pane named as not reachable ("连接不到机器") gets
    // what to check; probe says it itself, and monitor and serve only log.
    if (entry->run != probe && entry->run != monitor && entry->run != serve) {
        for (const QString &caption : surface.unreachedCaptions) {
            for (int row = 0; row < station.list.rowCount(); ++row) {
                if (station.list.row(row).caption() != caption)
                    continue;
                err << "terminal " << station.list.row(row).clientNumber << ": "
                    << unreachableHint(c, station.list.row(row)) << Qt::endl;
                break;
            }
        }
    }
    // Models read in this run that make another device family than the setting.
    if (entry->run != serve) {
        const QString mismatch = station.familyMismatchOnce();
        if (!mismatch.isEmpty())
            err << mismatch << Qt::endl;
    }
    return result;
}

} // namespace velora::cli
