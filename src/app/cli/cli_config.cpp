/*
 * Implements the command-line subcommands that read and change terminal configuration: parameters,
 * bell schedule, door zones and groups, the status list and the status switch. The get commands
 * read from the MachineInfo file in the station's app directory, from the station database, or
 * from one terminal over its link. They print either `KEY=VALUE`-style lines or, with `--json`,
 * one indented JSON object. The set commands follow a fixed order: check every argument and print
 * usage on the first bad one, then open the database, then run a batch over the chosen terminals
 * through `runBatch`. Bells and door zones are also written to the MachineInfo file after the
 * batch.
 */
#include "app/cli/cli_config.h"

#include "app/cli/cli_context.h"
#include "session/batch_run.h"
#include "store/db/status_cache.h"
#include "terminal_config/bell_schedule.h"
#include "terminal_config/door_zones.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/parameters.h"
#include "terminal_config/status_list.h"
#include "store/device_family.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace velora::cli {

namespace {

// Drops the first two positional arguments and returns the rest; for positionals `a b X=1 Y=2` it
// returns `X=1 Y=2`.
QStringList arguments(const Context &c)
{
    return c.options.positionalArguments().mid(2);
}

// Builds a fresh file object for the station's app directory on each call, so separate calls share
// no state.
MachineInfoFile machineInfo(const Context &c)
{
    return MachineInfoFile::in(c.station.appDir);
}

// Flushes right after writing, so the JSON is out before the command returns its exit code.
void printJson(const Context &c, const QJsonObject &object)
{
    c.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    c.out.flush();
}

// "08:00-17:30" → two times.
bool parseWindow(const QString &text, QTime *start, QTime *end)
{
    // A text with no dash or with more than one dash is refused before either output is touched.
    // "H:mm" also accepts a one-digit hour such as "8:00-17:30".
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    *start = QTime::fromString(parts[0], QStringLiteral("H:mm"));
    *end = QTime::fromString(parts[1], QStringLiteral("H:mm"));
    // Both outputs are written even when one half fails to parse, so callers must not use them
    // after a false return.
    return start->isValid() && end->isValid();
}

QString window(const QTime &start, const QTime &end)
{
    // Pads hours to two digits, so a window read as 8:00-17:30 prints as 08:00-17:30, the same
    // form `parseWindow` takes back.
    return start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + end.toString(QStringLiteral("HH:mm"));
}

// Runs a batch on --terminals (every terminal without it); 1 when a terminal did not take it.
// `first` is said once the terminals are known.
int runBatch(const Context &c, const BatchPlan &plan, const QString &first = QString())
{
    // When no terminals can be chosen, nothing is printed and no batch runs.
    if (!c.chooseTerminals())
        return ExitFailed;
    if (!first.isEmpty())
        c.out << first << Qt::endl;
    // A false return means the batch itself could not run. Otherwise `stepsResult` reports whether
    // every chosen terminal took it.
    if (!BatchRun(c.station.session, plan))
        return ExitFailed;
    return c.stepsResult();
}

// The parameters of one terminal, read over its link; nothing when it cannot be read.
std::optional<ParameterValues> readTerminalParameters(const Context &c, const QString &number, int family)
{
    // Ticks only this terminal, so the single-terminal run below cannot touch any other. A number
    // that is not registered fails here.
    if (!c.station.tickOnly({number})) {
        c.err << "not registered: " << number << Qt::endl;
        return std::nullopt;
    }
    const int row = c.station.rowOfNumber(number);
    // Rows whose link mode is the string "4" get the station server started, then a wait of
    // `--dial-in-wait` (read as an int), before the read is tried.
    if (c.station.list.row(row).linkMode == QLatin1String("4")) {
        c.station.startServer();
        c.station.waitForDialIns(c.value("dial-in-wait").toInt());
    }
    ParameterValues values;
    // The model is read before the parameters because `ReadParameters` runs only when
    // `GetTerminalModel` succeeds. The row's reachability is recorded whether the read works or
    // not.
    const bool read = RunSingleTerminal(c.station.session, row, [&](TerminalSession &s) {
        const bool ok = GetTerminalModel(s) && ReadParameters(s, family, values);
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
    // Nothing partly read is returned; a failed read yields only the message and an empty
    // optional.
    if (!read) {
        c.err << "the parameters of terminal " << number << " could not be read; check that it is reachable (velora-cli probe)"
              << Qt::endl;
        return std::nullopt;
    }
    return values;
}

} // namespace

int paramsGet(const Context &c)
{
    // `--terminal` is checked before the database is opened, so a missing option costs no database
    // work.
    if (!c.isSet("terminal"))
        return c.usage(QStringLiteral("params get: --terminal N is required"));
    if (!c.openDatabase())
        return ExitFailed;
    const QString number = c.value("terminal").trimmed();
    // The device family comes from the station settings, not from the terminal, and is passed on
    // to the parameter reader.
    const int family = c.station.settings.DeviceType;
    const std::optional<ParameterValues> read = readTerminalParameters(c, number, family);
    if (!read)
        return ExitFailed;
    const ParameterValues &values = *read;
    const auto pairs = ParameterPairs(values);
    if (c.isSet("json")) {
        // QJsonObject keeps its keys sorted and lets a repeated key overwrite the earlier one. The
        // text form below keeps the order of `pairs` instead.
        QJsonObject parameters;
        for (const auto &[key, value] : pairs)
            parameters.insert(key, value);
        printJson(c, {{QStringLiteral("terminal"), jsonNumber(number)}, {QStringLiteral("family"), family},
                      {QStringLiteral("parameters"), parameters}});
        return ExitOk;
    }
    for (const auto &[key, value] : pairs)
        c.out << key << '=' << value << Qt::endl;
    return ExitOk;
}

int paramsSet(const Context &c)
{
    const QStringList given = arguments(c);
    // With no pairs given, the usage line lists every accepted key, joined by spaces.
    if (given.isEmpty())
        return c.usage(QStringLiteral("params set: give KEY=VALUE pairs; the keys are ") + ParameterKeys().join(QLatin1Char(' ')));
    // The two options choose different sources for the values not given, so only one may be set.
    if (c.isSet("from-stored") && c.isSet("like"))
        return c.usage(QStringLiteral("params set: --from-stored and --like take the other values from two places; give one"));
    ParameterChanges changes;
    bool restartGiven = false;
    for (const QString &pair : given) {
        // `eq <= 0` refuses both a missing '=' (-1) and an empty key (0). An empty value is
        // allowed: "Key=" changes Key to "".
        const int eq = static_cast<int>(pair.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            return c.usage(QStringLiteral("params set: \"%1\" is not KEY=VALUE").arg(pair));
        changes.append({pair.left(eq), pair.mid(eq + 1)});
        // The match is case-insensitive, so "restarttime=..." also counts as a restart time being
        // given.
        restartGiven = restartGiven || pair.left(eq).compare(QLatin1String("RestartTime"), Qt::CaseInsensitive) == 0;
    }
    MachineInfoFile file = machineInfo(c);
    const int family = c.station.settings.DeviceType;
    // The values given are checked against the stored ones before any terminal is asked.
    ParameterValues values;
    file.readParameters(values);
    QString why;
    if (!ApplyParameterChanges(values, changes, &why))
        return c.usage(QStringLiteral("params set: ") + why);
    // Blocks are built from the stored values with the changes applied. Any refused value stops
    // the command before the database is opened or any terminal is contacted.
    ParameterBlocks blocks = BuildParameterBlocks(values, family);
    if (!blocks.refused.isEmpty())
        return c.usage(QStringLiteral("params set: these values cannot be sent, nothing was sent:\n") +
                       DescribeNotes(blocks.refused, false));
    // Clamped values are written back into `changes`, matched by key without regard to case. The
    // per-terminal change batch at the end then sends the clamped value, not the one typed.
    if (!blocks.adjusted.isEmpty()) {
        c.err << "out of range, sent as the nearest allowed value:\n" << DescribeNotes(blocks.adjusted, false) << Qt::endl;
        for (const ValueNote &note : blocks.adjusted)
            for (auto &change : changes)
                if (change.first.compare(note.key, Qt::CaseInsensitive) == 0)
                    change.second = note.sent;
    }
    // The database is opened only after all checks above have passed.
    if (!c.openDatabase())
        return ExitFailed;
    // With `--like`, the same changes are laid over the source terminal's values, and the blocks
    // are rebuilt from them. Refusals are checked again because the source may hold values the
    // stored file did not.
    if (c.isSet("like")) {
        const QString source = c.value("like").trimmed();
        std::optional<ParameterValues> like = readTerminalParameters(c, source, family);
        if (!like)
            return ExitFailed;
        ApplyParameterChanges(*like, changes, &why);
        blocks = BuildParameterBlocks(*like, family);
        if (!blocks.refused.isEmpty()) {
            c.err << "terminal " << source << " holds values that cannot be sent, nothing was sent:\n"
                  << DescribeNotes(blocks.refused, false) << Qt::endl;
            return ExitFailed;
        }
        // Every value, the given ones and the source terminal's, is written to the chosen
        // terminals. The message tells the user where the other values came from.
        return runBatch(c, WriteParametersBatch(blocks, *like, family, &file),
                        QStringLiteral("parameters not given: as terminal %1 holds them").arg(source));
    }
    if (c.isSet("from-stored")) {
        // The file keeps no restart time: each terminal keeps its own.
        return runBatch(c, WriteParametersBatch(blocks, values, family, &file, !restartGiven),
                        QStringLiteral("parameters not given: as last written from this station (MachineInfo.dat)"));
    }
    // With neither option, only the given keys are changed; the message says each terminal keeps
    // its own values for the rest.
    return runBatch(c, ChangeParametersBatch(changes, family, &file),
                    QStringLiteral("parameters not given: as each terminal holds them (read first)"));
}

int bellsGet(const Context &c)
{
    // Reads only the station file; no terminal is contacted and the database is not opened.
    const BellSchedule schedule = machineInfo(c).readBells();
    if (c.isSet("json")) {
        QJsonArray bells;
        for (const BellEntry &e : schedule.entries)
            bells.append(QJsonObject{{QStringLiteral("time"), e.time}, {QStringLiteral("weekdays"), e.weekdays}});
        printJson(c, {{QStringLiteral("bells"), bells}});
        return ExitOk;
    }
    // The text form, time/weekdays, is the same form `bells set` accepts.
    for (const BellEntry &e : schedule.entries)
        c.out << e.time << '/' << e.weekdays << Qt::endl;
    return ExitOk;
}

int bellsSet(const Context &c)
{
    QList<BellEntry> entries;
    // Each token must be one HH:MM/WEEKDAYS entry. The first bad token stops the command before
    // anything is sent.
    for (const QString &token : arguments(c)) {
        const QStringList parts = token.split(QLatin1Char('/'));
        BellEntry entry;
        bool ok = parts.size() == 2 && NormaliseBellTime(parts[0], &entry.time);
        // Base 0 makes `toInt` accept C-style prefixes: "0x3E" and "62" both give 62 (Monday to
        // Friday), while "010" is read as 8.
        entry.weekdays = ok ? parts[1].toInt(&ok, 0) : 0;
        // Weekdays is a bit mask, so 127 sets all seven day bits; 0 and any value above 127 are
        // refused.
        if (!ok || entry.weekdays < 1 || entry.weekdays > 127)
            return c.usage(QStringLiteral("bells set: \"%1\" is not HH:MM/WEEKDAYS (weekdays 1-127: 1 Sunday, 2 Monday, "
                                          "4 Tuesday ... 64 Saturday; 62 is Monday to Friday)")
                               .arg(token));
        // Each entry is checked against the entries already accepted from earlier tokens. With no
        // tokens, the list stays empty and an empty schedule is sent and written.
        const QString refusal = BellEntryRefusal(entries, entry);
        if (!refusal.isEmpty())
            return c.usage(QStringLiteral("bells set: %1 (%2)").arg(refusal, token));
        entries.append(entry);
    }
    MachineInfoFile file = machineInfo(c);
    // The first empty slot is taken from the file before the file is rewritten, and is passed to
    // the batch.
    const int firstEmpty = file.readBells().firstEmptySlot;
    if (!c.openDatabase())
        return ExitFailed;
    // The batch result is kept but does not stop the file write, which happens after the batch
    // whatever the result.
    const int result = runBatch(c, BellScheduleBatch(entries, firstEmpty));
    QString error;
    // A failed file write returns `ExitFailed` even when every terminal took the bells.
    if (!file.writeBells(entries, &error)) {
        c.err << file.path() << " could not be written (" << error << "): the terminals have the new bells, the station "
              << "does not remember them" << Qt::endl;
        return ExitFailed;
    }
    return result;
}

int doorZonesGet(const Context &c)
{
    const MachineInfoFile file = machineInfo(c);
    QJsonArray zones, groups;
    // Zones are read from the station file, numbered 1 to `DoorZoneCount`.
    for (int n = 1; n <= DoorZoneCount; ++n) {
        DoorZone zone;
        zone.number = n;
        file.readZone(zone);
        QStringList windows;
        // Seven windows per zone, Monday first as in the set usage. Each text line has the form
        // `--zone N` plus the windows, matching `door-zones set`.
        for (size_t d = 0; d < 7; ++d)
            windows << window(zone.start[d], zone.end[d]);
        if (c.isSet("json"))
            zones.append(QJsonObject{{QStringLiteral("zone"), n}, {QStringLiteral("windows"), QJsonArray::fromStringList(windows)}});
        else
            c.out << "--zone " << n << ' ' << windows.join(QLatin1Char(' ')) << Qt::endl;
    }
    // Groups run from `FirstDoorGroup` to `LastDoorGroup`; each text line has the form
    // `--door-group G` plus its zone numbers.
    for (int g = FirstDoorGroup; g <= LastDoorGroup; ++g) {
        const DoorGroup group = file.readGroup(g);
        QStringList list;
        QJsonArray numbers;
        for (int z : group.zones) {
            list << QString::number(z);
            numbers.append(z);
        }
        if (c.isSet("json"))
            groups.append(QJsonObject{{QStringLiteral("group"), g}, {QStringLiteral("zones"), numbers}});
        else
            c.out << "--door-group " << g << ' ' << list.join(QLatin1Char(' ')) << Qt::endl;
    }
    // The JSON is printed once, after both loops have filled the arrays.
    if (c.isSet("json"))
        printJson(c, {{QStringLiteral("zones"), zones}, {QStringLiteral("groups"), groups}});
    return ExitOk;
}

int doorZonesSet(const Context &c)
{
    const QStringList given = arguments(c);
    MachineInfoFile file = machineInfo(c);
    bool ok = false;
    // Exactly one of `--zone` and `--door-group` must be given; both or neither print usage.
    if (c.isSet("zone") == c.isSet("door-group"))
        return c.usage(QStringLiteral("door-zones set: --zone N with seven HH:MM-HH:MM windows (Monday first), or "
                                      "--door-group G with up to four zone numbers"));
    if (c.isSet("zone")) {
        DoorZone zone;
        zone.number = c.value("zone").toInt(&ok);
        // Exactly seven windows are required; six or eight is refused before any is parsed.
        if (!ok || zone.number < 1 || zone.number > DoorZoneCount || given.size() != 7)
            return c.usage(QStringLiteral("door-zones set: --zone 1-32 takes seven windows HH:MM-HH:MM, Monday first"));
        for (int d = 0; d < 7; ++d)
            if (!parseWindow(given[d], &zone.start[static_cast<size_t>(d)], &zone.end[static_cast<size_t>(d)]))
                return c.usage(QStringLiteral("door-zones set: \"%1\" is not HH:MM-HH:MM").arg(given[d]));
        if (!c.openDatabase())
            return ExitFailed;
        // As with bells, the batch runs first and the file is written afterwards whatever the
        // batch result.
        const int result = runBatch(c, DoorZoneBatch(zone));
        QString error;
        if (!file.writeZone(zone, &error)) {
            c.err << file.path() << " could not be written: " << error << Qt::endl;
            return ExitFailed;
        }
        return result;
    }
    DoorGroup group;
    group.number = c.value("door-group").toInt(&ok);
    // Up to four zone numbers; with fewer, the later positions keep whatever a default `DoorGroup`
    // holds.
    if (!ok || group.number < FirstDoorGroup || group.number > LastDoorGroup || given.size() > 4)
        return c.usage(QStringLiteral("door-zones set: --door-group 2-16 takes up to four zone numbers 0-32 (0: none)"));
    for (int i = 0; i < given.size(); ++i) {
        const int zone = given[i].toInt(&ok);
        // Zone 0 is accepted, which the usage text gives as "none".
        if (!ok || zone < 0 || zone > DoorZoneCount)
            return c.usage(QStringLiteral("door-zones set: \"%1\" is no zone number 0-32").arg(given[i]));
        group.zones[static_cast<size_t>(i)] = zone;
    }
    if (!c.openDatabase())
        return ExitFailed;
    const int result = runBatch(c, DoorGroupBatch(group));
    QString error;
    if (!file.writeGroup(group, &error)) {
        c.err << file.path() << " could not be written: " << error << Qt::endl;
        return ExitFailed;
    }
    return result;
}

namespace {

// What records show for status id: its name, or the word for an unnamed one.
QString statusShown(const Context &c, int id)
{
    // A status with a name shows that name; one without shows the cache's description instead.
    const StatusEntry &e = c.station.statusCache.at(id);
    return StatusNamed(id, e.StatusText) ? e.StatusText : c.station.statusCache.description(id);
}

// status-list get --terminal N: the list the terminal keeps beside the station's table.
int statusListOfTerminal(const Context &c)
{
    int row = -1;
    // `chooseTerminal` fills `row` and returns `ExitOk`; any other value is an exit code to pass
    // straight back.
    if (const int chosen = c.chooseTerminal("status-list get", &row); chosen != ExitOk)
        return chosen;
    const QString number = c.value("terminal").trimmed();
    // The cache is seeded before the terminal is read, so the station column below reflects the
    // table.
    SeedStatus(c.station.tdm, c.station.statusCache);
    TerminalStatusList held;
    if (!ReadStatusListOf(c.station.session, row, &held)) {
        c.err << "the status list of terminal " << number
              << " could not be read; nothing of it is shown. Check that it is reachable (velora-cli probe) and try again"
              << Qt::endl;
        return ExitFailed;
    }
    // The terminal may hold fewer names than `StatusCache::Size`. Ids at or past `count` get JSON
    // null, or "(none)" in the text form.
    const int count = static_cast<int>(held.names.size());
    if (c.isSet("json")) {
        QJsonArray statuses;
        for (int id = 0; id < StatusCache::Size; ++id) {
            const StatusEntry &e = c.station.statusCache.at(id);
            statuses.append(QJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("char"), e.StatusChar},
                                        {QStringLiteral("text"), e.StatusText},
                                        {QStringLiteral("named"), StatusNamed(id, e.StatusText)},
                                        {QStringLiteral("shown"), c.station.statusCache.description(id)},
                                        {QStringLiteral("terminal"), id < count ? QJsonValue(held.names[id]) : QJsonValue()}});
        }
        printJson(c, {{QStringLiteral("terminal"), jsonNumber(number)},
                      {QStringLiteral("form"), held.wide ? QStringLiteral("wide") : QStringLiteral("short")},
                      {QStringLiteral("count"), count},
                      {QStringLiteral("statuses"), statuses}});
        return ExitOk;
    }
    // For example: "terminal 5 holds 1 name (short form)", using the plural only when the count is
    // not 1.
    c.out << "terminal " << number << " holds " << count << (count == 1 ? " name" : " names") << " ("
          << (held.wide ? "wide" : "short") << " form); ID=station name | terminal's name:" << Qt::endl;
    for (int id = 0; id < StatusCache::Size; ++id) {
        const StatusEntry &e = c.station.statusCache.at(id);
        const QString station = StatusNamed(id, e.StatusText) ? e.StatusText
                                                              : c.station.statusCache.description(id) + QStringLiteral(" (no name set)");
        c.out << id << '=' << station << " | " << (id < count ? held.names[id] : QStringLiteral("(none)")) << Qt::endl;
    }
    return ExitOk;
}

} // namespace

int statusListGet(const Context &c)
{
    // With `--terminal`, the terminal's own list is shown; `statusListOfTerminal` chooses the
    // terminal itself.
    if (c.isSet("terminal"))
        return statusListOfTerminal(c);
    if (!c.openDatabase())
        return ExitFailed;
    SeedStatus(c.station.tdm, c.station.statusCache);
    QJsonArray statuses;
    for (int id = 0; id < StatusCache::Size; ++id) {
        const StatusEntry &e = c.station.statusCache.at(id);
        if (c.isSet("json"))
            statuses.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("char"), e.StatusChar},
                                        {QStringLiteral("text"), e.StatusText}, {QStringLiteral("named"), StatusNamed(id, e.StatusText)},
                                        {QStringLiteral("shown"), c.station.statusCache.description(id)}});
        else if (StatusNamed(id, e.StatusText))
            c.out << id << '=' << e.StatusText << Qt::endl;
        else  // what records show for it; the terminals get no name for it
            c.out << id << '=' << c.station.statusCache.description(id) << " (no name set)" << Qt::endl;
    }
    if (c.isSet("json"))
        printJson(c, {{QStringLiteral("statuses"), statuses}});
    return ExitOk;
}

int statusListSet(const Context &c)
{
    QList<QPair<int, QString>> names;
    for (const QString &pair : arguments(c)) {
        const int eq = static_cast<int>(pair.indexOf(QLatin1Char('=')));
        bool ok = false;
        // A pair with no '=' gives id -1 with `ok` false. The id must be 0 to `StatusCount`-1, and
        // the name may be empty.
        const int id = eq > 0 ? pair.left(eq).toInt(&ok) : -1;
        if (!ok || id < 0 || id >= StatusCount)
            return c.usage(QStringLiteral("status-list set: \"%1\" is not ID=NAME with ID 0-15").arg(pair));
        names.append({id, pair.mid(eq + 1)});
    }
    if (!c.openDatabase())
        return ExitFailed;
    TDM &dm = c.station.tdm;
    SeedStatus(dm, c.station.statusCache);
    for (const auto &[id, text] : names) {
        // One update per pair, in argument order, so a repeated id keeps its last name. On a
        // failed update the command stops, and the updates already made stay in the table.
        const QSqlQuery update = dm.run(QStringLiteral("Update Status set StatusText=:StatusText where Statusid=:Statusid"), {text, id});
        if (!update.isActive()) {
            c.err << dm.explain(update.lastError()) << Qt::endl;
            return ExitFailed;
        }
    }
    // Seeded again so the cache reflects the new texts before the full list is read back.
    SeedStatus(dm, c.station.statusCache);
    QString error;
    const QStringList texts = ReadStatusNames(dm, &error);
    if (!error.isEmpty()) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // The whole name list read from the database is sent, not only the ids just changed.
    return runBatch(c, StatusListBatch(texts));
}

namespace {

// Index 0 is Monday, matching the order `--week` takes.
const char *const kWeekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// --week: seven HH:MM-HH:MM ranges, Monday first, separated by commas.
bool parseWeek(const QString &text, StatusSwitch *setting)
{
    // Exactly seven comma-separated ranges; each is trimmed, so "08:00-12:00, 09:00-13:00" with
    // spaces is accepted.
    const QStringList days = text.split(QLatin1Char(','));
    if (days.size() != 7)
        return false;
    for (size_t d = 0; d < 7; ++d)
        if (!parseWindow(days[static_cast<int>(d)].trimmed(), &setting->start[d], &setting->end[d]))
            return false;
    return true;
}

} // namespace

int statusSwitchGet(const Context &c)
{
    int row = -1;
    if (const int chosen = c.chooseTerminal("status-switch get", &row); chosen != ExitOk)
        return chosen;
    const QString number = c.value("terminal").trimmed();
    // A missing or non-numeric `--setting` reads as 0.
    const int settingNumber = c.value("setting").toInt();
    SeedStatus(c.station.tdm, c.station.statusCache);
    StatusSwitch setting;
    // On failure, a known model lacking `CapTenFingersAndPhotos` is reported as having no status
    // switch; otherwise the read is reported as failed.
    if (!ReadStatusSwitchFromFirstTicked(c.station.session, settingNumber, &setting)) {
        const QString model = c.station.session.current.model;
        if (!model.isEmpty() && !ModelHasCapability(model, CapTenFingersAndPhotos))
            c.err << "terminal " << number << " (model " << model << ") has no status switch" << Qt::endl;
        else
            c.err << "setting " << settingNumber << " of terminal " << number
                  << " could not be read; check that it is reachable (velora-cli probe) and try again" << Qt::endl;
        return ExitFailed;
    }
    const int status = setting.status;
    // A status outside 0 to `StatusCache::Size`-1 leaves the name null. JSON then shows null, and
    // the text form says there is no such status.
    const QString name = status >= 0 && status < StatusCache::Size ? statusShown(c, status) : QString();
    if (c.isSet("json")) {
        QJsonArray week;
        for (size_t d = 0; d < 7; ++d)
            week.append(QJsonObject{{QStringLiteral("day"), QLatin1String(kWeekdays[d])},
                                    {QStringLiteral("start"), setting.start[d].toString(QStringLiteral("HH:mm"))},
                                    {QStringLiteral("end"), setting.end[d].toString(QStringLiteral("HH:mm"))}});
        printJson(c, {{QStringLiteral("terminal"), jsonNumber(number)},
                      {QStringLiteral("setting"), settingNumber},
                      {QStringLiteral("status"), status},
                      {QStringLiteral("statusName"), name.isNull() ? QJsonValue() : QJsonValue(name)},
                      {QStringLiteral("week"), week}});
        return ExitOk;
    }
    for (size_t d = 0; d < 7; ++d)
        c.out << kWeekdays[d] << ' ' << window(setting.start[d], setting.end[d]) << Qt::endl;
    c.out << "status " << status << ' ' << (name.isNull() ? QStringLiteral("(no such status on this station)") : name)
          << Qt::endl;
    return ExitOk;
}

int statusSwitchSet(const Context &c)
{
    StatusSwitch setting;
    // `--setting` and `--status` are not range-checked here; non-numeric text gives 0.
    setting.setting = c.value("setting").toInt();
    setting.status = c.value("status").toInt();
    if (!parseWeek(c.value("week"), &setting))
        return c.usage(QStringLiteral("status-switch set: --week takes seven HH:MM-HH:MM ranges, Monday first, separated by "
                                      "commas (08:00-12:00,08:00-12:00,08:00-12:00,08:00-12:00,08:00-12:00,00:00-00:00,"
                                      "00:00-00:00), not \"%1\"")
                           .arg(c.value("week")));
    if (!c.openDatabase())
        return ExitFailed;
    // A model without the status switch is left unchanged with its line, and counts as not done.
    BatchPlan plan = StatusSwitchBatch(setting);
    // The counter is shared so every copy of the wrapped step below counts into the same int.
    auto notDone = std::make_shared<int>(0);
    // Wraps the plan's step to count terminals whose step returned false, passing each result on
    // unchanged.
    plan.step = [step = plan.step, notDone](TerminalSession &s) {
        const bool ok = step(s);
        if (!ok)
            ++*notDone;
        return ok;
    };
    const int result = runBatch(c, plan);
    // A batch that reports `ExitOk` still returns `ExitFailed` if any terminal's step was not
    // done. Any other result passes through.
    return result == ExitOk && *notDone > 0 ? ExitFailed : result;
}

} // namespace velora::cli
