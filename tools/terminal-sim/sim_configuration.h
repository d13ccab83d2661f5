#pragma once

#include "sim_command_group.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace velora::sim {

// The terminal's own settings: advanced parameters (0x32 / 0x33; the basic
// block of 0x31 lands in the terminal's configuration, which 0x30 reads),
// restart times (0x14 / 0x15), model settings (0x1C / 0x1D), status switch
// (0x20 / 0x21), status list (0x70 / 0x71), door zones (0x51), door groups
// (0x53) and bell slots (0x55). Everything sent is kept as sent, so tests see
// the bytes the station wrote; 0xFF in a written parameter byte keeps the old value.
class SimConfiguration : public SimCommandGroup {
public:
    SimConfiguration();

    bool answer(SimTerminal &terminal, std::uint8_t command, const QByteArray &data, QByteArray &out,
                std::uint8_t &returnCode) override;

    QByteArray advanced;        // 13 bytes as 0x32 answers them
    QByteArray restartTimes;    // 9 bytes
    QByteArray modelSettings;   // 8 bytes as 0x1C answers them
    QByteArray lastModelWrite;  // the 13 bytes of the last 0x1D
    QMap<int, QByteArray> statusSwitches;  // setting → 29 bytes
    QByteArray statusList;      // the last 0x71 data (161 or 321 bytes)
    QMap<int, QByteArray> doorZones;   // zone → 28 bytes
    QMap<int, QByteArray> doorGroups;  // group → 4 bytes
    QMap<int, QByteArray> bellSlots;   // slot → hour, minute, weekdays
    QList<int> bellSlotOrder;          // slots in the order they were written
    // An R8M terminal answers its model settings with this return code (it is not 0).
    std::uint8_t modelSettingsReturnCode = 0;
};

} // namespace velora::sim
