/*
 * Runs the person commands of the command line: backup, restore, upload, fingerprint download,
 * delete, enroll, and a copy from one terminal to others. Most of them go through runOnTerminals.
 * It opens the database, resolves --persons when the command needs chosen persons, and picks the
 * terminals. It then runs the command once and hands the transfer counters to outcome, which
 * prints what to do and picks the exit code. Enroll and sync pick their terminals themselves and
 * may start the station's server to wait for dial-in terminals (link mode "4").
 */
#include "app/cli/cli_context.h"

#include "personnel_sync/person_transfer_store.h"
#include "personnel_sync/person_transfers.h"

namespace velora::cli {

namespace {

// Splits the option at commas, drops empty pieces and trims the rest, so "12, 7,,3" gives 12, 7
// and 3. Trimming comes after the split, so "12, ,3" keeps an empty middle item.
QStringList listOption(const Context &c, const char *name)
{
    QStringList items;
    for (const QString &item : c.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts))
        items << item.trimmed();
    return items;
}

// What the counters of the context say beyond the message-pane lines, and the
// exit code they give together with the terminals' marks.
int outcome(const Context &c, const PersonTransferContext &transfer, int terminalsResult)
{
    // Each counter is paired with the advice printed after it; only positive counts print a line.
    const struct {
        int count;
        const char *what;
    } problems[] = {
        {transfer.personsNotStored,
         " person(s) could not be stored in the database (see the lines above); fix the database and run the command "
         "again"},
        {transfer.personsRefused,
         " person(s) were not sent: their number, card or password does not fit the terminal; correct them in the "
         "person editor"},
        {transfer.damagedTemplateFiles, " damaged template file(s) were not sent; download or enroll those fingers again"},
        {transfer.templateFilesNotSaved,
         " template(s) could not be saved; check that the Template folder is writable and has room, then download "
         "again"},
        {transfer.failuresOnTerminal,
         " transfer(s) failed on the terminal (see the lines above); check the link, and that the terminal list names "
         "the terminal's model and firmware, then run the command again"},
    };
    bool personsFailed = false;
    for (const auto &problem : problems) {
        if (problem.count <= 0)
            continue;
        c.err << problem.count << problem.what << Qt::endl;
        personsFailed = true;
    }
    // The per-terminal hint is printed only when no person counter was reported. Rows still marked
    // connected ("1") and rows whose caption is among the unreached ones are skipped, since other
    // lines already speak for those.
    if (terminalsResult != ExitOk && !personsFailed) {
        // A terminal that was reached but whose step failed (a page or the
        // counts not answered): the message pane said what failed, not what to do.
        for (int row : c.station.list.tickedRows()) {
            const TerminalRow &r = c.station.list.row(row);
            if (r.connected == QLatin1String("1") || c.surface.unreachedCaptions.contains(r.caption()))
                continue;
            c.err << "terminal " << r.clientNumber
                  << " did not finish (see the lines above); check the link, and that the terminal list names the "
                     "terminal's model and firmware, then run the command again"
                  << Qt::endl;
        }
    }
    // Any failed terminal step or any positive counter fails the run. For example, ExitOk with
    // personsRefused = 2 still returns ExitFailed.
    return terminalsResult != ExitOk || personsFailed ? ExitFailed : ExitOk;
}

int runOnTerminals(const Context &c, PersonCommand command)
{
    // The transfer context gathers the selection and the counters that outcome reads afterwards.
    PersonTransferContext transfer(c.station.tdm, c.station.appDir.path(), c.station.settings.AutoDisconnect);
    // A command that needs chosen persons refuses an empty --persons as a usage error before the
    // database is opened.
    if (NeedsSelectedPersons(command)) {
        const QStringList numbers = listOption(c, "persons");
        if (numbers.isEmpty())
            return c.usage(QStringLiteral("--persons ID,... is required"));
        if (!c.openDatabase())
            return ExitFailed;
        QStringList missing;
        QString error;
        // A database error is checked before the missing numbers. A single unknown number stops
        // the whole run before any terminal is chosen.
        transfer.selected = PersonTransferStore::PersonsByNumber(c.station.tdm, numbers, &missing, &error);
        if (!error.isEmpty()) {
            c.err << error << Qt::endl;
            return ExitFailed;
        }
        if (!missing.isEmpty()) {
            // The line is right; the persons are not there: the work fails.
            c.err << "not in the database: " << missing.join(QLatin1Char(',')) << " (persons list shows the persons there)"
                  << Qt::endl;
            return ExitFailed;
        }
    } else if (!c.openDatabase()) {
        return ExitFailed;
    }
    if (!c.chooseTerminals())
        return ExitFailed;
    // A false result from RunPersonCommand returns at once, without the counter lines from
    // outcome.
    if (!RunPersonCommand(c.station.session, command, transfer))
        return ExitFailed;
    return outcome(c, transfer, c.stepsResult());
}

} // namespace

int personsBackup(const Context &c)
{
    return runOnTerminals(c, PersonCommand::Backup);
}

int personsRestore(const Context &c)
{
    return runOnTerminals(c, PersonCommand::Restore);
}

int personsUpload(const Context &c)
{
    return runOnTerminals(c, PersonCommand::Upload);
}

int personsDownloadFingerprints(const Context &c)
{
    return runOnTerminals(c, PersonCommand::DownloadTemplates);
}

int personsDelete(const Context &c)
{
    // Confirmation is demanded only when --persons is given; without it, no --yes is asked for.
    if (c.isSet("persons") && !c.isSet("yes"))
        return c.usage(QStringLiteral("persons delete removes the persons from the terminals: add --yes"));
    return runOnTerminals(c, PersonCommand::Delete);
}

int personsEnroll(const Context &c)
{
    // Without --terminal, the first registered row is the one used.
    int row = 0;
    if (c.isSet("terminal")) {
        // Any result from chooseTerminal other than ExitOk is returned unchanged.
        if (const int chosen = c.chooseTerminal("persons enroll", &row); chosen != ExitOk)
            return chosen;
    } else {
        if (!c.openDatabase())
            return ExitFailed;
        if (c.station.list.rowCount() == 0) {
            c.err << "persons enroll: no terminal is registered; add one with: velora-cli terminal add" << Qt::endl;
            return ExitFailed;
        }
        // Only the first row's link mode decides whether to wait for dial-ins. A --dial-in-wait
        // that is not a number becomes 0.
        if (c.station.list.row(0).linkMode == QLatin1String("4") && c.startServer())
            c.station.waitForDialIns(c.value("dial-in-wait").toInt());
    }
    if (!StartEnrollmentOnTerminal(c.station.session, row)) {
        c.err << "terminal " << c.station.list.row(row).clientNumber
              << " did not start enrolling (see the line above); check that it is on and reachable, then try again"
              << Qt::endl;
        return ExitFailed;
    }
    c.out << "terminal " << c.station.list.row(row).clientNumber << " waits for person 1's finger" << Qt::endl;
    return ExitOk;
}

int personsSync(const Context &c)
{
    const QString source = c.value("from").trimmed();
    const QStringList targets = listOption(c, "to");
    if (source.isEmpty() || targets.isEmpty())
        return c.usage(QStringLiteral("persons sync: --from N (the terminal to copy) and --to N,... are required"));
    // Both sides are compared as trimmed text, so "--from 3 --to 3" is refused, while "03" and "3"
    // are treated as different.
    if (targets.contains(source))
        return c.usage(QStringLiteral("persons sync: the terminal --from cannot also be in --to"));
    if (!c.openDatabase())
        return ExitFailed;
    QStringList unknown;
    // Only the source and the targets are ticked; every number that is not registered is named in
    // one line.
    if (!c.station.tickOnly(QStringList{source} + targets, &unknown)) {
        c.err << "not registered: " << unknown.join(QLatin1Char(',')) << " (terminal list shows the terminals)"
              << Qt::endl;
        return ExitFailed;
    }
    // One dial-in terminal among the ticked rows is enough to start the server and wait.
    bool dialIn = false;
    for (int row : c.station.list.tickedRows())
        dialIn = dialIn || c.station.list.row(row).linkMode == QLatin1String("4");
    if (dialIn && c.station.startServer())
        c.station.waitForDialIns(c.value("dial-in-wait").toInt());
    // Target rows keep the order given in --to.
    QList<int> targetRows;
    for (const QString &target : targets)
        targetRows << c.station.rowOfNumber(target);
    PersonTransferContext transfer(c.station.tdm, c.station.appDir.path(), c.station.settings.AutoDisconnect);
    const bool copied = CopyTerminalPersons(c.station.session, transfer, c.station.rowOfNumber(source), targetRows);
    // When the copy failed, nothing was backed up and the source is not left connected, the source
    // counts as unread and nothing was sent, so outcome is skipped.
    if (!copied && transfer.backedUp.isEmpty() && c.station.list.row(c.station.rowOfNumber(source)).connected != QLatin1String("1")) {
        c.err << "the persons of terminal " << source
              << " could not be read; nothing was sent (check the terminal and run persons sync again)" << Qt::endl;
        return ExitFailed;
    }
    const int result = outcome(c, transfer, copied ? ExitOk : ExitFailed);
    // The closing line is added only when the copy itself failed, on top of the counter lines.
    if (result != ExitOk && !copied)
        c.err << "not every terminal took every person; the lines above say which, run persons sync again when the "
                 "terminals are back"
              << Qt::endl;
    return result;
}

} // namespace velora::cli
