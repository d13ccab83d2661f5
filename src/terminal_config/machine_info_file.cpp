/*
 * Reads and writes MachineInfo.dat, an INI file holding what the station last wrote to terminals.
 * It has one section each for the parameters and the bells, one per door zone and one per door
 * group. Every read loads the whole file afresh through IniFile, so nothing is cached between
 * calls. Every write sets all of one section's keys in a single setValues call and returns its
 * result and error text. Reads fall back to defaults or zero for missing keys, so a missing file
 * yields default values.
 */
#include "terminal_config/machine_info_file.h"

#include "common/ini_file.h"
#include "store/app_dir.h"

#include <QDateTime>

namespace velora {

namespace {
const QString kParameters = QStringLiteral("TCParam");
const QString kBells = QStringLiteral("RingTime");

// Section per zone: zone 5 reads and writes DoorTime5.
QString zoneSection(int number)
{
    return QStringLiteral("DoorTime%1").arg(number);
}

QString groupSection(int number)
{
    return QStringLiteral("DoorGroup%1").arg(number);
}

// A time as the file holds it ("8:30:00", "08:30", a date and time), read as a time of day.
QTime parseTime(const QString &text)
{
    // The formats are tried in order and the first valid time wins. "8:30:00" matches H:m:s.
    // "08:30" fails H:m:s and matches H:m. A text with a date part matches only the last two
    // formats, and its date is dropped.
    for (const char *format : {"H:m:s", "H:m", "yyyy-MM-dd H:m:s", "yyyy-MM-dd H:m"}) {
        // Formats that start with y include a date, so they go through QDateTime and only the time
        // is kept.
        const QTime t = format[0] == 'y' ? QDateTime::fromString(text, QString::fromLatin1(format)).time()
                                          : QTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    // An invalid QTime when no format fits, so readZone leaves that day's time as it was.
    return {};
}
} // namespace

MachineInfoFile::MachineInfoFile(QString path) : m_path(std::move(path)) {}

MachineInfoFile MachineInfoFile::in(const AppDir &appDir)
{
    return MachineInfoFile(appDir.filePath(QStringLiteral("MachineInfo.dat")));
}

void MachineInfoFile::readParameters(ParameterValues &v) const
{
    // Loaded per call: a change made by a write in between is seen.
    const IniDocument f = IniFile(m_path).load();
    auto text = [&f](const char *key, const char *fallback) {
        return f.value(kParameters, QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    auto index = [&f](const char *key, int fallback) { return f.intValue(kParameters, QString::fromLatin1(key), fallback); };
    v.password = text("CommPassword", "");
    v.sleep = text("SleepTime", "10");
    v.volume = text("Volume", "3");
    // index() reads choices stored as numbers, while text() keeps values that stay text, such as
    // SleepTime, whose default is "10".
    v.dateFormat = index("DTFormat", 0);
    v.timeFormat = index("TTFormat", 0);
    v.precision = index("VerPrecision", 1);
    v.recordAlarm = text("RecordAlarm", "1000");
    v.repeat = text("RepeatAtt", "5");
    v.workCode = index("WorkCode", 0);
    v.realTime = index("RealTime", 0);
    v.ring = index("Ring", 0);
    v.updateFP = index("UpdateFP", 1);
    v.wiegandMode = index("WiegandMode", 0);
    v.wiegandHead = text("WiegandHead", "");
    v.lockTime = text("LockTime", "5");
}

bool MachineInfoFile::writeParameters(const ParameterValues &v, QString *error)
{
    auto n = [](int i) { return QString::number(i); };
    return IniFile(m_path).setValues(kParameters,
                                     {{QStringLiteral("CommPassword"), v.password},
                                      {QStringLiteral("SleepTime"), v.sleep},
                                      {QStringLiteral("Volume"), v.volume},
                                      {QStringLiteral("Language"), n(v.language)},
                                      {QStringLiteral("DTFormat"), n(v.dateFormat)},
                                      {QStringLiteral("TTFormat"), n(v.timeFormat)},
                                      {QStringLiteral("VerPrecision"), n(v.precision)},
                                      {QStringLiteral("RecordAlarm"), v.recordAlarm},
                                      {QStringLiteral("RepeatAtt"), v.repeat},
                                      {QStringLiteral("WorkCode"), n(v.workCode)},
                                      {QStringLiteral("RealTime"), n(v.realTime)},
                                      {QStringLiteral("Ring"), n(v.ring)},
                                      {QStringLiteral("UpdateFP"), n(v.updateFP)},
                                      {QStringLiteral("WiegandMode"), n(v.wiegandMode)},
                                      {QStringLiteral("WiegandHead"), v.wiegandHead},
                                      {QStringLiteral("LockTime"), v.lockTime}},
                                     error);
}

BellSchedule MachineInfoFile::readBells() const
{
    const IniDocument f = IniFile(m_path).load();
    BellSchedule schedule;
    // firstEmptySlot stays 0 only when every slot is filled. Example: slots 1–3 filled and slot 4
    // empty gives three entries and firstEmptySlot 4.
    schedule.firstEmptySlot = 0;
    for (int n = 1; n <= BellSlotCount; ++n) {
        const QString time = f.value(kBells, QStringLiteral("RingTime%1").arg(n), QString());
        const int weekdays = f.intValue(kBells, QStringLiteral("RingWeek%1").arg(n), 0);
        // Reading stops at the first gap, so entries after an empty slot are never read.
        if (time.isEmpty() || weekdays == 0) {
            schedule.firstEmptySlot = n;
            break;
        }
        schedule.entries.append({time, weekdays});
    }
    return schedule;
}

bool MachineInfoFile::writeBells(const QList<BellEntry> &entries, QString *error)
{
    QList<QPair<QString, QString>> pairs;
    for (int n = 1; n <= BellSlotCount; ++n) {
        // Slots after the last entry are written as empty text and 0, which ends readBells there.
        // Entries beyond BellSlotCount are not written.
        const bool listed = n <= entries.size();
        pairs.append({QStringLiteral("RingTime%1").arg(n), listed ? entries[n - 1].time : QString()});
        pairs.append({QStringLiteral("RingWeek%1").arg(n), QString::number(listed ? entries[n - 1].weekdays : 0)});
    }
    return IniFile(m_path).setValues(kBells, pairs, error);
}

void MachineInfoFile::readZone(DoorZone &zone) const
{
    const IniDocument f = IniFile(m_path).load();
    const QString section = zoneSection(zone.number);
    // An empty or missing key sets 00:00; text that is not a time leaves the field unchanged.
    auto read = [&](const QString &key, QTime &into) {
        const QString text = f.value(section, key, QString());
        if (text.isEmpty()) {
            into = QTime(0, 0);
            return;
        }
        const QTime t = parseTime(text);
        if (t.isValid())
            into = t;
    };
    for (int d = 0; d < 7; ++d) {
        // Keys are numbered 1 to 7 for array indexes 0 to 6.
        read(QStringLiteral("StartTime%1").arg(d + 1), zone.start[static_cast<size_t>(d)]);
        read(QStringLiteral("EndTime%1").arg(d + 1), zone.end[static_cast<size_t>(d)]);
    }
}

bool MachineInfoFile::writeZone(const DoorZone &zone, QString *error)
{
    QList<QPair<QString, QString>> pairs;
    // Seconds are written too. parseTime reads them back with the H:m:s format.
    const QString format = QStringLiteral("HH:mm:ss");
    for (int d = 0; d < 7; ++d) {
        pairs.append({QStringLiteral("StartTime%1").arg(d + 1), zone.start[static_cast<size_t>(d)].toString(format)});
        pairs.append({QStringLiteral("EndTime%1").arg(d + 1), zone.end[static_cast<size_t>(d)].toString(format)});
    }
    return IniFile(m_path).setValues(zoneSection(zone.number), pairs, error);
}

DoorGroup MachineInfoFile::readGroup(int number) const
{
    const IniDocument f = IniFile(m_path).load();
    DoorGroup group;
    group.number = number;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // An empty or non-numeric value fails toInt. It and any number outside 1..DoorZoneCount
        // become 0, meaning no zone.
        const int zone = f.value(groupSection(number), QStringLiteral("DoorTimeID%1").arg(i + 1), QString()).toInt(&ok);
        group.zones[static_cast<size_t>(i)] = ok && zone >= 1 && zone <= DoorZoneCount ? zone : 0;
    }
    return group;
}

bool MachineInfoFile::writeGroup(const DoorGroup &group, QString *error)
{
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < 4; ++i) {
        const int zone = group.zones[static_cast<size_t>(i)];
        // No zone is written as empty text, which readGroup turns back into 0.
        pairs.append({QStringLiteral("DoorTimeID%1").arg(i + 1), zone > 0 ? QString::number(zone) : QString()});
    }
    return IniFile(m_path).setValues(groupSection(group.number), pairs, error);
}

} // namespace velora
