#pragma once

#include "sim_terminal.h"

#include <optional>

namespace velora::sim {

// Parses KIND[:CMD[:N[:PARAM]]], for example "bad-crc:0x40:2" (the second answer
// to 0x40 has a wrong checksum) or "trickle:0:0:5" (every answer byte by byte,
// 5 ms apart).
std::optional<FaultRule> parseFault(const QString &text, QString *error);
QString faultHelp();

} // namespace velora::sim
