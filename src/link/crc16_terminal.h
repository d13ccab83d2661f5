#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace velora {

// The frame checksum: CRC-16/MCRF4XX (reflected 0x1021, start 0xFFFF, no final
// XOR). Frames carry it low byte first.
std::uint16_t crc16_terminal(const std::uint8_t *data, std::size_t count);
std::uint16_t crc16_terminal(const QByteArray &bytes);

} // namespace velora
