#pragma once

#include "session/batch_run.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace velora {

class TerminalSession;

// The bell schedule ("打铃设置"): up to 30 ringing times, each on chosen
// weekdays, written slot by slot (0x55). Terminals are never asked for theirs.

constexpr int BellSlotCount = 30;

// Bit 0 Sunday, bit 1 Monday ... bit 6 Saturday.
enum WeekdayBit : int { Sunday = 1, Monday = 2, Tuesday = 4, Wednesday = 8, Thursday = 16, Friday = 32, Saturday = 64 };

struct BellEntry {
    QString time;  // "HH:MM" as entered
    int weekdays = 0;
    bool operator==(const BellEntry &o) const { return time == o.time && weekdays == o.weekdays; }
};

// The schedule as the dialog loaded it from MachineInfo.dat.
struct BellSchedule {
    QList<BellEntry> entries;
    // The number of the first pair that was empty in the file; 0 when all 30 were filled.
    int firstEmptySlot = 1;
};

// The 4-byte payload of one slot: slot, hour, minute, weekdays.
QByteArray BellSlotData(int slot, int hour, int minute, int weekdays);
// Every payload one terminal is sent, in order: the entries, then cleared
// slots up to and including the first one that was empty in the file.
QList<QByteArray> BellSlotPayloads(const QList<BellEntry> &entries, int firstEmptySlot);

// Why an entry cannot be added to the list (the Msg90 or Msg91 text), empty when it can.
QString BellEntryRefusal(const QList<BellEntry> &entries, const BellEntry &entry);
// "7:5" and "07:05" read the same; false for no time of day.
bool NormaliseBellTime(const QString &text, QString *normalised);

// One slot; no line of its own.
bool WriteBellSlot(TerminalSession &session, const QByteArray &payload);
// Every slot: Msg8 after the last, Msg7 at the first that fails.
bool WriteBellSchedule(TerminalSession &session, const QList<BellEntry> &entries, int firstEmptySlot);
// The bell batch: models without a bell schedule get the Msg99 line and keep their mark.
BatchPlan BellScheduleBatch(const QList<BellEntry> &entries, int firstEmptySlot);

} // namespace velora
