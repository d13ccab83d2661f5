#pragma once

#include "link/command_codes.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace velora {

// Request:  A5 | id (4, big-endian) | command | length (2, big-endian) | data | crc (2, low first)
// Response: A5 | id (4, big-endian) | command+0x80 | return code | length (2) | data | crc (2)
namespace TerminalFrame {
constexpr std::uint8_t StartByte = 0xA5;
constexpr int RequestHeaderSize = 8;
constexpr int ResponseHeaderSize = 9;
constexpr int ChecksumSize = 2;
constexpr int ResponseBufferSize = 600;
// The largest response that fits the 600-byte buffer.
constexpr int MaxResponseData = ResponseBufferSize - ResponseHeaderSize - ChecksumSize;

QByteArray buildRequest(std::uint32_t terminalId, std::uint8_t command, const QByteArray &data = {});
// The terminal side of the protocol (the simulated terminal, test fixtures).
QByteArray buildResponse(std::uint32_t terminalId, std::uint8_t responseCode, std::uint8_t returnCode,
                         const QByteArray &data = {});
// Recomputes the checksum of a complete request or response after its bytes changed.
void restamp(QByteArray &frame);
// True when the last two bytes are the checksum of the others, low byte first.
bool checksumOk(const std::uint8_t *frame, int length);
bool checksumOk(const QByteArray &frame);

std::uint32_t readU32(const std::uint8_t *p);
std::uint32_t readU24(const std::uint8_t *p);
std::uint16_t readU16(const std::uint8_t *p);
void appendU32(QByteArray &out, std::uint32_t v);
void appendU24(QByteArray &out, std::uint32_t v);
void appendU16(QByteArray &out, std::uint16_t v);
} // namespace TerminalFrame

// The 600-byte buffer every exchange receives its response frame into, from offset 0.
struct ResponseBuffer {
    std::array<std::uint8_t, TerminalFrame::ResponseBufferSize> bytes{};
    int length = 0;

    void clear()
    {
        bytes.fill(0);
        length = 0;
    }
    std::uint8_t responseCode() const { return bytes[5]; }
    std::uint8_t returnCode() const { return bytes[6]; }
    int dataLength() const { return bytes[7] * 256 + bytes[8]; }
    const std::uint8_t *data() const { return bytes.data() + TerminalFrame::ResponseHeaderSize; }
    std::uint32_t terminalId() const { return TerminalFrame::readU32(bytes.data() + 1); }
    // The acceptance rule of every command: the response code that answers it
    // (Cmd::replyCodeOf) and return code 0.
    bool isSuccessfulReplyTo(std::uint8_t command) const
    {
        return length >= TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize &&
               responseCode() == Cmd::replyCodeOf(command) && returnCode() == 0;
    }
    QByteArray frame() const { return QByteArray(reinterpret_cast<const char *>(bytes.data()), length); }
};

} // namespace velora
