#pragma once

#include <QByteArray>
#include <cstdint>

namespace velora {

// One attendance record as terminals send and receive it: 14 bytes, numbers big-endian.
struct AttendanceRecord {
    static constexpr int Size = 14;

    std::uint64_t personId = 0;    // 40 bits
    std::uint32_t timeSeconds = 0; // decoded by the terminal's time format
    std::uint8_t attFlag = 0;      // AttFlag: how the person was verified
    std::uint8_t status = 0;       // index into the StatusCache; 0 clock-in, 1 clock-out
    std::uint32_t workCode = 0;    // 24 bits

    static AttendanceRecord decode(const std::uint8_t *bytes);
    QByteArray encode() const;
};

// The answer to command 0x3C: six 24-bit counts.
struct RecordCounts {
    static constexpr int Size = 18;

    std::uint32_t persons = 0;
    std::uint32_t fingerprints = 0;
    std::uint32_t passwords = 0;
    std::uint32_t cards = 0;
    std::uint32_t allRecords = 0;
    std::uint32_t newRecords = 0;

    static RecordCounts decode(const std::uint8_t *bytes);
};

} // namespace velora
