// velora-cli in-process: its output and exit codes against a simulated
// network terminal, in a station folder of its own.

#include "cli_station.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include "store/db/tdm.h"

#include <QTest>

#include <memory>

using namespace velora;
using velora::test::CliOutcome;

namespace {

// A station folder whose NETPort reaches terminal 1 ("前台", id 1, a simulated
// terminal at 127.0.0.2) and terminal 2 ("仓库", id 2, nothing at 127.0.0.3).
struct CliStation : test::CliStationFolder {
    // The simulated terminal the CLI talks to. Each test function and each data row builds a new
    // station, so its effects start empty and only the command of that run shows in effects().
    sim::SimTerminal device;
    // It serves the device declared above by reference, so that member must stay declared first
    // and be built before this one.
    sim::SimTcpServer server{device};
    // It is set only when every step of the constructor succeeds; init() refuses to go on
    // otherwise.
    bool ready = false;
    // This one free port is written as NETPort and also used by the server to listen, so the
    // station's default port reaches the simulated terminal at 127.0.0.2. Nothing listens at
    // 127.0.0.3.
    quint16 netPort = test::freeLocalPort();

    // The steps are joined by &&, so the first failure skips the rest and leaves ready false.
    // addTerminal reports success as 0. The settings are written before anything is registered.
    CliStation()
    {
        // This matches the id registered for terminal 1. Probes with --id 1 get an answer and
        // probes with --id 5 do not.
        device.config().terminalId = 1;
        // The family of the simulated terminal's model (R16+).
        ready = writeNetworkSettings(netPort, QStringLiteral("[System]\nDeviceType=3\n")) && server.listen(netPort, QStringLiteral("127.0.0.2")) &&
                addTerminal("1", QStringLiteral("前台"), "127.0.0.2") == 0 &&
                addTerminal("2", QStringLiteral("仓库"), "127.0.0.3") == 0;
    }

    // What the command did to the simulated terminal.
    QString effects() const
    {
        // The effects are read through a reference to what the device recorded, not through a copy
        // made at run time.
        const auto &e = device.effects();
        // The clock shows as upper-case hex bytes separated by spaces, and is empty when no time
        // was set. doorOpened is printed as a number. A device that was never touched gives
        // "clock[] door 0".
        return QStringLiteral("clock[%1] door %2").arg(QString::fromLatin1(e.clock.toHex(' ').toUpper())).arg(e.doorOpened);
    }
};

} // namespace

// It runs velora-cli in-process against a CliStation and checks what reaches stdout, stderr, the
// exit code and the simulated terminal.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and before every data row of commands(), so no
    // row sees another's terminals, settings or device state.
    void init()
    {
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    // Resetting frees the port, the folder and the simulated terminal before the next station is
    // made.
    void cleanup() { station.reset(); }

    // Each row gives the arguments, the expected exit code, the stdout lines, the stderr lines and
    // the effects. Exit code 2 follows a mistake in the command line itself; 1 follows a failure
    // against stored data or a terminal.
    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::addColumn<QString>("effects");
        // This is the effects string of a device that received nothing. Most rows expect it, so
        // any stray contact with the terminal fails them.
        const QString untouched = QStringLiteral("clock[] door 0");

        // With --link 2 the --address value is read as a serial port number, which is why the
        // output says "serial port 3".
        QTest::newRow("terminal add")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "2", "--address", "3"}
            << 0 << QStringList{"terminal 3 added: id 9, name 大门, link 2, serial port 3, group 0, status mode 0"}
            << QStringList{} << untouched;
        QTest::newRow("terminal add without --name")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--link", "1"} << 2 << QStringList{}
            << QStringList{"terminal add: --name is required"} << untouched;
        // The name is rejected with exit 2 and the station's own message, not a CLI wording.
        QTest::newRow("terminal add, a line break in the name")
            << QStringList{"terminal", "add", "--number", "3", "--id", "3", "--name", "A\nB", "--link", "1", "--address",
                           "127.0.0.4"}
            << 2 << QStringList{} << QStringList{"机器名称不能包含换行、制表符等控制字符！"} << untouched;
        QTest::newRow("terminal add without --link")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门"} << 2 << QStringList{}
            << QStringList{"terminal add: --link is required"} << untouched;
        // A missing --address and port 0 give the same message. Only 1-255 is accepted for a
        // serial port.
        QTest::newRow("terminal add, RS485 without its port")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "2"} << 2
            << QStringList{}
            << QStringList{"terminal add: an RS485 terminal (--link 2) needs --address N, its serial port number 1-255 "
                           "(COM1 = 1; see \"Serial ports\" in README.md)"}
            << untouched;
        QTest::newRow("terminal add, RS485 on port 0")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "2", "--address", "0"}
            << 2 << QStringList{}
            << QStringList{"terminal add: an RS485 terminal (--link 2) needs --address N, its serial port number 1-255 "
                           "(COM1 = 1; see \"Serial ports\" in README.md)"}
            << untouched;
        // NETPort is chosen when the station is made, after this table.
        const QString port = QStringLiteral("%PORT%");
        // The expected hint names the NETPort of the station. The %PORT% placeholder is filled in
        // by commands() from the port of the running station.
        QTest::newRow("terminal add, network terminal without an address")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "1"} << 2
            << QStringList{}
            << QStringList{"terminal add: a network terminal (--link 1) needs --address, its IP address, e.g. --address "
                           "192.168.1.20 (the station connects to port " + port + ", NETPort; add :PORT for another, "
                           "e.g. 192.168.1.20:5011)"}
            << untouched;
        QTest::newRow("terminal add, not an address")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "1", "--address",
                           "not-an-ip"}
            << 2 << QStringList{}
            << QStringList{"terminal add: --address not-an-ip is not an IP address; write four numbers 0-255, e.g. "
                           "192.168.1.20, optionally with :PORT"}
            << untouched;
        // Trailing letters after four valid numbers are refused with the same message as a string
        // that is no address at all.
        QTest::newRow("terminal add, letters after the address")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "1", "--address",
                           "127.0.0.1abc"}
            << 2 << QStringList{}
            << QStringList{"terminal add: --address 127.0.0.1abc is not an IP address; write four numbers 0-255, e.g. "
                           "192.168.1.20, optionally with :PORT"}
            << untouched;
        // 70000 is above 65535, so the port part gets its own message.
        QTest::newRow("terminal add, port out of range")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "1", "--address",
                           "127.0.0.1:70000"}
            << 2 << QStringList{}
            << QStringList{"terminal add: --address 127.0.0.1:70000: the port after the colon is a number 1-65535, e.g. "
                           "192.168.1.20:5011"}
            << untouched;
        // A name of one space counts as empty.
        QTest::newRow("terminal add, an empty name")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", " ", "--link", "4"} << 2
            << QStringList{} << QStringList{"terminal add: --name is empty"} << untouched;
        QTest::newRow("terminal add, an id that is not a number")
            << QStringList{"terminal", "add", "--number", "3", "--id", "x9", "--name", "大门", "--link", "4"} << 2
            << QStringList{} << QStringList{"terminal add: --id is up to 8 digits, the id set in the terminal"} << untouched;
        // Number 1 is already taken by CliStation. The conflict is with stored data, so the exit
        // code is 1, not 2.
        QTest::newRow("terminal add, a used number")
            << QStringList{"terminal", "add", "--number", "1", "--id", "9", "--name", "大门", "--link", "4"} << 1
            << QStringList{}
            << QStringList{"机器编号或机器序号已经存在！ (--number 1, --id 9; see velora-cli terminal list)"} << untouched;
        QTest::newRow("records download, --terminals not numbers")
            << QStringList{"records", "download", "--terminals", "abc"} << 2 << QStringList{}
            << QStringList{"--terminals: abc is not a terminal number; give numbers separated by commas, e.g. --terminals "
                           "1,3 (velora-cli terminal list shows them)"}
            << untouched;
        // Terminal 1 is registered, so only 7 is named. Exit 1 shows the check ran against the
        // stored terminals.
        QTest::newRow("records download, a terminal not registered")
            << QStringList{"records", "download", "--terminals", "1,7"} << 1 << QStringList{}
            << QStringList{"not registered: 7 (velora-cli terminal list shows the terminals)"} << untouched;
        QTest::newRow("open-door, --terminal not a number")
            << QStringList{"open-door", "--terminal", "front"} << 2 << QStringList{}
            << QStringList{"--terminal: front is not a terminal number, e.g. --terminal 1 (velora-cli terminal list shows them)"}
            << untouched;
        // The misspelt option is refused before the command runs, with exit 2.
        QTest::newRow("an option that does not exist")
            << QStringList{"terminal", "list", "--adress", "1"} << 2 << QStringList{}
            << QStringList{"Unknown option 'adress'. Try velora-cli --help."} << untouched;
        QTest::newRow("a command without its action")
            << QStringList{"terminal"} << 2 << QStringList{}
            << QStringList{"terminal: say what to do: velora-cli terminal list, velora-cli terminal add, velora-cli terminal edit, "
                           "velora-cli terminal remove, "
                           "velora-cli terminal info, velora-cli terminal set-number, velora-cli terminal set-network"}
            << untouched;
        // Without --yes nothing is sent to the terminals; the message names them and asks for
        // --yes.
        QTest::newRow("init without --yes names the terminals")
            << QStringList{"init", "--terminals", "1,2"} << 2 << QStringList{}
            << QStringList{"init sets terminals 1,2 back to their initial state, erasing their data: add --yes"} << untouched;
        QTest::newRow("version")
            << QStringList{"--version"} << 0 << QStringList{"velora-cli 3.9.8"} << QStringList{} << untouched;
        // The header comes first, then both terminals from CliStation, with tab-separated cells in
        // the header's order.
        QTest::newRow("terminal list")
            << QStringList{"terminal", "list"} << 0
            << QStringList{"number\tname\tid\tlink\taddress\tgroup\tstatus_mode", "1\t前台\t1\t1\t127.0.0.2\t0\t0",
                           "2\t仓库\t2\t1\t127.0.0.3\t0\t0"}
            << QStringList{} << untouched;
        // Terminal 2 points where nothing listens. stdout carries the two log lines and stderr the
        // hint; %SETTINGS% is replaced by the path of the settings file.
        QTest::newRow("records download, terminal unreachable")
            << QStringList{"records", "download", "--terminals", "2"} << 1
            << QStringList{"[2026-03-02 09:30:00]2[仓库]读取考勤记录...", "[2026-03-02 09:30:00]2[仓库]连接不到机器"}
            << QStringList{"terminal 2: nothing answered at 127.0.0.3 port " + port +
                           ": check that the terminal is on, its address (velora-cli terminal list) and its port "
                           "(NETPort in %SETTINGS%, or ADDRESS:PORT); velora-cli probe --link 1 --address 127.0.0.3 "
                           "--id 2 tries it"}
            << untouched;
        // This is the only row that changes the clock. The expected bytes are exactly what the
        // simulated terminal recorded.
        QTest::newRow("sync-time")
            << QStringList{"sync-time", "--terminals", "1"} << 0
            << QStringList{"[2026-03-02 09:30:00]同步考勤机时间...", "[2026-03-02 09:30:00]1[前台]同步时间成功"}
            << QStringList{} << QStringLiteral("clock[1A 03 02 09 1E 00] door 0");
        // Opening the door leaves the clock empty and sets the door count to 1.
        QTest::newRow("open-door")
            << QStringList{"open-door", "--terminal", "1"} << 0
            << QStringList{"[2026-03-02 09:30:00]1[前台]软件开门成功"} << QStringList{}
            << QStringLiteral("clock[] door 1");
        QTest::newRow("open-door without --terminal")
            << QStringList{"open-door"} << 2 << QStringList{} << QStringList{"open-door: --terminal N is required"} << untouched;
        // This is what probe prints for the simulated terminal. Two rows share it, which shows
        // that naming NETPort after the address changes nothing.
        const QStringList probed{"model: R16+",
                                 "firmware version: V1.00.8000",
                                 "serial number: SIM0000000000001",
                                 "persons: 0",
                                 "fingerprints: 0",
                                 "passwords: 0",
                                 "cards: 0",
                                 "records: 0 (new: 0)"};
        QTest::newRow("probe") << QStringList{"probe", "--link", "1", "--address", "127.0.0.2", "--id", "1"} << 0 << probed
                               << QStringList{} << untouched;
        QTest::newRow("probe, the port after the address")
            << QStringList{"probe", "--link", "1", "--address", "127.0.0.2:" + port, "--id", "1"} << 0 << probed
            << QStringList{} << untouched;
        // The TCP connection succeeds but the device answers only id 1, so the message says the
        // connection stands and points at --id.
        QTest::newRow("probe, another terminal id")
            << QStringList{"probe", "--link", "1", "--address", "127.0.0.2", "--id", "5"} << 1 << QStringList{}
            << QStringList{"the connection to 127.0.0.2 port " + port +
                           " stands but nothing answers to id 5: check the terminal id (--id, the number set in the "
                           "terminal's menu)"}
            << untouched;
        // A probe is not a registered terminal, so its log line carries terminal 0 and the name
        // "probe".
        QTest::newRow("probe, nothing at the address")
            << QStringList{"probe", "--link", "1", "--address", "127.0.0.3", "--id", "1"} << 1
            << QStringList{"[2026-03-02 09:30:00]0[probe]连接不到机器"}
            << QStringList{"cannot reach a terminal at 127.0.0.3 port " + port +
                           ": check the address, that the terminal is on, and its port (NETPort in ZADeriz.dat, or "
                           "ADDRESS:PORT)"}
            << untouched;
        // The error lists every command name, so adding a command means changing this expected
        // line.
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << 2 << QStringList{}
            << QStringList{"unknown command: frobnicate; the commands are terminal, records, report, sync-time, init, open-door, "
                           "clear-admins, monitor, serve, probe, persons, departments, params, bells, door-zones, "
                           "status-list, status-switch, photos, logs, messages, usb, settings, database, schedule, api, password (velora-cli --help lists them)"}
            << untouched;
    }

    // This runs one row of commands_data() against the station made by init().
    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QFETCH(QString, effects);
        // The placeholders can only be filled here, because the port and the folder exist only
        // once init() has made the station.
        const QString port = QString::number(station->netPort);
        // Arguments get the same replacement as the expected output, so the row "probe, the port
        // after the address" passes the real port.
        for (QStringList *list : {&arguments, &out, &err}) {
            list->replaceInStrings(QStringLiteral("%PORT%"), port);
            list->replaceInStrings(QStringLiteral("%SETTINGS%"), QDir(station->dir.path()).filePath("ZADeriz.dat"));
        }
        const CliOutcome o = station->run(arguments);
        QCOMPARE(o.out, out);
        QCOMPARE(o.err, err);
        QCOMPARE(o.exitCode, exitCode);
        // Effects are compared last, after stdout, stderr and the exit code of the same run.
        QCOMPARE(station->effects(), effects);
    }

    // A terminal that could not be reached gets what to check after the
    // message pane's line, by its link: the device a serial port number stands
    // for, the wait for one that dials in; a reachable one gets nothing.
    // A station still at the default device family 0 while its terminal is
    // an R16+ (family 3): a card is refused with the way forward, the first
    // command that reads the model says so once, and setting the clocks takes
    // the family from the model.
    void deviceFamilyFollowsTheModels()
    {
        // The settings are written again with only the port, without the DeviceType line the
        // constructor wrote.
        QVERIFY(station->writeNetworkSettings(station->netPort));
        // A card is refused with exit 1. The message must name family 0 and point to velora-cli
        // sync-time as the way forward.
        CliOutcome o = station->run({"persons", "add", "--person", "5", "--card", "123"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.join('\n').contains(QStringLiteral("device family 0 (DeviceType in")) &&
                     o.err.join('\n').contains(QStringLiteral("velora-cli sync-time")),
                 qPrintable(o.err.join('\n')));
        // Reading the model produces the family warning exactly once, even though the command
        // succeeds.
        o = station->run({"terminal", "info", "--terminal", "1"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.err.filter(QStringLiteral("终端型号（R16+）属于设备系列 3，而本站设置的系列是 0")).size(), 1);
        // sync-time stores the family taken from the model. stdout says so and stderr no longer
        // carries the family warning.
        o = station->run({"sync-time", "--terminals", "1"});
        QVERIFY2(o.out.contains(QStringLiteral("the station's device family is now 3 (DeviceType), from the terminals' models")),
                 qPrintable(o.out.join('\n')));
        QVERIFY(o.err.filter(QStringLiteral("设备系列")).isEmpty());
        // The same card command now succeeds, so the family stays stored for later runs.
        o = station->run({"persons", "add", "--person", "5", "--card", "123"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.err.join('\n')));
    }

    // Terminal 1 is reachable on its own port. Terminals 3 and 4 are on serial ports 200 and 201,
    // and terminal 5 uses link 4 with no address. Each unreachable one gets its own hint.
    void unreachableTerminalsSayWhatToCheck()
    {
        const QString settings = QDir(station->dir.path()).filePath("ZADeriz.dat");
        // The simulated terminal holds NETPort at its own address: the dial-in server takes another port,
        // and terminal 1 is registered with NETPort after its address.
        const quint16 dialPort = test::freeLocalPort();
        // COM200 is left unmapped while COM201 maps to a path that does not exist, so terminals 3
        // and 4 get different hints.
        QVERIFY(station->writeSettings(QStringLiteral("[SYSCONTROL]\nNETPort=%1\nNET_RespTimeout=1\n[SerialPorts]\n"
                                                      "COM201=/dev/velora-no-such-adapter\n")
                                           .arg(dialPort)));
        // The stored terminal 1 has no port in its address, so it is removed and registered again
        // with the port.
        QCOMPARE(station->run({"terminal", "remove", "--number", "1", "--yes"}).exitCode, 0);
        QCOMPARE(station->addTerminal("1", QStringLiteral("前台"), "127.0.0.2:" + QString::number(station->netPort)), 0);
        QCOMPARE(station->run({"terminal", "add", "--number", "3", "--id", "3", "--name", "仓库", "--link", "2",
                               "--address", "200"}).exitCode, 0);
        QCOMPARE(station->run({"terminal", "add", "--number", "4", "--id", "4", "--name", "侧门", "--link", "2",
                               "--address", "201"}).exitCode, 0);
        QCOMPARE(station->run({"terminal", "add", "--number", "5", "--id", "5", "--name", "大门", "--link", "4"}).exitCode, 0);

        // Terminal 2 is left out. A wait of 0 seconds makes terminal 5 fail at once instead of
        // waiting for a dial-in.
        const CliOutcome o = station->run({"sync-time", "--terminals", "1,3,4,5", "--dial-in-wait", "0"});
        QCOMPARE(o.exitCode, 1);
        // Three unreachable lines go to stdout, for terminals 3, 4 and 5; terminal 1 is reached,
        // and one failure is enough for exit 1.
        QCOMPARE(o.out.filter(QStringLiteral("连接不到机器")).size(), 3);
        // The terminals are worked on side by side: each says its own, in whatever order they end.
        QStringList hints = o.err;
        // The hints arrive in whatever order the terminals finish, so both sides are compared
        // sorted.
        hints.sort();
        QCOMPARE(hints,
                 (QStringList{"terminal 3: serial port 200 stands for no device on this machine: map it to the adapter's "
                              "device with a line COM200=/dev/... under [SerialPorts] in " + settings +
                                  " (see \"Serial ports\" in README.md)",
                              "terminal 4: serial port 201 stands for /dev/velora-no-such-adapter, which does not exist on "
                              "this machine: map it to the adapter's device with a line COM201=/dev/... under "
                              "[SerialPorts] in " + settings + " (see \"Serial ports\" in README.md)",
                              "terminal 5: it has not dialed in within 0 s: check that it dials this station's address "
                              "on port " + QString::number(dialPort) + " (NETPort in " + settings +
                                  "), or wait longer with --dial-in-wait SECONDS"}));

        // When only the reachable terminal is asked, exit is 0 and stderr has no hint.
        const CliOutcome reached = station->run({"sync-time", "--terminals", "1"});
        QCOMPARE(reached.exitCode, 0);
        QVERIFY(reached.err.isEmpty());
    }

    // A station without terminals says how to register one instead of the
    // window's "no terminal ticked", and monitor ends instead of waiting.
    void withoutTerminalsSaysHowToAddOne()
    {
        // This is a second folder with no terminals, separate from the station made by init().
        test::CliStationFolder empty;
        const QString said = "no terminal is registered in " + empty.dir.path() +
                             "; add one with: velora-cli terminal add --number N --id ID --name NAME --link MODE "
                             "[--address ADDR]";
        // Each of these commands needs a terminal. Every one must end with exit 1, nothing on
        // stdout and the same single line. monitor is included to show it returns instead of
        // waiting.
        for (const QStringList &arguments : {QStringList{"records", "download"}, QStringList{"sync-time"},
                                             QStringList{"persons", "backup"}, QStringList{"params", "set", "Volume=1"},
                                             QStringList{"monitor"}}) {
            const CliOutcome o = empty.run(arguments);
            QCOMPARE(o.exitCode, 1);
            QCOMPARE(o.out, QStringList{});
            QCOMPARE(o.err, QStringList{said});
        }
    }

    // Without a command, and with --help, the help lists every command of the
    // table with what it does, and says where the station folder and the port are.
    void helpListsEveryCommand()
    {
        // Both runs print help on stdout. Without a command the exit code is 2, and with --help it
        // is 0.
        for (const QStringList &arguments : {QStringList{}, QStringList{"--help"}}) {
            const CliOutcome o = station->run(arguments);
            QCOMPARE(o.exitCode, arguments.isEmpty() ? 2 : 0);
            QVERIFY(o.err.isEmpty());
            const QString help = o.out.join('\n');
            // A command counts as listed if it appears as "velora-cli X" or between two-space
            // gaps, as in a table column.
            for (const char *command : {"terminal list", "terminal add", "terminal remove", "records download",
                                        "records clear", "records query", "report daily", "sync-time", "init", "open-door",
                                        "clear-admins", "monitor", "serve", "probe", "settings set", "database set"})
                QVERIFY2(help.contains(QStringLiteral("velora-cli ") + QLatin1String(command)) ||
                             help.contains(QStringLiteral("  ") + QLatin1String(command) + QStringLiteral("  ")),
                         command);
            for (const char *said : {"NETPort", "5010", "192.168.1.20:5011", ".local/share/velora-station", "Exit codes"})
                QVERIFY2(help.contains(QLatin1String(said)), said);
        }
    }

    // A server that cannot listen says on which port, why, and what to do.
    void serverThatCannotListenSaysWhy()
    {
        // Port 0 lets the system choose a free port. Holding it on every address keeps serve from
        // binding it.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        // Truncate drops whatever the station's settings held, leaving NETPort as the only
        // setting.
        QFile settings(station->dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QStringLiteral("[SYSCONTROL]\nNETPort=%1\n").arg(holder.serverPort()).toUtf8());
        settings.close();
        const CliOutcome o = station->run({"serve"});
        QCOMPARE(o.exitCode, 1);
        // Exactly one stderr line is expected. It must start with the port number and name NETPort
        // and the settings file.
        QCOMPARE(o.err.size(), 1);
        const QString said = o.err.first();
        QVERIFY2(said.startsWith(QStringLiteral("cannot listen on port %1 (").arg(holder.serverPort())) &&
                     said.contains(QStringLiteral("NETPort")) && said.contains(QStringLiteral("ZADeriz.dat")),
                 qPrintable(said));
    }

    // A terminal registered with the port after its address is reached there,
    // whatever NETPort says.
    void terminalOnItsOwnPort()
    {
        sim::SimTerminal other;
        other.config().terminalId = 4;
        sim::SimTcpServer otherServer{other};
        QVERIFY(otherServer.listen(0, QStringLiteral("127.0.0.4")));
        const QString address = QStringLiteral("127.0.0.4:%1").arg(otherServer.port());
        CliOutcome o = station->run({"terminal", "add", "--number", "4", "--id", "4", "--name", "侧门", "--link", "1",
                                  "--address", address});
        QCOMPARE(o.exitCode, 0);
        o = station->run({"terminal", "list"});
        // The list keeps the address with its port as it was given.
        QCOMPARE(o.out.last(), QStringLiteral("4\t侧门\t4\t1\t%1\t0\t0").arg(address));
        o = station->run({"sync-time", "--terminals", "4"});
        // sync-time reaches the terminal on the port from its address. The last stdout line is its
        // success line.
        QCOMPARE(o.out.last(), QStringLiteral("[2026-03-02 09:30:00]4[侧门]同步时间成功"));
        QCOMPARE(o.exitCode, 0);
    }

    // What is wrong with the settings file is told on standard error; the command still runs.
    void settingsProblemsAreTold()
    {
        QFile settings(station->dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 99999 is out of the port range.
        settings.write("[SYSCONTROL]\nNETPort=99999\n");
        settings.close();
        const CliOutcome o = station->run({"terminal", "list"});
        QCOMPARE(o.exitCode, 0);
        // One stderr line names the bad value. stdout still has the header and both terminals.
        QCOMPARE(o.err.size(), 1);
        QVERIFY2(o.err.first().contains(QStringLiteral("NETPort=99999")), qPrintable(o.err.first()));
        QCOMPARE(o.out.size(), 3);
    }

    // A damaged database page ends a query with a line that names the database, never with part of the rows.
    void damagedDatabaseEndsTheQuery()
    {
        // This is the station's SQLite file, which gets damaged below.
        const QString file = station->dir.filePath(QStringLiteral("velora.sqlite3"));
        {
            // The rows are written through a direct connection in one transaction. 50 persons take
            // turns, one minute apart from 2026-01-01 00:00. The 20000th row lands on 2026-01-14
            // 21:19, inside the queried range.
            TDM dm;
            QVERIFY(dm.open(DbConnection::defaultFor(station->dir.path())));
            QVERIFY(dm.database().transaction());
            for (int i = 0; i < 20000; ++i)
                QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) values(?,?,'I','1')"),
                               {QString::number(1000 + i % 50), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60)})
                            .isActive());
            QVERIFY(dm.database().commit());
            // The checkpoint moves every row from the WAL into the main file and empties the WAL,
            // so the overwrite below hits pages that really hold the data.
            dm.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // The file must be large enough that its middle third covers many data pages.
        QVERIFY(size > 400000);
        f.seek(size / 3);
        // The middle third is overwritten with a filler byte. For a 600000-byte file that is bytes
        // 200000 to 399999.
        f.write(QByteArray(int(size / 3), '\xA5'));
        f.close();
        // The range covers all 20000 rows, so fewer output lines plus exit 1 can only come from
        // the damage.
        const CliOutcome o = station->run({"records", "query", "--from", "2026-01-01", "--to", "2026-02-28"});
        QCOMPARE(o.exitCode, 1);
        // Rows are printed as the database delivers them: those before the
        // damage are out, and the exit code and the cause say they are not all.
        QVERIFY2(o.out.size() < 20000, qPrintable(QString::number(o.out.size())));
        QVERIFY2(o.err.join(' ').contains(file) && o.err.join(' ').contains(QStringLiteral("damaged")),
                 qPrintable(o.err.join('\n')));
    }

    // Downloaded records are stored once: the query shows them, the next download finds none.
    void recordsDownloadThenQuery()
    {
        // The simulated terminal gets three new records. The expected rows below show persons 1
        // and 2, at 08:00, 08:01 and 08:02.
        station->device.generateRecords(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 2);
        CliOutcome o = station->run({"records", "download", "--terminals", "1"});
        QCOMPARE(o.out, (QStringList{"[2026-03-02 09:30:00]1[前台]读取考勤记录...",
                                     "[2026-03-02 09:30:00]1[前台]读取考勤记录完成，记录总数：3 ，读取成功：3 "}));
        QCOMPARE(o.exitCode, 0);
        // After the download the device reports no new records, so they were marked as read there.
        QCOMPARE(station->device.newRecordCount(), 0);

        o = station->run({"records", "query", "--from", "2026-03-02", "--to", "2026-03-02"});
        QCOMPARE(o.exitCode, 0);
        // This is the header row. Data rows follow it, with cells in this column order.
        QCOMPARE(o.out.value(0), QStringLiteral("编号\t姓名\t日期/时间\t状态\t状态说明\t机器号\t机器序列号\t机器名称\t部门\t职务\t工作码\t比对方式"));
        // Person, time, terminal number and name of each row.
        QStringList rows;
        // Cells 0, 2, 4, 5 and 7 under that header are kept. A missing cell becomes empty through
        // value().
        for (const QString &line : o.out.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            rows << QStringList{cells.value(0), cells.value(2), cells.value(4), cells.value(5), cells.value(7)}.join(QLatin1Char(' '));
        }
        // The statuses read as words while the status list has not named them.
        QCOMPARE(rows, (QStringList{"1 2026-03-02 08:00:00 签到 1 前台", "1 2026-03-02 08:02:00 签到 1 前台",
                                    "2 2026-03-02 08:01:00 签退 1 前台"}));

        // The last day there is still bounds the query.
        o = station->run({"records", "query", "--from", "2026-03-01", "--to", "9999-12-31"});
        // An end date far in the future is accepted. The output is the header plus the three rows.
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.size(), 4);

        // The device has nothing new, so nothing is stored twice.
        o = station->run({"records", "download", "--terminals", "1"});
        QCOMPARE(o.out, (QStringList{"[2026-03-02 09:30:00]1[前台]读取考勤记录...", "[2026-03-02 09:30:00]1[前台]没有新记录"}));
        QCOMPARE(o.exitCode, 0);
    }

    // Departments by name, the persons of a branch, and terminals granted and revoked.
    void departmentsAndPersons()
    {
        // The first department added gets id 2. The list below shows the root as 1.
        QCOMPARE(station->run({"departments", "add", "--name", "销售部"}).out, QStringList{"2"});
        QCOMPARE(station->run({"departments", "add", "--name", "北区", "--parent", "销售部"}).exitCode, 0);
        // The name is refused at the top level too, although the existing department with that
        // name sits under 销售部, so names are unique across the whole tree.
        CliOutcome o = station->run({"departments", "add", "--name", "北区"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"输入的部门名称与已有部门重复！"});
        QCOMPARE(station->run({"departments", "list"}).out,
                 (QStringList{"deptid\tparent\tpath", "1\t0\t总公司", "2\t1\t总公司/销售部", "3\t2\t总公司/销售部/北区"}));
        {
            TDM dm;
            QVERIFY(dm.open(DbConnection::defaultFor(station->dir.path())));
            // Persons are inserted straight into the database: 7 under 北区 (3), 8 under 销售部 (2) and
            // 9 under the root. The apostrophe in the name goes in as a bound value.
            for (const auto &[id, name, dept] : {std::tuple{"7", "O'Neil", 3}, std::tuple{"8", "李四", 2}, std::tuple{"9", "王五", 1}})
                QVERIFY(dm.run("Insert into Userinfo(Userid,Name,Deptid) Values(:a,:b,:c)", {id, name, dept}).isActive());
        }
        // This is an empty file named for person 7 in Template. In the list below only person 7
        // has a value in the fingerprints column.
        QFile templateFile(station->dir.filePath("Template/7_1.tmr"));
        QVERIFY(templateFile.open(QIODevice::WriteOnly));
        templateFile.close();

        QCOMPARE(station->run({"persons", "grant", "--persons", "7,8", "--terminals", "2,1"}).exitCode, 0);
        // After granting both terminals and revoking terminal 1 from person 8, person 7 holds 1,2,
        // sorted in the list, and person 8 holds 2.
        QCOMPARE(station->run({"persons", "revoke", "--persons", "8", "--terminals", "1"}).exitCode, 0);
        // Listing 销售部 takes in person 7 from 北区 below it but not person 9 at the root.
        o = station->run({"persons", "list", "--dept", "销售部"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, (QStringList{"userid\tname\tcardnum\tdeptid\tadministrator\tterminals\tfingerprints\tpassword",
                                     "7\tO'Neil\t\t3\tno\t1,2\t2\tno", "8\t李四\t\t2\tno\t2\t\tno"}));
        QCOMPARE(station->run({"persons", "list"}).out.size(), 4);

        // One unknown person makes the whole command fail with exit 1.
        o = station->run({"persons", "grant", "--persons", "7,70", "--terminals", "1"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"no such person: 70; \"persons list\" shows them"});
        o = station->run({"persons", "grant", "--persons", "7", "--terminals", "5"});
        QCOMPARE(o.err, QStringList{"not registered: 5; \"terminal list\" shows the terminals"});
        // Without --terminals the exit code is 2.
        QCOMPARE(station->run({"persons", "grant", "--persons", "7"}).exitCode, 2);

        // The department is refused because it still has children. Without --yes the exit code is
        // 2 even for a leaf.
        QCOMPARE(station->run({"departments", "delete", "--dept", "销售部", "--yes"}).err,
                 QStringList{"\"销售部\" has departments below it: delete or move those first"});
        QCOMPARE(station->run({"departments", "delete", "--dept", "北区"}).exitCode, 2);
        QCOMPARE(station->run({"departments", "rename", "--dept", "北区", "--name", "北区一组"}).exitCode, 0);
        // Deleting the renamed leaf moves its person to the parent, so person 7's deptid becomes
        // 2.
        QCOMPARE(station->run({"departments", "delete", "--dept", "北区一组", "--yes"}).exitCode, 0);
        // Person 7 moved up to 销售部.
        QCOMPARE(station->run({"persons", "list", "--dept", "销售部"}).out.value(1).split('\t').value(3), QStringLiteral("2"));
        // The deleted name is no longer found, which gives exit 1 with a hint to list the
        // departments.
        o = station->run({"persons", "list", "--dept", "北区一组"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"no department is named \"北区一组\"; \"departments list\" shows them"});
    }

private:
    // Made in init() and dropped in cleanup(); no test runs without it.
    std::unique_ptr<CliStation> station;
};

// A core application with no GUI is enough for the in-process runs and the simulated network.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
