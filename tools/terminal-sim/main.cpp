// velora-terminal-sim: a terminal without hardware. It answers the station's
// requests over TCP (the station connects), by dialing into the station's
// server, or on a pseudo-terminal that the station opens as a serial port.

#include "sim_faults.h"
#include "sim_identity.h"
#include "sim_persons.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

using namespace velora::sim;

int main(int argc, char **argv)
{
    // The application object comes first: cli.process(app) needs it, and app.exec() at the end
    // runs the event loop until a signal quits it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-terminal-sim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated attendance terminal for Velora Station."));
    cli.addHelpOption();
    const QCommandLineOption tcpOpt(QStringLiteral("tcp"), QStringLiteral("Listen for the station on TCP PORT (link mode 1)."), QStringLiteral("PORT"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dialOpt(QStringLiteral("dial"), QStringLiteral("Dial into the station's server at HOST:PORT (link mode 4)."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption reconnectOpt(QStringLiteral("reconnect-ms"), QStringLiteral("Dial again MS after the connection is lost, or after a dial that found no station listening."), QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Answer on a pseudo-terminal (link modes 0 and 2); its path is printed."));
    const QCommandLineOption idOpt(QStringLiteral("id"), QStringLiteral("Terminal id (default 1)."), QStringLiteral("ID"), QStringLiteral("1"));
    const QCommandLineOption modelOpt(QStringLiteral("model"), QStringLiteral("Model string (default R16+)."), QStringLiteral("MODEL"), QStringLiteral("R16+"));
    const QCommandLineOption fwOpt(QStringLiteral("firmware"), QStringLiteral("Eight firmware version characters (default V1.53.80, or the one matching --persons-layout)."), QStringLiteral("TEXT"), QStringLiteral("V1.00.80"));
    const QCommandLineOption suffixOpt(QStringLiteral("suffix"), QStringLiteral("Version suffix byte in hex (default 00)."), QStringLiteral("HEX"), QStringLiteral("00"));
    const QCommandLineOption recordsOpt(QStringLiteral("records"), QStringLiteral("Number of new attendance records to hold (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption personsOpt(QStringLiteral("persons"), QStringLiteral("Persons the records are spread over (default 50)."), QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption startOpt(QStringLiteral("start"), QStringLiteral("Time of the first record, yyyy-MM-ddTHH:mm:ss (default 2026-01-05T08:00:00)."), QStringLiteral("TIME"), QStringLiteral("2026-01-05T08:00:00"));
    const QCommandLineOption timeOpt(QStringLiteral("time-format"), QStringLiteral("Record times: firmware (older firmware, version characters 7-8 below 80, counts in its own calendar; default), legacy or newer."), QStringLiteral("FORMAT"), QStringLiteral("firmware"));
    const QCommandLineOption photosOpt(QStringLiteral("photos"), QStringLiteral("Attendance photos to hold (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption logsOpt(QStringLiteral("logs"), QStringLiteral("Operation log entries to hold (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption faultOpt(QStringLiteral("fault"), faultHelp(), QStringLiteral("RULE"));
    const QCommandLineOption layoutOpt(QStringLiteral("persons-layout"), QStringLiteral("Person record size the terminal speaks: 27 (0x42/0x43), 30 or 40 (0x72/0x73), 84 (0x22/0x23); without --model/--firmware/--suffix it picks a matching model and version (default 30)."), QStringLiteral("SIZE"), QStringLiteral("30"));
    const QCommandLineOption enrolledOpt(QStringLiteral("enrolled"), QStringLiteral("Persons enrolled on the terminal, numbered from 1 (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption fingersOpt(QStringLiteral("fingers"), QStringLiteral("Fingerprint templates per enrolled person, slots 1 to N (default 2)."), QStringLiteral("N"), QStringLiteral("2"));
    for (const auto &o : {tcpOpt, bindOpt, dialOpt, reconnectOpt, ptyOpt, idOpt, modelOpt, fwOpt, suffixOpt, recordsOpt,
                          personsOpt, startOpt, timeOpt, photosOpt, logsOpt, faultOpt, layoutOpt, enrolledOpt, fingersOpt})
        cli.addOption(o);
    // process() prints help and exits on --help. It exits with an error on an unknown option or on
    // a missing option value.
    cli.process(app);

    // Bad option values return 2 and a transport that cannot open returns 1. Errors go to stderr
    // and the status lines go to stdout.
    QTextStream err(stderr);
    SimTerminal terminal;
    auto &config = terminal.config();
    bool ok = false;
    // A non-numeric id stops here. The count options later are read with toInt() without a check,
    // so a non-numeric count becomes 0.
    config.terminalId = cli.value(idOpt).toUInt(&ok);
    if (!ok) {
        err << "--id: not a number\n";
        return 2;
    }
    // The model is only cut to 8 characters. The firmware is also space-padded to exactly 8, so
    // "V2" becomes "V2" followed by six spaces.
    config.model = cli.value(modelOpt).toLatin1().left(8);
    config.firmware = cli.value(fwOpt).toLatin1().left(8).leftJustified(8, ' ');
    // The suffix is read as hexadecimal, so "01" gives 1 and "1A" gives 26.
    config.versionSuffix = static_cast<std::uint8_t>(cli.value(suffixOpt).toUInt(&ok, 16));
    if (!ok) {
        err << "--suffix: not a hexadecimal byte\n";
        return 2;
    }
    // "firmware" leaves config.timeEncoding as it already is. Only legacy and newer overwrite it,
    // and any other word stops with 2.
    const QString timeFormat = cli.value(timeOpt);
    if (timeFormat == QLatin1String("legacy"))
        config.timeEncoding = TimeEncoding::Legacy;
    else if (timeFormat == QLatin1String("newer"))
        config.timeEncoding = TimeEncoding::Newer;
    else if (timeFormat != QLatin1String("firmware")) {
        err << "--time-format: firmware, legacy or newer\n";
        return 2;
    }
    // A time that does not parse stops the program before any records, photos or logs are made
    // from it.
    const QDateTime start = QDateTime::fromString(cli.value(startOpt), Qt::ISODate);
    if (!start.isValid()) {
        err << "--start: not a time\n";
        return 2;
    }
    // Records, photos and logs all start from the same time.
    terminal.generateRecords(cli.value(recordsOpt).toInt(), start, cli.value(personsOpt).toInt());
    // The persons the records come from are not enrolled on the terminal: its
    // count of persons is that of --enrolled, set with them below.
    terminal.group<SimIdentity>().generatePhotos(cli.value(photosOpt).toInt(), start);
    terminal.group<SimIdentity>().generateLogs(cli.value(logsOpt).toInt(), start);

    // The size is checked against the four allowed values before the cast, so the switch below
    // always meets one of its cases.
    const int layout = cli.value(layoutOpt).toInt();
    if (layout != 27 && layout != 30 && layout != 40 && layout != 84) {
        err << "--persons-layout: 27, 30, 40 or 84\n";
        return 2;
    }
    auto &persons = terminal.group<SimPersons>();
    persons.size = static_cast<SimPersons::Size>(layout);
    // The station picks the layout from the model and version; these match the
    // size asked for, the default size too (a terminal started without options
    // must speak the layout its model and version announce).
    if (!cli.isSet(modelOpt) && !cli.isSet(fwOpt) && !cli.isSet(suffixOpt)) {
        // This applies only when none of model, firmware and suffix is given; giving any one keeps
        // the others at their option defaults. For example, --persons-layout 40 alone gives model
        // R16+ with firmware V2.00.80. Size 84 changes the model to K4 and the suffix to 01, but
        // keeps the --firmware default.
        switch (persons.size) {
        case SimPersons::Size::Record27:
            config.firmware = "V1.52.80";
            break;
        case SimPersons::Size::Record30:
            config.firmware = "V1.53.80";
            break;
        case SimPersons::Size::Record40:
            config.firmware = "V2.00.80";
            break;
        case SimPersons::Size::Record84:
            config.model = "K4";
            config.versionSuffix = 0x01;
            break;
        }
    }
    // The finger count becomes slots 1 to N, so 3 gives {1, 2, 3} and 0 gives an empty list.
    const int fingers = cli.value(fingersOpt).toInt();
    if (fingers < 0 || fingers > 10) {
        err << "--fingers: 0 to 10\n";
        return 2;
    }
    QList<int> fingerSlots;
    for (int slot = 1; slot <= fingers; ++slot)
        fingerSlots << slot;
    // Enrolment comes after the layout is settled. The persons count printed in the summary comes
    // from here, not from the generated records.
    persons.enrolMany(cli.value(enrolledOpt).toInt(), 1, fingerSlots);
    // Each --fault is parsed and added in order. The first malformed one ends the program with 2
    // before any transport is opened.
    for (const QString &text : cli.values(faultOpt)) {
        QString error;
        const auto rule = parseFault(text, &error);
        if (!rule) {
            err << "--fault " << text << ": " << error << "\n";
            return 2;
        }
        terminal.addFault(*rule);
    }

    QTextStream out(stdout);
    int transports = 0;
    // The server, dialer and pseudo-terminal are built even when unused, so each stays alive in
    // main's scope until app.exec() returns.
    SimTcpServer server(terminal);
    if (cli.isSet(tcpOpt)) {
        // A non-numeric --tcp value becomes port 0. The printed line uses server.port() rather
        // than the option text.
        if (!server.listen(static_cast<quint16>(cli.value(tcpOpt).toUInt()), cli.value(bindOpt))) {
            err << "cannot listen on " << cli.value(bindOpt) << ":" << cli.value(tcpOpt) << "\n";
            return 1;
        }
        out << "tcp " << cli.value(bindOpt) << ":" << server.port() << Qt::endl;
        ++transports;
    }
    SimDialer dialer(terminal);
    if (cli.isSet(dialOpt)) {
        const QString target = cli.value(dialOpt);
        // The last colon splits host from port, so "localhost:5010" gives host localhost and port
        // 5010. ":5010" (colon at 0), text without a colon, and a port of 0 or a non-number are
        // all refused.
        const int colon = static_cast<int>(target.lastIndexOf(QLatin1Char(':')));
        const quint16 port = static_cast<quint16>(target.mid(colon + 1).toUInt());
        if (colon <= 0 || port == 0) {
            err << "--dial: expected HOST:PORT\n";
            return 2;
        }
        // The delay is set before the first dial, so it already applies if that dial finds no
        // station listening.
        dialer.setReconnectMs(cli.value(reconnectOpt).toInt());
        dialer.connectTo(target.left(colon), port);
        out << "dial " << target << Qt::endl;
        ++transports;
    }
    SimPty pty(terminal);
    if (cli.isSet(ptyOpt)) {
        if (!pty.open()) {
            err << "cannot open a pseudo-terminal\n";
            return 1;
        }
        out << "pty " << pty.devicePath() << Qt::endl;
        ++transports;
    }
    // This check runs after every requested transport has opened, so only a run with none of
    // --tcp, --dial or --pty ends here.
    if (transports == 0) {
        err << "choose at least one of --tcp, --dial, --pty\n";
        return 2;
    }
    // The summary reports what the terminal holds after generation and enrolment. With only a
    // transport option it reads "terminal 1 model R16+ records 0 persons 0 (record size 30)".
    out << "terminal " << config.terminalId << " model " << config.model << " records " << terminal.records().size()
        << " persons " << persons.persons.size() << " (record size " << layout << ")" << Qt::endl;

    // SIGTERM and SIGINT quit the event loop, so app.exec() returns and main's objects are
    // destroyed in reverse order.
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
