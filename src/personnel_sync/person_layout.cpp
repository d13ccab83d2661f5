/*
 * Packs and unpacks one person record in each of the four wire layouts and picks the layout a
 * terminal speaks. LayoutInfo is the one table from which every other function reads offsets,
 * field sizes, commands and page sizes, so encode and decode stay in step with it. The flag byte
 * is built by WrittenFlag and read back by privilege.
 */
#include "personnel_sync/person_layout.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "store/device_family.h"

namespace velora {

namespace {

// Offsets after the name: department, door group, verification mode, UFP1, UFP2.
int afterName(PersonLayout layout)
{
    const PersonLayoutInfo &info = LayoutInfo(layout);
    // The five one-byte fields follow the name directly: 12 + 10 = 22 in Record30.
    return info.nameOffset + info.nameSize;
}

std::uint64_t readPersonNumber(const std::uint8_t *p)
{
    // Five bytes: the first holds bits 32 to 39 of the number, and the next four, read by
    // TerminalFrame, hold the low 32 bits.
    return std::uint64_t(p[0]) << 32 | TerminalFrame::readU32(p + 1);
}

} // namespace

const PersonLayoutInfo &LayoutInfo(PersonLayout layout)
{
    // The name follows the 5-byte number, the 3-byte password and the card, so it starts at 5 + 3
    // + 3 = 11 in Record27 and at 5 + 3 + 4 = 12 elsewhere. Record30 then holds 10 name bytes, 5
    // single bytes, 2 reserved bytes and the flag, 30 in all.
    static const PersonLayoutInfo r27{27, 11, 10, 3, Cmd::ReadPersonsLayout42, Cmd::WritePersonsLayout42, 12, 12};
    static const PersonLayoutInfo r30{30, 12, 10, 4, Cmd::ReadPersonsLayout72, Cmd::WritePersonsLayout72, 12, 12};
    static const PersonLayoutInfo r40{40, 12, 20, 4, Cmd::ReadPersonsLayout72, Cmd::WritePersonsLayout72, 12, 8};
    static const PersonLayoutInfo r84{84, 12, 64, 4, Cmd::ReadPersonsLayout22, Cmd::WritePersonsLayout22, 6, 6};
    switch (layout) {
    case PersonLayout::Record27:
        return r27;
    case PersonLayout::Record30:
        return r30;
    case PersonLayout::Record40:
        return r40;
    case PersonLayout::Record84:
        break;
    }
    return r84;
}

QString LayoutName(PersonLayout layout)
{
    return QStringLiteral("PersonRecord%1").arg(LayoutInfo(layout).recordSize);
}

PersonLayout ChoosePersonLayout(const QString &model, const QString &firmware)
{
    // Characters are counted from 1 in the version; mid() counts from 0.
    if (ModelHasCapability(model, CapFirmwarePersonLayout)) {
        // A plain text comparison of characters 2 to 5: "1.52" reads as older and chooses
        // Record27, while "1.60" falls through.
        if (firmware.mid(1, 4) < QLatin1String("1.53"))
            return PersonLayout::Record27;
    } else if (ModelHasCapability(model, CapUtf8Names)) {
        // Characters 9 and 10 at "01" or above choose Record84. A shorter version gives an empty
        // text, which compares as less, so it falls through.
        if (!(firmware.mid(8, 2) < QLatin1String("01")))
            return PersonLayout::Record84;
    }
    // Every case not returned above, including capability models with newer firmware, is decided
    // by character 2 alone.
    return firmware.mid(1, 1) == QLatin1String("2") ? PersonLayout::Record40 : PersonLayout::Record30;
}

int TerminalPersonRecord::privilege(PersonLayout layout) const
{
    if (layout == PersonLayout::Record27)
        return flag >> 6;
    // For example, 0x80 reads as 2 in Record27 but as 1 in the others.
    return flag >= 0xC0 ? 3 : 1;
}

std::uint8_t WrittenFlag(PersonLayout layout, bool administrator, std::uint8_t firstCardByte)
{
    std::uint8_t flag = administrator ? 0xC0 : 0x40;
    // An administrator whose first card byte is 0x12 gets 0xC0 | 0x10 = 0xD0 in Record30, but only
    // 0xC0 in Record27.
    if (layout != PersonLayout::Record27 && firstCardByte != 0)
        flag |= 0x10;
    return flag;
}

QByteArray TerminalPersonRecord::encode(PersonLayout layout) const
{
    const PersonLayoutInfo &info = LayoutInfo(layout);
    QByteArray out;
    out.reserve(info.recordSize);
    out.append(char(personNumber >> 32 & 0xFF));
    TerminalFrame::appendU32(out, static_cast<std::uint32_t>(personNumber));
    out.append(passwordCode.left(3).leftJustified(3, char(0xFF)));
    // Without a card, the whole card field is 0xFF, which decode reads back as no card.
    if (!cardNumber)
        out.append(QByteArray(info.cardSize, char(0xFF)));
    else if (info.cardSize == 3)
        TerminalFrame::appendU24(out, *cardNumber);
    else
        TerminalFrame::appendU32(out, *cardNumber);
    out.append(name.left(info.nameSize).leftJustified(info.nameSize, '\0'));
    out.append(char(department));
    out.append(char(doorGroup));
    out.append(char(verifyMode));
    out.append(char(fingers1));
    out.append(char(fingers2));
    if (layout != PersonLayout::Record27)
        out.append(QByteArray(2, '\0'));  // reserved
    out.append(char(flag));
    return out;
}

TerminalPersonRecord TerminalPersonRecord::decode(PersonLayout layout, const std::uint8_t *p)
{
    const PersonLayoutInfo &info = LayoutInfo(layout);
    TerminalPersonRecord r;
    r.personNumber = readPersonNumber(p);
    r.passwordCode = QByteArray(reinterpret_cast<const char *>(p + 5), 3);
    if (info.cardSize == 3) {
        // The older layout marks "no card" by its first byte alone.
        if (p[8] != 0xFF)
            r.cardNumber = TerminalFrame::readU24(p + 8);
    } else {
        const std::uint32_t card = TerminalFrame::readU32(p + 8);
        if (card != 0xFFFFFFFFu)
            r.cardNumber = card;
    }
    r.name = QByteArray(reinterpret_cast<const char *>(p + info.nameOffset), info.nameSize);
    const int n = afterName(layout);
    r.department = p[n];
    r.doorGroup = p[n + 1];
    r.verifyMode = p[n + 2];
    r.fingers1 = p[n + 3];
    r.fingers2 = p[n + 4];
    // The flag is always the last byte, which steps over the reserved bytes in the layouts that
    // have them.
    r.flag = p[info.recordSize - 1];
    return r;
}

} // namespace velora
