/*
 * Computes the frame checksum one byte at a time, using a 256-entry table that is built at compile
 * time.
 */
#include "link/crc16_terminal.h"

#include <array>

namespace velora {

namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kTable = makeTable();
// Checks the table at compile time: 128 shifts down to 1 in seven steps, and the eighth step gives
// 0x8408.
static_assert(kTable[1] == 0x1189 && kTable[128] == 0x8408, "reflected CCITT table");

} // namespace

std::uint16_t crc16_terminal(const std::uint8_t *data, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>(kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

std::uint16_t crc16_terminal(const QByteArray &bytes)
{
    return crc16_terminal(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
}

} // namespace velora
