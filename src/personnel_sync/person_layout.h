#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace velora {

// The four sizes of one person on the wire; a terminal speaks exactly one.
enum class PersonLayout { Record27, Record30, Record40, Record84 };

// What a layout means for the commands that carry it.
struct PersonLayoutInfo {
    int recordSize;
    int nameOffset;
    int nameSize;       // bytes on the wire
    int cardSize;       // 3 or 4
    std::uint8_t readCommand;
    std::uint8_t writeCommand;
    int personsPerPage;   // ReadPersons
    int personsPerBatch;  // WritePersons
};
const PersonLayoutInfo &LayoutInfo(PersonLayout layout);
QString LayoutName(PersonLayout layout);  // "PersonRecord30"

// The layout of the current terminal from its model and ten-character firmware
// version (EnsureFirmwareVersion).
PersonLayout ChoosePersonLayout(const QString &model, const QString &firmware);

// One person record as the bytes of a layout carry it; the name stays in its
// wire form (bytes, or big-endian UTF-16 for Record40) and is turned into text
// by the name encoding below.
struct TerminalPersonRecord {
    static constexpr std::uint64_t MaxPersonNumber = (std::uint64_t(1) << 40) - 1;

    std::uint64_t personNumber = 0;
    QByteArray passwordCode = QByteArray(3, char(0xFF));  // PasswordCode
    std::optional<std::uint32_t> cardNumber;
    QByteArray name;  // the field's bytes, zero-padded to the layout's size
    std::uint8_t department = 0;
    std::uint8_t doorGroup = 0;
    std::uint8_t verifyMode = 0;
    std::uint8_t fingers1 = 0;  // UFP1: slots 9 and 10
    std::uint8_t fingers2 = 0;  // UFP2: slots 1 to 8
    std::uint8_t flag = 0;

    // FingerMask: bit n - 1 for slot n.
    std::uint16_t fingerMask() const { return static_cast<std::uint16_t>(fingers1 << 8 | fingers2); }
    // The privilege the flag byte reads as: bits 7-6 in Record27; 3 or 1 in the others.
    int privilege(PersonLayout layout) const;

    // Exactly LayoutInfo(layout).recordSize bytes. The caller keeps the values
    // within the layout's ranges (EncodePerson refuses those that are not).
    QByteArray encode(PersonLayout layout) const;
    // From recordSize bytes at data.
    static TerminalPersonRecord decode(PersonLayout layout, const std::uint8_t *data);
};

// The flag byte written for a person: 0xC0 for an administrator, else 0x40;
// in every layout but Record27 also 0x10 when the first card byte is not 0
// (the no-card value 0xFF included).
std::uint8_t WrittenFlag(PersonLayout layout, bool administrator, std::uint8_t firstCardByte);

// True when the finger slot (1-10) holds a template according to the mask.
inline bool SlotEnrolled(std::uint16_t fingerMask, int slot)
{
    return slot >= 1 && slot <= 10 && (fingerMask >> (slot - 1) & 1) != 0;
}

} // namespace velora
