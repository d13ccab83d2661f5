#pragma once

#include "session/batch_run.h"

#include <QByteArray>
#include <QTime>
#include <array>

namespace velora {

class TerminalSession;

// Door time zones (0x51, zones 1-32) and door groups (0x53, groups 2-16), "时段/组 设置".

constexpr int DoorZoneCount = 32;
constexpr int FirstDoorGroup = 2;
constexpr int LastDoorGroup = 16;

// One zone: an opening window per day, Monday first (index 0) and Sunday last.
struct DoorZone {
    int number = 1;
    std::array<QTime, 7> start{};
    std::array<QTime, 7> end{};

    DoorZone();
    // 29 bytes: the number, then per day start hour, start minute, end hour, end minute.
    QByteArray encode() const;
};

// One group: up to four zones, 0 for none.
struct DoorGroup {
    int number = FirstDoorGroup;
    std::array<int, 4> zones{};
    // 5 bytes: the number, then the four zones.
    QByteArray encode() const;
};

// Lines Msg10 / Msg9 and Msg12 / Msg11.
bool WriteDoorZone(TerminalSession &session, const DoorZone &zone);
bool WriteDoorGroup(TerminalSession &session, const DoorGroup &group);
// The batches; models without door zones get the Msg99 line and keep their mark.
BatchPlan DoorZoneBatch(const DoorZone &zone);
BatchPlan DoorGroupBatch(const DoorGroup &group);

} // namespace velora
