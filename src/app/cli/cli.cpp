#include "app/cli/cli.h"

#include "app/cli/cli_context.h"
#include "text/apply_language.h"
#include "text/language_list.h"

#include <QCoreApplication>

#include <unistd.h>

namespace velora::cli {

namespace {

QString commandHelp()
{
    QString text = QStringLiteral("Commands:\n");
    for (const CommandEntry &entry : commandTable())
        text += QStringLiteral("  ") + QString::fromLatin1(entry.words) + QLatin1Char(' ') + QString::fromLatin1(entry.usage) + QLatin1Char('\n');
    return text;
}

const CommandEntry *findCommand(const QStringList &words)
{
    // Two-word commands ("records download") before one-word ones ("probe").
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
    options.setApplicationDescription(QStringLiteral("Velora Station on the command line.\n\n") + commandHelp());
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("command"), QStringLiteral("terminal, records or probe"));
    options.addPositionalArgument(QStringLiteral("action"), QStringLiteral("what to do"));
    options.addOptions(commandOptions());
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
    if (const CommandEntry *entry = findCommand(options.positionalArguments()))
        return entry->run(c);
    err << "unknown command; try --help" << Qt::endl;
    return ExitUsage;
}

} // namespace velora::cli
