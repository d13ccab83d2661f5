#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace velora {

// The files terminals and the station exchange on a USB flash disk. All
// numbers are unsigned big-endian; every file starts with a count of records.

enum class UsbFileKind {
    Records,    // bak.kq, or a KQ file in TAMRO-C: 14-byte records
    PersonsYg2, // bak.yg2: 28-byte persons, names in the station's ANSI code page
    PersonsYg5, // bak.yg5: 39-byte persons, names in UTF-16
    PersonsYg,  // TAMRO-C\YG: a 6-byte header, 82-byte persons, names in UTF-8
    Templates,  // bak.zw or TAMRO-C\ZW: 344-byte templates
};

struct UsbFileLayout {
    int header;  // bytes before the first record
    int record;  // bytes of one record
};
UsbFileLayout LayoutOf(UsbFileKind kind);

// The count the 3-byte header can name; a file longer than that many records is no such file.
inline constexpr qint64 MaxUsbRecordCount = 0xFFFFFF;
// Whether a file of this length can be one of this kind: the header and whole records.
bool UsbFileLengthFits(UsbFileKind kind, qint64 length);
// The count of records the header announces.
qint64 UsbFileCount(UsbFileKind kind, const QByteArray &header);
QByteArray UsbFileHeader(UsbFileKind kind, qint64 count);

inline constexpr int UsbFingerTemplateSize = 338;

// One attendance record of a record file.
struct UsbAttendanceRecord {
    static constexpr int Size = 14;
    std::uint64_t personId = 0;
    std::uint32_t seconds = 0;  // since 2000-01-02 00:00:00
    int attFlag = 0;            // verification method
    int status = 0;             // 0-15, an index into the status list
    std::uint32_t workCode = 0;

    static UsbAttendanceRecord decode(const char *data);
    QByteArray encode() const;
    QDateTime time() const;
};

// One person of a person file, as the station stores it.
struct UsbPerson {
    std::uint64_t personId = 0;
    QString password;         // empty: none
    std::uint32_t card = 0;   // 0: none
    QString name;
    int doorGroup = 0;
    int verifyMode = 0;       // UserFlag
    int privilege = 1;        // MgFlag: 3 administrator, 1 otherwise

    // kind: one of the person files.
    static UsbPerson decode(UsbFileKind kind, const char *data);
    QByteArray encode(UsbFileKind kind) const;
};

// The flag byte of the person records: privilege in the top bits, 0x10 for a
// card whose first byte in the record is not zero.
int UsbPersonFlagByte(int privilege, std::uint32_t card);
int PrivilegeFromFlagByte(int flag);

// bak.yg5's password: digit count in the high nibble, the value in the low 28
// bits; FF FF FF FF for none (or a password that cannot travel this way).
QByteArray Yg5PasswordCode(const QString &password);
QString Yg5PasswordFromCode(const char *data);

// One template record of a template file.
struct UsbTemplateRecord {
    static constexpr int Size = 344;
    std::uint64_t personId = 0;
    int slot = 0;  // 1-10
    QByteArray fingerTemplate;  // 338 bytes

    static UsbTemplateRecord decode(const char *data);
    QByteArray encode() const;
};

} // namespace velora
