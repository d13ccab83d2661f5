/*
 * Runs velora-cli. It parses the arguments with QCommandLineParser, finds the command in
 * commandTable by its first one to three words, and checks every given option against that
 * command's declarations. It then prepares the station folder and Station and calls the command's
 * run function with a Context. Unknown commands and actions get a nearest-word suggestion, and
 * usage errors end with ExitUsage before any station work. The Context helpers give commands
 * shared steps (opening the database, ticking terminals, starting the dial-in server). After a
 * run, terminals the message pane reported as unreachable get a hint on what to check.
 */
#include "app/cli/cli.h"

#include "app/cli/cli_console.h"
#include "app/cli/cli_context.h"
#include "common/version.h"
#include "link/network_address.h"
#include "platform/serial_port.h"
#include "text/apply_language.h"
#include "text/language_list.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

#include <unistd.h>

namespace velora::cli {

namespace {

QString commandHelp()
{
    // The widest command words set the first column, and a negative width to arg pads on the right
    // so the summaries line up. The usage line is indented by that width plus the four spaces
    // around the column, and trimmed for commands with empty usage.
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
               "velora-cli COMMAND ACTION --help shows a command's options.\n\n")
               .arg(AppDir::defaultPath()) +
           exitCodeText() + QLatin1Char('\n') + commandHelp();
}

// The first words of every command, for the help's list of arguments; the
// completion script, which is no work of the station, is listed in the help only.
QString commandWords()
{
    QStringList words;
    for (const CommandEntry &entry : commandTable()) {
        // A first word such as terminal starts several entries, so each is listed once, in table
        // order.
        if (entry.run == completion)
            continue;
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
    // Each number is trimmed before the match, so "1, 3" passes with 1 to 8 digits each. The
    // result is null when every number is good, which callers test with isNull. A list of only
    // commas comes back whole. An empty list comes back as two quote characters, so the message
    // shows something. Example: "1,x,3" gives "x".
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    const QStringList numbers = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.isEmpty())
        return list.isEmpty() ? QStringLiteral("\"\"") : list;
    for (const QString &n : numbers)
        if (!digits.match(n.trimmed()).hasMatch())
            return n;
    return {};
}

// How many single-character edits make one word the other.
int editDistance(const QString &a, const QString &b)
{
    // Edit distance kept in a single row: row[j] is the distance from a's first i characters to
    // b's first j, and diagonal carries the previous row's row[j-1]. Example: "stat" to "start" is
    // 1.
    QList<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The word of words nearest to typed, when it is near enough to be meant; else empty.
QString nearestWord(const QString &typed, const QStringList &words)
{
    QString best;
    // A word must come strictly closer than max(2, length/3)+1, so typed words up to eight
    // characters allow two edits and "dowload" still finds "download". A typed prefix of three or
    // more characters counts as one edit. On a tie the earlier word stays.
    int bestDistance = std::max(2, int(typed.size()) / 3) + 1;
    for (const QString &word : words) {
        const int d = word.startsWith(typed) && typed.size() >= 3 ? 1 : editDistance(typed, word);
        if (d < bestDistance) {
            bestDistance = d;
            best = word;
        }
    }
    return best;
}

// The name an option goes by in the command table (-o is --output).
QString longName(const QString &name)
{
    return name == QLatin1String("o") ? QStringLiteral("output") : name;
}

// Every option on the command line is one the command takes, with a value it
// takes, and every option the parser asks for is there; otherwise the line
// that says which and what it takes.
QString checkOptions(const CommandEntry &entry, const QCommandLineParser &options)
{
    const QString words = QString::fromLatin1(entry.words);
    // Three checks in order, and the first failure is the message: an option neither common nor
    // declared by the command, then a value its kind refuses, then a required option left out.
    for (const QString &given : options.optionNames()) {
        const QString name = longName(given);
        if (isCommonOption(name) || entry.option(name))
            continue;
        QStringList taken;
        for (const OptionDeclaration &o : entry.options)
            taken << QStringLiteral("--") + QLatin1String(o.name);
        return taken.isEmpty()
                   ? QStringLiteral("%1: --%2 is not an option of %1, which takes none (velora-cli %1 --help)").arg(words, name)
                   : QStringLiteral("%1: --%2 is not an option of %1; it takes %3 (velora-cli %1 --help)")
                         .arg(words, name, taken.join(QStringLiteral(", ")));
    }
    for (const OptionDeclaration &o : entry.options) {
        const QString name = QLatin1String(o.name);
        // Flags carry no value, and options not given are left to the required check below.
        if (o.kind == ValueKind::Flag || !options.isSet(name))
            continue;
        const QString value = options.value(name);
        if (o.accepts(value))
            continue;
        if (o.kind == ValueKind::Terminals)
            return QStringLiteral("--%1: %2 is not a terminal number; give numbers separated by commas, e.g. --%1 1,3 "
                                  "(velora-cli terminal list shows them)")
                .arg(name, badTerminalNumber(value));
        if (o.kind == ValueKind::Terminal)
            return QStringLiteral("--%1: %2 is not a terminal number, e.g. --%1 1 (velora-cli terminal list shows them)")
                .arg(name, value);
        return QStringLiteral("%1: --%2 takes %3, not \"%4\"").arg(words, name, o.takes(), value);
    }
    for (const OptionDeclaration &o : entry.options)
        if (o.need == Need::Required && !options.isSet(QLatin1String(o.name)))
            return QStringLiteral("%1: --%2 is required: %3 (%4)").arg(words, QLatin1String(o.name), QString::fromUtf8(o.help), o.takes());
    return {};
}

const CommandEntry *findCommand(const QStringList &words)
{
    // Three-word commands ("api token create"), then two-word ones ("records
    // download"), then one-word ones ("probe").
    const QString three = words.value(0) + QLatin1Char(' ') + words.value(1) + QLatin1Char(' ') + words.value(2);
    // words.value gives empty strings past the end, so for a single word the three- and two-word
    // texts end in spaces and match no entry. Longer matches are tried first, so a longer command
    // is never taken for a shorter one that shares its first words.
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

// The phrase that help and error lines use for what an option's value must be.
QString OptionDeclaration::takes() const
{
    switch (kind) {
    case ValueKind::Flag:
        return QStringLiteral("no value");
    case ValueKind::Text:
        return QString::fromUtf8(valueName);
    case ValueKind::Int:
        return QStringLiteral("a number %1-%2").arg(min).arg(max);
    case ValueKind::Digits:
        return QStringLiteral("up to %1 digits%2").arg(max).arg(emptyAllowed ? QStringLiteral(" (empty: none)") : QString());
    case ValueKind::Date:
        return QStringLiteral("a date yyyy-MM-dd%1").arg(emptyAllowed ? QStringLiteral(" (empty: none)") : QString());
    case ValueKind::Choice: {
        // "a|b|c" reads "a, b or c"; a single choice is just itself.
        QStringList words = QString::fromUtf8(choices).split(QLatin1Char('|'));
        const QString last = words.takeLast();
        return words.isEmpty() ? last : words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    }
    case ValueKind::Terminal:
        return QStringLiteral("a terminal number");
    case ValueKind::Terminals:
        return QStringLiteral("terminal numbers separated by commas");
    }
    return {};
}

bool OptionDeclaration::accepts(const QString &value) const
{
    // Int, Choice and Terminal check the trimmed value. Digits and Date check it as given, so a
    // surrounding space makes them fail.
    const QString v = value.trimmed();
    switch (kind) {
    case ValueKind::Flag:
    case ValueKind::Text:
        return true;
    case ValueKind::Int: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok && n >= min && n <= max;
    }
    case ValueKind::Digits: {
        static const QRegularExpression re(QStringLiteral("^[0-9]*$"));
        return re.match(value).hasMatch() && value.size() <= max && (emptyAllowed || !value.isEmpty());
    }
    case ValueKind::Date:
        return (emptyAllowed && value.isEmpty()) || QDate::fromString(value, QStringLiteral("yyyy-MM-dd")).isValid();
    case ValueKind::Choice:
        for (const QString &word : QString::fromUtf8(choices).split(QLatin1Char('|')))
            if (word.compare(v, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    case ValueKind::Terminal:
        // An empty value fails too, since badTerminalNumber answers it with non-null text.
        return !v.contains(QLatin1Char(',')) && badTerminalNumber(v).isNull();
    case ValueKind::Terminals:
        return badTerminalNumber(value).isNull();
    }
    return false;
}

const OptionDeclaration *CommandEntry::option(const QString &name) const
{
    for (const OptionDeclaration &o : options)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

bool isCommonOption(const QString &name)
{
    // The help and version options that QCommandLineParser adds itself, plus --app-dir.
    static const QStringList common{QStringLiteral("app-dir"), QStringLiteral("help"), QStringLiteral("h"),
                                    QStringLiteral("?"),       QStringLiteral("help-all"), QStringLiteral("version"),
                                    QStringLiteral("v")};
    return common.contains(name);
}

void writeJson(const Context &c, const QJsonValue &value)
{
    // Arrays are written as arrays and any other value through toObject; the flush sends the
    // document out at once.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    c.out << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    c.out.flush();
}

QJsonValue jsonTime(const QString &stored)
{
    // A stored "yyyy-MM-dd HH:mm:ss" becomes ISO with a T, a bare date stays a date, and blank
    // becomes null. Any other text is passed on unchanged.
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return QJsonValue::Null;
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (t.isValid())
        return t.toString(Qt::ISODate);
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue(text);
}

QJsonValue jsonNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QJsonValue::Null;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Integers strictly within ±2^53 become JSON numbers, since a double holds each of them
    // exactly. Larger ones and text such as "12a" stay strings, and "0012" gives 12.
    return ok && n > -(1LL << 53) && n < (1LL << 53) ? QJsonValue(double(n)) : QJsonValue(t);
}

QString exitCodeText()
{
    return QStringLiteral("Exit codes (the same for every command):\n"
                          "  0  done\n"
                          "  1  the work failed or partly failed: a terminal unreachable or without the function, an "
                          "unknown person, terminal or department, refused rows\n"
                          "  2  the command line is wrong: an unknown command, action or option, an option the command "
                          "does not take, a bad value, a missing option\n");
}

QString commandHelpText(const CommandEntry &entry)
{
    const QString words = QString::fromLatin1(entry.words);
    QString summary = QString::fromUtf8(entry.summary);
    if (!summary.isEmpty())
        summary[0] = summary[0].toUpper();
    QString text = QStringLiteral("Usage: velora-cli %1 %2\n%3.\n").arg(words, QString::fromUtf8(entry.usage), summary);
    QStringList left;
    for (const OptionDeclaration &o : entry.options) {
        // left gets one entry per declared option in the same order, then --app-dir. So left[i]
        // pairs with options[i] below, and left.last() is --app-dir.
        QString l = QStringLiteral("--") + QLatin1String(o.name);
        if (o.kind != ValueKind::Flag)
            l += QLatin1Char(' ') + QString::fromUtf8(o.valueName);
        if (o.name == std::string_view("output"))
            l = QStringLiteral("-o, ") + l;
        left << l;
    }
    left << QStringLiteral("--app-dir DIR");
    int width = 0;
    for (const QString &l : left)
        width = std::max(width, int(l.size()));
    text += QStringLiteral("\nOptions:\n");
    for (int i = 0; i < entry.options.size(); ++i) {
        const OptionDeclaration &o = entry.options[i];
        QString help = QString::fromUtf8(o.help);
        if (o.kind != ValueKind::Flag && o.kind != ValueKind::Text && o.kind != ValueKind::Choice)
            help += QStringLiteral("; takes ") + o.takes();
        if (o.required())
            help += QStringLiteral(" (required)");
        text += QStringLiteral("  %1  %2\n").arg(left[i], -width).arg(help);
    }
    text += QStringLiteral("  %1  the station folder (default: %2)\n").arg(left.last(), -width).arg(AppDir::defaultPath());
    return text + QLatin1Char('\n') + exitCodeText();
}

QString Context::readLine(bool *ended) const
{
    // A null input reads as an ended one.
    const QByteArray bytes = input ? input->readLine() : QByteArray();
    // An empty line still brings its line end; nothing at all means the input ended.
    if (ended)
        *ended = bytes.isEmpty();
    QString line = QString::fromUtf8(bytes);
    // Strips both \n and \r\n line ends.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool Context::openDatabase() const
{
    QString error;
    const bool opened = station.openDatabase(&error);
    // Notices are printed whether or not the database opened.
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
    // Clearing after telling means each notice is printed once.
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
    // The server starts only when a ticked terminal has link mode 4. If it cannot listen,
    // startServer has said why, and the terminals stay chosen.
    bool dialIn = false;
    for (int row : station.list.tickedRows())
        dialIn = dialIn || station.list.row(row).linkMode == QLatin1String("4");
    if (dialIn && startServer())
        station.waitForDialIns(value("dial-in-wait").toInt());
    return true;
}

// Returns an exit code: a missing --terminal is ExitUsage, and a database or registration failure
// is ExitFailed; *row is set only on ExitOk.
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
    // Mode 1 splits ADDRESS:PORT with NETPort as the default port, so the hint names the host and
    // port actually tried.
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
        // For mode 2 the address holds a COM number that the [SerialPorts] settings map to a
        // device path. A missing mapping or device gets the mapping hint, an existing device the
        // permission hint.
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
        // When the server never listened, startServer already printed why, so this only points to
        // it.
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
    // The command counts as failed when any ticked terminal is not connected at the end, even if
    // others are.
    for (int row : station.list.tickedRows())
        if (station.list.row(row).connected != QLatin1String("1"))
            return ExitFailed;
    return ExitOk;
}

int run(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Progress goes to the terminal only when standard error is one.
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
    // --help followed by command words shows that command's help; alone or with unknown words it
    // shows the general help.
    if (options.isSet(QStringLiteral("help"))) {
        const CommandEntry *asked = options.positionalArguments().isEmpty() ? nullptr : findCommand(options.positionalArguments());
        out << (asked ? commandHelpText(*asked) : options.helpText());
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
    // When the first word starts some command, an action is suggested or the actions are listed.
    // Otherwise the nearest first word is suggested.
    if (!entry) {
        const QString first = options.positionalArguments().first();
        QStringList near;
        QStringList actions;
        for (const CommandEntry &e : commandTable()) {
            if (QString::fromLatin1(e.words).section(QLatin1Char(' '), 0, 0) != first)
                continue;
            near << QStringLiteral("velora-cli ") + QString::fromLatin1(e.words);
            actions << QString::fromLatin1(e.words).section(QLatin1Char(' '), 1);
        }
        if (!near.isEmpty() && options.positionalArguments().size() > 1) {
            const QString action = options.positionalArguments().at(1);
            // Example: 'terminal lst' is one edit from list and gets "did you mean 'list'?".
            const QString meant = nearestWord(action, actions);
            err << first << ": unknown action '" << action << "'; "
                << (meant.isEmpty() ? QStringLiteral("the actions are ") + actions.join(QStringLiteral(", "))
                                    : QStringLiteral("did you mean '%1'?").arg(meant))
                << Qt::endl;
            return ExitUsage;
        }
        if (!near.isEmpty()) {
            err << first << ": say what to do: " << near.join(QStringLiteral(", ")) << Qt::endl;
            return ExitUsage;
        }
        QStringList commands;
        for (const CommandEntry &e : commandTable())
            commands << QString::fromLatin1(e.words).section(QLatin1Char(' '), 0, 0);
        const QString meant = nearestWord(first, commands);
        err << "unknown command: " << options.positionalArguments().join(QLatin1Char(' '));
        if (!meant.isEmpty())
            err << "; did you mean '" << meant << "'?";
        err << "; the commands are " << commandWords() << " (velora-cli --help lists them)" << Qt::endl;
        return ExitUsage;
    }
    // The options are checked before the station folder is touched, so a wrong line leaves it as
    // it was.
    if (const QString wrong = checkOptions(*entry, options); !wrong.isEmpty()) {
        err << wrong << Qt::endl;
        return ExitUsage;
    }
    // The completion script needs no station folder.
    if (entry->run == completion) {
        if (options.positionalArguments().value(1) != QLatin1String("bash")) {
            err << "completion: say which shell: velora-cli completion bash" << Qt::endl;
            return ExitUsage;
        }
        // The script goes straight to the console stream, not through the shown devices.
        console.out << bashCompletion();
        console.out.flush();
        return ExitOk;
    }

    // AppDir reads --app-dir from the raw arguments. A folder that cannot be prepared is a work
    // failure, not a usage one.
    const AppDir appDir = AppDir::fromArguments(arguments);
    QString error;
    if (!appDir.prepare(&error)) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // With --json standard output holds the JSON document only: the message-pane lines go to standard error.
    CliSurface surface(options.isSet(QStringLiteral("json")) ? err : out, err, console.err, console.progressToTerminal,
                       console.clock);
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

    // Without an input device from the console, standard input is opened for commands that read
    // lines; standardInput lives until the command returns.
    QFile standardInput;
    QIODevice *input = console.in;
    if (!input && standardInput.open(stdin, QIODevice::ReadOnly))
        input = &standardInput;
    Context c{options, out, err, console.out, surface, station, console.clock, input};
    // Notices gathered so far are printed before the command runs.
    c.tellNotices();
    const int result = entry->run(c);
    // A terminal the message pane named as not reachable ("连接不到机器") gets
    // what to check; probe says it itself, and monitor and serve only log.
    if (entry->run != probe && entry->run != monitor && entry->run != serve) {
        // Each caption the surface collected is matched to the first terminal with that caption; a
        // caption that matches no row gets no hint.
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
