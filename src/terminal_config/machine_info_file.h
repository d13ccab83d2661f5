#pragma once

#include "terminal_config/bell_schedule.h"
#include "terminal_config/door_zones.h"
#include "terminal_config/parameters.h"

#include <QString>

namespace velora {

class AppDir;

// MachineInfo.dat: what the station last wrote to terminals — the parameters
// (TCParam), the bell schedule (RingTime), door zones (DoorTime1..32) and
// door groups (DoorGroup2..16). The station's only memory of schedules that
// terminals are never asked for. Each save rewrites the file at once through
// the settings' INI code: a failed write (a full disk) leaves the old file.
class MachineInfoFile {
public:
    explicit MachineInfoFile(QString path);
    static MachineInfoFile in(const AppDir &appDir);
    QString path() const { return m_path; }

    // TCParam over values: the fields the file keeps, defaults for missing keys.
    void readParameters(ParameterValues &values) const;
    bool writeParameters(const ParameterValues &values, QString *error = nullptr);

    // RingTime, in order until the first pair with an empty time or no weekday.
    BellSchedule readBells() const;
    // All 30 pairs at once: the entries, then empty texts and 0.
    bool writeBells(const QList<BellEntry> &entries, QString *error = nullptr);

    // DoorTime<number> over zone's times: an empty text gives 00:00, a text
    // that is no time leaves that time as it was.
    void readZone(DoorZone &zone) const;
    bool writeZone(const DoorZone &zone, QString *error = nullptr);
    // DoorGroup<number>: a missing or empty key is no zone.
    DoorGroup readGroup(int number) const;
    bool writeGroup(const DoorGroup &group, QString *error = nullptr);

private:
    QString m_path;
};

} // namespace velora
