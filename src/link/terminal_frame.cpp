/*
 * Builds and checks the frames of the terminal protocol: requests and responses are assembled
 * field by field with big-endian numbers and closed by a CRC16 stored low byte first. The read and
 * append helpers are the big-endian field codecs, also used when reading frames; restamp and
 * checksumOk deal with the checksum of a complete frame.
 */
#include "link/terminal_frame.h"

#include "link/crc16_terminal.h"

namespace velora::TerminalFrame {

namespace {
void appendChecksum(QByteArray &frame)
{
    const std::uint16_t crc = crc16_terminal(frame);
    // Low byte first, unlike every other number in the frame: a CRC of 0x1234 is written 34 12.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
}
} // namespace

QByteArray buildRequest(std::uint32_t terminalId, std::uint8_t command, const QByteArray &data)
{
    Q_ASSERT(data.size() <= 0xFFFF);
    QByteArray frame;
    // The header is 8 bytes (start, 4-byte id, command, 2-byte length), so a request without data
    // is 10 bytes.
    frame.reserve(RequestHeaderSize + data.size() + ChecksumSize);
    frame.append(static_cast<char>(StartByte));
    appendU32(frame, terminalId);
    frame.append(static_cast<char>(command));
    appendU16(frame, static_cast<std::uint16_t>(data.size()));
    frame.append(data);
    appendChecksum(frame);
    return frame;
}

QByteArray buildResponse(std::uint32_t terminalId, std::uint8_t responseCode, std::uint8_t returnCode,
                         const QByteArray &data)
{
    Q_ASSERT(data.size() <= 0xFFFF);
    QByteArray frame;
    // The return code makes the header 9 bytes, so 6 data bytes give a 17-byte frame.
    frame.reserve(ResponseHeaderSize + data.size() + ChecksumSize);
    frame.append(static_cast<char>(StartByte));
    appendU32(frame, terminalId);
    frame.append(static_cast<char>(responseCode));
    frame.append(static_cast<char>(returnCode));
    appendU16(frame, static_cast<std::uint16_t>(data.size()));
    frame.append(data);
    appendChecksum(frame);
    return frame;
}

void restamp(QByteArray &frame)
{
    // Shorter frames are left alone; otherwise the last two bytes are replaced by the checksum of
    // the rest.
    if (frame.size() < ChecksumSize)
        return;
    frame.chop(ChecksumSize);
    appendChecksum(frame);
}

bool checksumOk(const std::uint8_t *frame, int length)
{
    // At least one byte must precede the checksum.
    if (length < ChecksumSize + 1)
        return false;
    const std::uint16_t crc = crc16_terminal(frame, static_cast<std::size_t>(length - ChecksumSize));
    const std::uint16_t sent = static_cast<std::uint16_t>(frame[length - 2] | (frame[length - 1] << 8));
    return crc == sent;
}

bool checksumOk(const QByteArray &frame)
{
    return checksumOk(reinterpret_cast<const std::uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
}

std::uint32_t readU32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t readU24(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

std::uint16_t readU16(const std::uint8_t *p)
{
    // High byte first: bytes 01 2C read as 300.
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void appendU32(QByteArray &out, std::uint32_t v)
{
    // Each cast keeps only the low eight bits of the shifted value.
    out.append(static_cast<char>(v >> 24));
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

void appendU24(QByteArray &out, std::uint32_t v)
{
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

void appendU16(QByteArray &out, std::uint16_t v)
{
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

} // namespace velora::TerminalFrame
