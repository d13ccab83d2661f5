#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace velora {

class TerminalSession;

// The terminal's machine number ("设置机器号"): commands 0x74/0x75, and
// 0x46/0x47 on models with the extended identity. Four bytes, big-endian.
QByteArray MachineNumberData(std::uint32_t number);

// Each failure writes Msg139.
bool ReadMachineNumber(TerminalSession &session, std::uint32_t *number);
bool ReadMachineNumberOld(TerminalSession &session, std::uint32_t *number);
// Msg192 or Msg191.
bool WriteMachineNumber(TerminalSession &session, std::uint32_t number);
bool WriteMachineNumberOld(TerminalSession &session, std::uint32_t number);

// The number typed: 1 when the text is not a number.
std::uint32_t MachineNumberFromText(const QString &text);
// IM7666 and IM9666 keep their number in one byte: only 1 to 255 is sent them.
bool MachineNumberFits(const QString &model, std::uint32_t number);

// Opening the dialog: the model read afresh (never the list's cache, which it
// leaves alone), then the number by the model's command. `dialogOpens` is
// false when the link or the model read failed; a failed number read still
// opens it (Msg139 box, the row marked unreachable).
struct MachineNumberReading {
    bool dialogOpens = false;
    bool numberRead = false;
    std::uint32_t number = 0;
    QString model;
};
MachineNumberReading ReadMachineNumberCommand(TerminalSession &session, int row);

// "确定": the number by the model's command, marking the row by the outcome.
// False also when the link did not open; *linkOpened tells them apart (the
// dialog stays open only then).
bool WriteMachineNumberCommand(TerminalSession &session, int row, const QString &model, const QString &typed,
                               bool *linkOpened = nullptr);

} // namespace velora
