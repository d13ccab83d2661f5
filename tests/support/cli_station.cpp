/*
 * Runs the command-line entry point in process and hands back what it returned and printed.
 * runWith puts the program name and "--app-dir APP_DIR" in front of the caller's arguments. It
 * passes cli::run two string-backed text streams plus the given clock and input device, then
 * copies the strings into a CliOutcome both whole and split into lines. The two runCli overloads
 * differ only in that input device. The CliStationFolder helpers either write the settings file or
 * go through run.
 */
#include "cli_station.h"

#include "app/cli/cli.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTextStream>

namespace velora::test {

namespace {

CliOutcome runWith(const QString &appDir, const Clock &clock, const QStringList &arguments, QIODevice *input)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    CliOutcome o;
    o.exitCode = cli::run(QStringList{QStringLiteral("velora-cli"), QStringLiteral("--app-dir"), appDir} + arguments,
                          cli::Console{outStream, errStream, false, clock, input});
    // QTextStream buffers its writes, so both streams are flushed before the strings are read;
    // without this outText and errText could miss the last text printed.
    outStream.flush();
    errStream.flush();
    o.outText = out;
    o.errText = err;
    // SkipEmptyParts drops blank lines. For "a\n\nb\n", out becomes {"a", "b"} while outText keeps
    // all five characters as printed.
    o.out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    o.err = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return o;
}

} // namespace

CliOutcome runCli(const QString &appDir, const Clock &clock, const QStringList &arguments)
{
    // A null input device: as the header says, commands that read a password then read the
    // process's standard input.
    return runWith(appDir, clock, arguments, nullptr);
}

CliOutcome runCli(const QString &appDir, const Clock &clock, const QStringList &arguments, const QByteArray &input)
{
    // The buffer lives in this frame and is used only during runWith, which returns before the
    // buffer is destroyed.
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    return runWith(appDir, clock, arguments, &in);
}

quint16 freeLocalPort()
{
    // Port 0 lets the system choose a free port. The port is free only at this moment: it is
    // released by close, and anything else may bind it before the caller does.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool CliStationFolder::writeSettings(const QString &text) const
{
    // WriteOnly truncates any existing settings file, so the text given replaces it whole; false
    // comes only from a failed open.
    QFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write(text.toUtf8());
    return true;
}

bool CliStationFolder::writeNetworkSettings(quint16 port, const QString &more) const
{
    // For port 5000 this writes "[SYSCONTROL]\nNETPort=5000\nNET_RespTimeout=1\n", with `more`
    // appended unchanged.
    return writeSettings(QStringLiteral("[SYSCONTROL]\nNETPort=%1\nNET_RespTimeout=1\n").arg(port) + more);
}

int CliStationFolder::addTerminal(const QString &number, const QString &name, const QString &address)
{
    // The same number goes to both --number and --id, and --link is always "1". Only the exit code
    // is kept; the printed output is dropped.
    return run({QStringLiteral("terminal"), QStringLiteral("add"), QStringLiteral("--number"), number, QStringLiteral("--id"),
                number, QStringLiteral("--name"), name, QStringLiteral("--link"), QStringLiteral("1"), QStringLiteral("--address"), address})
        .exitCode;
}

} // namespace velora::test
