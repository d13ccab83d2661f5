/*
 * Converts 14-byte attendance records and the 18-byte counts answer to and from structs, using
 * TerminalFrame's big-endian helpers. Callers of decode must supply at least Size bytes.
 */
#include "records/attendance_record.h"

#include "link/terminal_frame.h"

namespace velora {

using namespace TerminalFrame;

AttendanceRecord AttendanceRecord::decode(const std::uint8_t *p)
{
    AttendanceRecord r;
    // Byte 0 supplies the top 8 bits of the 40-bit id. For example, bytes 01 00 00 00 02 give
    // 0x100000002, which is 4294967298.
    r.personId = (std::uint64_t(p[0]) << 32) | readU32(p + 1);
    r.timeSeconds = readU32(p + 5);
    r.attFlag = p[9];
    r.status = p[10];
    r.workCode = readU24(p + 11);
    return r;
}

QByteArray AttendanceRecord::encode() const
{
    QByteArray out;
    out.reserve(Size);
    out.append(static_cast<char>((personId >> 32) & 0xFF));
    appendU32(out, static_cast<std::uint32_t>(personId));
    appendU32(out, timeSeconds);
    out.append(static_cast<char>(attFlag));
    out.append(static_cast<char>(status));
    // Bits of workCode above 24 are dropped.
    appendU24(out, workCode & 0xFFFFFF);
    return out;
}

RecordCounts RecordCounts::decode(const std::uint8_t *p)
{
    RecordCounts c;
    c.persons = readU24(p);
    c.fingerprints = readU24(p + 3);
    c.passwords = readU24(p + 6);
    c.cards = readU24(p + 9);
    c.allRecords = readU24(p + 12);
    c.newRecords = readU24(p + 15);
    return c;
}

} // namespace velora
