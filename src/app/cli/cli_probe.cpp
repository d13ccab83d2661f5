#include "cli_probe.h"

#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/net_client_link.h"
#include "link/serial_link.h"
#include "link/tcp_client_link.h"
#include "link/terminal_frame.h"
#include "link/terminal_presence.h"
#include "link/terminal_server.h"
#include "store/app_dir.h"
#include "store/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace velora::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Every terminal that dials in counts as known while probing.
class ProbePresence final : public TerminalPresence {
public:
    std::optional<Entry> terminalConnected(const QString &terminalId, const QString &, const QDateTime &) override
    {
        return Entry{terminalId, terminalId};
    }
    void terminalDisconnected(const QString &, const QDateTime &) override {}
};

QString hex(const ResponseBuffer &r)
{
    return QString::fromLatin1(CommLog::hexBytes(r.bytes.data(), r.length)).trimmed();
}

int probe(const QCommandLineParser &cli, const AppDir &appDir, QTextStream &out, QTextStream &err)
{
    bool ok = false;
    TerminalEndpoint terminal;
    const int mode = cli.value(QStringLiteral("link")).toInt(&ok);
    if (!ok || mode < 0 || mode > 4 || mode == int(LinkMode::UsbDrive)) {
        err << "--link: 0 (USB serial), 1 (TCP), 2 (RS485) or 4 (terminal dials in)\n";
        return kExitUsage;
    }
    terminal.linkMode = static_cast<LinkMode>(mode);
    terminal.address = cli.value(QStringLiteral("address"));
    terminal.terminalId = cli.value(QStringLiteral("id")).toULongLong(&ok);
    if (!ok) {
        err << "--id: a terminal id is a number\n";
        return kExitUsage;
    }

    const Settings settings = Settings::load(appDir);
    const LinkTimeouts timeouts = settings.linkTimeouts();
    CommLog log(appDir.logDir());

    ProbePresence presence;
    TerminalServer server(&presence);
    std::unique_ptr<LinkTransport> link;
    switch (terminal.linkMode) {
    case LinkMode::UsbSerial:
    case LinkMode::Rs485:
        link = std::make_unique<SerialLink>(&log, timeouts, settings.serialPorts);
        break;
    case LinkMode::Tcp:
        link = std::make_unique<TcpClientLink>(&log, timeouts);
        break;
    default: {
        if (!server.start(static_cast<quint16>(timeouts.netPort))) {
            err << "cannot listen on port " << timeouts.netPort << "\n";
            return kExitFailed;
        }
        const int waitSecs = cli.value(QStringLiteral("dial-in-wait")).toInt();
        QElapsedTimer waited;
        waited.start();
        while (!server.findByTerminalId(QString::number(terminal.terminalId)) && waited.elapsed() < waitSecs * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        link = std::make_unique<NetClientLink>(&log, timeouts, server);
    }
    }

    if (!link->open(terminal)) {
        out << "cannot reach terminal " << terminal.terminalId << "\n";
        return kExitFailed;
    }
    int failures = 0;
    for (const std::uint8_t command : {Cmd::ReadModel, Cmd::ReadBasicParameters, Cmd::ReadCounts}) {
        ResponseBuffer response;
        if (terminal.linkMode == LinkMode::Rs485)
            pauseBeforeRequest(terminal, timeouts);
        const bool exchanged = link->exchange(TerminalFrame::buildRequest(terminal.wireId(), command), response);
        if (exchanged && response.isSuccessfulReplyTo(command)) {
            out << QStringLiteral("0x%1 ok: %2\n").arg(command, 2, 16, QLatin1Char('0')).arg(hex(response));
        } else {
            out << QStringLiteral("0x%1 failed\n").arg(command, 2, 16, QLatin1Char('0'));
            ++failures;
        }
    }
    link->close();
    return failures == 0 ? kExitOk : kExitFailed;
}

} // namespace

int run(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Velora Station on the command line.\n\n"
                                                 "Commands:\n  probe   exchange model, parameters and counts with one terminal"));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("command"), QStringLiteral("probe"));
    cli.addOptions({
        {QStringLiteral("app-dir"), QStringLiteral("Station folder (settings, Log/); default: the program's folder."), QStringLiteral("DIR")},
        {QStringLiteral("link"), QStringLiteral("Link mode 0, 1, 2 or 4."), QStringLiteral("MODE"), QStringLiteral("1")},
        {QStringLiteral("address"), QStringLiteral("IP address (mode 1) or port number (mode 2)."), QStringLiteral("ADDR")},
        {QStringLiteral("id"), QStringLiteral("Terminal id."), QStringLiteral("ID"), QStringLiteral("1")},
        {QStringLiteral("dial-in-wait"), QStringLiteral("Seconds to wait for a terminal to dial in (mode 4)."), QStringLiteral("SECONDS"), QStringLiteral("10")},
    });
    if (!cli.parse(arguments)) {
        err << cli.errorText() << "\n";
        return kExitUsage;
    }
    if (cli.isSet(QStringLiteral("help"))) {
        out << cli.helpText();
        return kExitOk;
    }
    const AppDir appDir = AppDir::fromArguments(arguments, QCoreApplication::applicationDirPath());
    QString error;
    if (!appDir.prepare(&error)) {
        err << error << "\n";
        return kExitFailed;
    }
    const QStringList positional = cli.positionalArguments();
    if (positional.value(0) == QLatin1String("probe"))
        return probe(cli, appDir, out, err);
    err << "unknown command; try --help\n";
    return kExitUsage;
}

} // namespace velora::cli
