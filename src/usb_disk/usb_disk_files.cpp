/*
 * Encodes and decodes the fixed-size records of the USB-disk files: attendance records, three
 * person layouts and finger templates. Every file is a header holding a 3-byte record count, then
 * whole records of one size as LayoutOf gives them. YG puts the count after a 3-byte mark. All
 * numbers are big-endian; decoders read raw pointers and need a full record's bytes.
 */
#include "usb_disk/usb_disk_files.h"

#include "common/code_page.h"
#include "terminal_config/password_code.h"

#include <functional>

namespace velora {

namespace {

std::uint64_t readNumber(const char *data, int bytes)
{
    std::uint64_t v = 0;
    // Bytes are read big-endian, so 00 01 2C gives 300; at most eight bytes fit the result.
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(data[i]);
    return v;
}

void appendNumber(QByteArray &out, std::uint64_t value, int bytes)
{
    // The most significant byte is written first, and high bits that do not fit are dropped, so
    // 300 in three bytes gives 00 01 2C.
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool allFF(const char *data, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (static_cast<std::uint8_t>(data[i]) != 0xFF)
            return false;
    // A length of zero gives true.
    return true;
}

// Bytes up to the first zero, at most n.
QByteArray untilZero(const char *data, int n)
{
    int length = 0;
    while (length < n && data[length] != 0)
        ++length;
    return QByteArray(data, length);
}

// Whole characters only: a name cut in the middle of a character would show a
// broken last sign on the terminal.
QByteArray encodedWithin(const QString &text, int maxBytes, const std::function<QByteArray(const QString &)> &encode)
{
    // Each character is encoded alone, a surrogate pair counting as one, and the loop stops at the
    // first that would overflow. In UTF-8 with a 64-byte limit, 3-byte characters stop after the
    // twenty-first, at 63 bytes.
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = encode(text.mid(i, n));
        if (out.size() + bytes.size() > maxBytes)
            break;
        out += bytes;
        i += n;
    }
    return out;
}

QByteArray zeroPadded(QByteArray bytes, int size)
{
    // Longer input is cut and shorter input is filled with zeros, giving exactly size bytes.
    bytes.truncate(size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QByteArray cardBytes(std::uint32_t card)
{
    // Card 0 is written as four 0xFF bytes; UsbPerson::decode turns all-0xFF back into 0.
    if (card == 0)
        return QByteArray(4, '\xFF');
    QByteArray out;
    appendNumber(out, card, 4);
    return out;
}

} // namespace

UsbFileLayout LayoutOf(UsbFileKind kind)
{
    // Person sizes follow the field order in UsbPerson::encode: YG2 is 5+3+4+10+6=28, YG5 is
    // 5+4+4+20+6=39 and YG is 5+3+4+64+6=82. The last six bytes are department, door group, verify
    // mode, two UFP bytes and the flag.
    switch (kind) {
    case UsbFileKind::Records: return {3, UsbAttendanceRecord::Size};
    case UsbFileKind::PersonsYg2: return {3, 28};
    case UsbFileKind::PersonsYg5: return {3, 39};
    case UsbFileKind::PersonsYg: return {6, 82};
    case UsbFileKind::Templates: return {3, UsbTemplateRecord::Size};
    }
    // A record size of 1 keeps the division in UsbFileLengthFits defined.
    return {3, 1};
}

bool UsbFileLengthFits(UsbFileKind kind, qint64 length)
{
    const UsbFileLayout layout = LayoutOf(kind);
    // For example, YG2 with two persons is 3+2*28=59 bytes and fits, while 60 leaves a remainder
    // and does not; lengths below the header fail.
    return length >= layout.header && (length - layout.header) % layout.record == 0
           && (length - layout.header) / layout.record <= MaxUsbRecordCount;
}

qint64 UsbFileCount(UsbFileKind kind, const QByteArray &header)
{
    // YG's first three bytes are a mark the readers pass over.
    const int at = kind == UsbFileKind::PersonsYg ? 3 : 0;
    // A header too short to hold the count gives 0.
    if (header.size() < at + 3)
        return 0;
    return static_cast<qint64>(readNumber(header.constData() + at, 3));
}

QByteArray UsbFileHeader(UsbFileKind kind, qint64 count)
{
    QByteArray out;
    // The mark bytes are written as they stand, ahead of the count.
    if (kind == UsbFileKind::PersonsYg)
        out = QByteArray("\xA5\x01\x25", 3);
    appendNumber(out, static_cast<std::uint64_t>(count), 3);
    return out;
}

UsbAttendanceRecord UsbAttendanceRecord::decode(const char *data)
{
    UsbAttendanceRecord r;
    r.personId = readNumber(data, 5);
    r.seconds = static_cast<std::uint32_t>(readNumber(data + 5, 4));
    r.attFlag = static_cast<std::uint8_t>(data[9]);
    r.status = static_cast<std::uint8_t>(data[10]);
    r.workCode = static_cast<std::uint32_t>(readNumber(data + 11, 3));
    return r;
}

QByteArray UsbAttendanceRecord::encode() const
{
    QByteArray out;
    appendNumber(out, personId, 5);
    appendNumber(out, seconds, 4);
    out.append(static_cast<char>(attFlag));
    out.append(static_cast<char>(status));
    appendNumber(out, workCode, 3);
    return out;
}

QDateTime UsbAttendanceRecord::time() const
{
    // Seconds are counted from midnight of the fixed starting day in the code, in local time.
    return QDateTime(QDate(2000, 1, 2), QTime(0, 0)).addSecs(seconds);
}

int UsbPersonFlagByte(int privilege, std::uint32_t card)
{
    // Privilege 3 gives 0xC0 and every other privilege 0x40. A card with a non-zero top byte adds
    // 0x10, so privilege 3 with card 0x01000000 gives 0xD0.
    int flag = privilege == 3 ? 0xC0 : 0x40;
    if (card != 0 && (card >> 24) != 0)
        flag |= 0x10;
    return flag;
}

int PrivilegeFromFlagByte(int flag)
{
    // Any flag with both top bits set gives 3, so 0xC0 and 0xD0 give 3 and 0x50 gives 1; any
    // privilege other than 3 comes back as 1.
    return flag >= 0xC0 ? 3 : 1;
}

QByteArray Yg5PasswordCode(const QString &password)
{
    // Only 1 to 15 decimal digits are accepted; anything else, or a value above 0x0FFFFFFF,
    // becomes four 0xFF bytes.
    bool ok = !password.isEmpty() && password.size() <= 15;
    for (const QChar c : password)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qulonglong value = ok ? password.toULongLong(&ok) : 0;
    if (!ok || value > 0x0FFFFFFF)
        return QByteArray(4, '\xFF');
    QByteArray out;
    // The digit count goes in the top four bits and the value in the low 28, which keeps leading
    // zeros: "0123" gives 0x4000007B.
    appendNumber(out, (static_cast<std::uint64_t>(password.size()) << 28) | value, 4);
    return out;
}

QString Yg5PasswordFromCode(const char *data)
{
    if (static_cast<std::uint8_t>(data[0]) == 0xFF)
        return {};
    // This reverses the example: 0x4000007B gives 4 digits and value 123.
    const int digits = static_cast<std::uint8_t>(data[0]) >> 4;
    if (digits == 0)
        return {};
    const std::uint64_t value = readNumber(data, 4) & 0x0FFFFFFF;
    // Five zeros are prepended, then right() keeps the last digits characters, so 123 with 4
    // digits gives "0123".
    return (QStringLiteral("00000") + QString::number(value)).right(digits);
}

UsbPerson UsbPerson::decode(UsbFileKind kind, const char *data)
{
    UsbPerson p;
    p.personId = readNumber(data, 5);
    // at tracks the offset within the record as each field is passed.
    int at = 5;
    if (kind == UsbFileKind::PersonsYg5) {
        p.password = Yg5PasswordFromCode(data + at);
        at += 4;
    } else {
        // The other layouts keep the password in three bytes.
        p.password = PasswordFromCode(data + at);
        at += 3;
    }
    p.card = allFF(data + at, 4) ? 0 : static_cast<std::uint32_t>(readNumber(data + at, 4));
    at += 4;
    switch (kind) {
    case UsbFileKind::PersonsYg2:
        // YG2 names are 10 bytes in the system ANSI code page, ending at the first zero.
        p.name = CodePage::decode(untilZero(data + at, 10), CodePage::systemAnsi());
        at += 10;
        break;
    case UsbFileKind::PersonsYg5: {
        // YG5 names are ten big-endian UTF-16 units, ending at the first zero unit.
        for (int unit = 0; unit < 10; ++unit) {
            const char16_t c = static_cast<char16_t>(readNumber(data + at + 2 * unit, 2));
            if (c == 0)
                break;
            p.name += QChar(c);
        }
        at += 20;
        break;
    }
    default:
        // YG names are up to 64 UTF-8 bytes.
        p.name = QString::fromUtf8(untilZero(data + at, 64));
        at += 64;
        break;
    }
    ++at;  // department: not read
    p.doorGroup = static_cast<std::uint8_t>(data[at++]);
    p.verifyMode = static_cast<std::uint8_t>(data[at++]);
    at += 2;  // UFP1, UFP2: not stored
    // Only the privilege is taken from the flag byte; its card bit is recomputed on encode.
    p.privilege = PrivilegeFromFlagByte(static_cast<std::uint8_t>(data[at]));
    return p;
}

QByteArray UsbPerson::encode(UsbFileKind kind) const
{
    QByteArray out;
    appendNumber(out, personId, 5);
    out += kind == UsbFileKind::PersonsYg5 ? Yg5PasswordCode(password) : PasswordCode(password);
    out += cardBytes(card);
    switch (kind) {
    case UsbFileKind::PersonsYg2:
        out += zeroPadded(encodedWithin(name, 10, [](const QString &s) { return CodePage::encode(s, CodePage::systemAnsi()); }), 10);
        break;
    case UsbFileKind::PersonsYg5: {
        QByteArray units;
        // At most ten units are written; a high surrogate with fewer than two units left ends the
        // name, so a pair is never split.
        for (qsizetype i = 0; i < name.size() && units.size() < 20; ++i) {
            // A pair of surrogates travels whole or not at all.
            if (name.at(i).isHighSurrogate() && units.size() + 4 > 20)
                break;
            appendNumber(units, name.at(i).unicode(), 2);
        }
        out += zeroPadded(units, 20);
        break;
    }
    default:
        out += zeroPadded(encodedWithin(name, 64, [](const QString &s) { return s.toUtf8(); }), 64);
        break;
    }
    // Department and the two UFP bytes are always written as zero.
    out.append('\0');  // department
    out.append(static_cast<char>(doorGroup));
    out.append(static_cast<char>(verifyMode));
    out.append('\0');  // UFP1
    out.append('\0');  // UFP2
    out.append(static_cast<char>(UsbPersonFlagByte(privilege, card)));
    return out;
}

UsbTemplateRecord UsbTemplateRecord::decode(const char *data)
{
    UsbTemplateRecord r;
    r.personId = readNumber(data, 5);
    r.slot = static_cast<std::uint8_t>(data[5]);
    // Exactly UsbFingerTemplateSize bytes are copied after the id and the slot byte.
    r.fingerTemplate = QByteArray(data + 6, UsbFingerTemplateSize);
    return r;
}

QByteArray UsbTemplateRecord::encode() const
{
    QByteArray out;
    appendNumber(out, personId, 5);
    out.append(static_cast<char>(slot));
    // Templates are cut or zero-filled to the fixed size.
    out += zeroPadded(fingerTemplate, UsbFingerTemplateSize);
    return out;
}

} // namespace velora
