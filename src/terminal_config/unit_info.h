#pragma once

#include <QString>
#include <functional>
#include <cstdint>

namespace velora {

class TerminalSession;

// The terminal information dialog ("终端信息"): counts, firmware version and
// serial number of the selected terminal.

// Command 0x3C, as the record download reads it: six 24-bit counts.
struct TerminalCounts {
    static constexpr int Size = 18;
    std::uint32_t persons = 0, fingerprints = 0, passwords = 0, cards = 0, allRecords = 0, newRecords = 0;
    static TerminalCounts decode(const std::uint8_t *bytes);
};
// A failure writes Msg119.
bool ReadTerminalCounts(TerminalSession &session, TerminalCounts *counts);

// Command 0x24: up to 16 characters, ending early at a 0 byte. Msg139 on failure.
bool ReadSerialNumber(TerminalSession &session, QString *serial);

// Firmware older than "02" in characters 7 and 8 (or unread) has no serial
// number: its machine number (0x46) stands in for it.
bool SerialIsMachineNumber(const QString &firmware);

// The eight fields of the dialog, Edit1 to Edit8; empty where nothing was read.
struct UnitInfo {
    QString persons, fingerprints, passwords, cards, newRecords, allRecords, firmware, serial;
};

// S_Get on the open link of the current terminal. Each failure tells the
// operator Msg139 and marks the row unreachable; counts or model failing end
// the reading, a failed version read goes on. True when every step answered.
bool ReadUnitInfo(TerminalSession &session, UnitInfo *info);

// The command: the dialog runs with the link held open (OperationRunning set).
bool UnitInfoCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog);

} // namespace velora
