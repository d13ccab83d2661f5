// velora-bench-person-backup: what a person backup costs beyond the protocol.
//
// The simulated terminal (velora-terminal-sim, a separate process) holds N
// persons (default 3,000) with F fingerprint templates each (default 2) in the
// 30-byte layout. Over TCP loopback:
//   (a) a protocol-only reader asks for the same pages (12 persons a page) and
//       the same templates, and keeps nothing;
//   (b) the station's backup (BackupPersons) reads the pages into MemUser,
//       stores every person into Userinfo and UserPower of a fresh SQLite
//       database (one transaction per person) and every template into its
//       file, replaced atomically.
// Reported: persons per second of both and their ratio; the time of the pages
// alone in each; and the database and files afterwards, as a check.

#include "link/command_codes.h"
#include "link/terminal_server.h"
#include "personnel_sync/person_commands.h"
#include "personnel_sync/person_transfers.h"
#include "personnel_sync/template_commands.h"
#include "platform/serial_port_map.h"
#include "bench_support.h"
#include "loopback_station.h"
#include "records/record_commands.h"
#include "session/terminal_session.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#ifndef VELORA_TERMINAL_SIM_PATH
#define VELORA_TERMINAL_SIM_PATH "velora-terminal-sim"
#endif

using namespace velora;

namespace {

// The station's side of the terminal, which knows the terminal's model and firmware.
struct Link : bench::LoopbackStation {
    using LoopbackStation::LoopbackStation;
    bool open() { return session->open() && GetTerminalModel(*session) && EnsureFirmwareVersion(*session); }
};

struct Run {
    bool ok = false;
    int persons = 0;
    int templates = 0;
    double seconds = 0;
    double pageSeconds = 0;
    double perSecond() const { return seconds > 0 ? persons / seconds : 0; }
};

// The same pages and templates, kept nowhere.
Run protocolOnly(TerminalSession &session)
{
    Run run;
    const std::optional<RecordCounts> counts = ReadCounts(session);
    if (!counts)
        return run;
    const PersonLayout layout = ChoosePersonLayout(session.current.model, session.current.firmware);
    const PersonLayoutInfo &info = LayoutInfo(layout);
    const int total = static_cast<int>(counts->persons);
    QList<TerminalPersonRecord> persons;
    QElapsedTimer timer;
    timer.start();
    ResponseBuffer reply;
    for (int read = 0; read < total; read += info.personsPerPage) {
        const int asked = std::min(info.personsPerPage, total - read);
        if (!ReadPersons(session, layout, read == 0 ? PersonPageMode::First : PersonPageMode::Next, asked, reply) ||
            !reply.isSuccessfulReplyTo(info.readCommand))
            return run;
        const PersonPage page = DecodePersonPage(layout, reply, asked);
        if (!page.whole)
            return run;
        persons += page.records;
    }
    run.pageSeconds = timer.nsecsElapsed() / 1e9;
    for (const TerminalPersonRecord &p : std::as_const(persons))
        for (int slot = 1; slot <= 10; ++slot)
            if (SlotEnrolled(p.fingerMask(), slot)) {
                if (ReadTemplate(session, p.personNumber, slot).state != TemplateRead::State::Template)
                    return run;
                ++run.templates;
            }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.persons = static_cast<int>(persons.size());
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption personsOpt(QStringLiteral("persons"), QStringLiteral("Persons (default 3000)."),
                                        QStringLiteral("N"), QStringLiteral("3000"));
    const QCommandLineOption fingersOpt(QStringLiteral("fingers"), QStringLiteral("Templates a person (default 2)."),
                                        QStringLiteral("F"), QStringLiteral("2"));
    cli.addOption(personsOpt);
    cli.addOption(fingersOpt);
    cli.process(app);
    const int persons = cli.value(personsOpt).toInt();
    const int fingers = cli.value(fingersOpt).toInt();

    bench::SimProcess sim(QStringLiteral(VELORA_TERMINAL_SIM_PATH), 30000);
    QString error;
    const int port = sim.startTcp({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--persons-layout"),
                                   QStringLiteral("30"), QStringLiteral("--enrolled"), QString::number(persons),
                                   QStringLiteral("--fingers"), QString::number(fingers)},
                                  &error);
    if (port == 0) {
        std::fprintf(stderr, "simulated terminal: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d persons with %d templates each, PersonRecord30, TCP loopback\n", persons, fingers);

    Run reference;
    {
        Link link(port);
        if (!link.open()) {
            std::fprintf(stderr, "cannot reach the simulated terminal\n");
            return 1;
        }
        reference = protocolOnly(*link.session);
        link.session->close();
    }
    if (!reference.ok) {
        std::fprintf(stderr, "the protocol-only read failed\n");
        return 1;
    }

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("Template"));
    TDM dm;
    if (!dm.open(DbConnection::defaultFor(folder.path()), &error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    UpgradeSchema(dm);
    Run backup;
    {
        Link link(port);
        if (!link.open()) {
            std::fprintf(stderr, "cannot reach the simulated terminal\n");
            return 1;
        }
        PersonTransferContext context(dm, folder.path(), false);
        link.session->operationRunning = true;
        QElapsedTimer timer;
        timer.start();
        backup.ok = BackupPersons(*link.session, context);
        backup.seconds = timer.nsecsElapsed() / 1e9;
        backup.persons = static_cast<int>(context.backedUp.size());
        link.session->close();
    }
    QSqlQuery q = dm.run(QStringLiteral("select count(*) from Userinfo"));
    const int stored = q.next() ? q.value(0).toInt() : -1;
    q = dm.run(QStringLiteral("select count(*) from UserPower"));
    const int power = q.next() ? q.value(0).toInt() : -1;
    const int files = static_cast<int>(QDir(folder.filePath(QStringLiteral("Template"))).entryList(QDir::Files).size());

    std::printf("protocol-only reader: %8.1f persons/s (%d persons, %d templates, %.2f s; pages alone %.2f s)\n",
                reference.perSecond(), reference.persons, reference.templates, reference.seconds,
                reference.pageSeconds);
    std::printf("station backup:       %8.1f persons/s (%d persons, %.2f s)%s\n", backup.perSecond(), backup.persons,
                backup.seconds, backup.ok ? "" : "  FAILED");
    std::printf("ratio backup/reader:  %8.2f\n", reference.perSecond() > 0 ? backup.perSecond() / reference.perSecond() : 0);
    std::printf("stored: %d Userinfo rows, %d UserPower rows, %d template files\n", stored, power, files);
    sim.stop();
    return backup.ok && stored == persons && files == reference.templates ? 0 : 1;
}
