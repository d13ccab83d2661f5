/*
 * Turns a station person into a terminal person record, and a terminal record back into a row of
 * the in-memory user table. EncodePerson checks the number, password and card against what the
 * record can hold. It returns either the record or a filled-in message naming the person. Names go
 * through ChooseNameEncoding and EncodeName on the way out and through DecodeName with the same
 * choice on the way back, so a name read back under the same layout and model matches what was
 * written. The flag byte comes from the management flag and the card's first byte.
 */
#include "personnel_sync/person_encoding.h"

#include "common/code_page.h"
#include "store/device_family.h"
#include "terminal_config/password_code.h"
#include "text/gb_big5.h"
#include "text/messages.h"

namespace velora {

namespace {

bool allDigits(const QString &text)
{
    // An empty text is not a number, so an empty person number or card is refused.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The decimal number of text if it fits below limit.
std::optional<std::uint64_t> numberWithin(const QString &text, std::uint64_t limit)
{
    if (!allDigits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        // The limit is checked after each digit, and leading zeros are accepted: "007" gives 7,
        // while "4294967295" fails the 0xFFFFFFFE card limit on its last digit.
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::uint8_t byteOrZero(const QString &text)
{
    bool ok = false;
    // Text that is not an integer, empty text included, gives 0. Values outside 0..255 wrap, so
    // 300 becomes 44 and -1 becomes 255.
    const int value = text.trimmed().toInt(&ok);
    return ok ? static_cast<std::uint8_t>(value) : 0;
}

QString fill(const MessageKey &key, const QStringList &values)
{
    QString text = MessageText(key);
    for (const QString &value : values) {
        // Each value fills the next "%s" in order; surplus values are dropped and unfilled
        // placeholders stay.
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

} // namespace

NameEncoding ChooseNameEncoding(PersonLayout layout, const QString &model)
{
    // Record40 always uses UTF-16. Otherwise UTF-8 names come first, then GB/Big5 conversion for
    // models without native names, and finally the station's code-page bytes.
    if (layout == PersonLayout::Record40)
        return NameEncoding::Utf16;
    if (ModelHasCapability(model, CapUtf8Names))
        return NameEncoding::Utf8;
    if (GbBig5ConversionApplies() && !ModelHasCapability(model, CapNativeNames))
        return NameEncoding::GbBig5;
    return NameEncoding::StationBytes;
}

QByteArray EncodeName(const QString &name, NameEncoding encoding, PersonLayout layout, int codePage)
{
    const int size = LayoutInfo(layout).nameSize;
    QByteArray bytes;
    switch (encoding) {
    case NameEncoding::Utf8:
        bytes = name.toUtf8();
        break;
    case NameEncoding::GbBig5:
        bytes = Big5ToGb(CodePage::encode(name, codePage));
        break;
    case NameEncoding::StationBytes:
        bytes = CodePage::encode(name, codePage);
        break;
    case NameEncoding::Utf16:
        // Only size/2 units are taken, each written high byte first, so no unit is split; a
        // 20-byte field holds 10 units.
        for (const QChar unit : name.left(size / 2)) {
            bytes.append(char(unit.unicode() >> 8));
            bytes.append(char(unit.unicode() & 0xFF));
        }
        break;
    }
    // Every encoding is cut or zero-padded to exactly nameSize bytes.
    return bytes.left(size).leftJustified(size, '\0');
}

QString DecodeName(const QByteArray &field, NameEncoding encoding, int codePage)
{
    if (encoding == NameEncoding::Utf16) {
        QString text;
        // Units are read big-endian up to the first zero unit; an odd last byte is ignored.
        for (int i = 0; i + 1 < field.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(field.at(i)) << 8 |
                                                        static_cast<unsigned char>(field.at(i + 1)));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }
    // The other encodings stop at the first zero byte, where EncodeName's padding begins.
    const qsizetype end = field.indexOf('\0');
    const QByteArray bytes = end < 0 ? field : field.left(end);
    switch (encoding) {
    case NameEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case NameEncoding::GbBig5:
        // This mirrors the encoder: Big5ToGb on the way out, GbToBig5 on the way back.
        return CodePage::decode(GbToBig5(bytes), codePage);
    case NameEncoding::StationBytes:
    case NameEncoding::Utf16:
        break;
    }
    return CodePage::decode(bytes, codePage);
}

EncodedPerson EncodePerson(const StationPerson &person, PersonLayout layout, const QString &model, int codePage)
{
    // All text fields are trimmed before the checks, so surrounding spaces never cause a refusal.
    const QString userid = person.userid.trimmed();
    const std::optional<std::uint64_t> number = numberWithin(userid, TerminalPersonRecord::MaxPersonNumber);
    if (!number)
        return {std::nullopt, fill(Msg::PersonNumberUnfit, {userid})};
    TerminalPersonRecord r;
    r.personNumber = *number;
    const QString password = person.password.trimmed();
    if (!PasswordCodeCarries(password))
        return {std::nullopt, fill(Msg::PasswordUnfit, {userid})};
    r.passwordCode = PasswordCode(password);
    const QString card = person.cardNumber.trimmed();
    if (!card.isEmpty()) {
        // The layouts mark "no card" with all card bytes 0xFF, and the 24-bit one
        // with its first byte 0xFF alone: a card number of that form would come
        // back as no card at all.
        const bool narrow = LayoutInfo(layout).cardSize == 3;
        // On a 3-byte layout, 16711679 (0xFEFFFF) is accepted and 16711680 (0xFF0000) is refused.
        const std::uint64_t limit = narrow ? 0xFEFFFFu : 0xFFFFFFFEu;
        const std::optional<std::uint64_t> value = numberWithin(card, limit);
        if (!value)
            return {std::nullopt, fill(Msg::CardNumberUnfit, {userid, card})};
        r.cardNumber = static_cast<std::uint32_t>(*value);
    }
    r.name = EncodeName(person.name, ChooseNameEncoding(layout, model), layout, codePage);
    // Group or mode text that does not parse gives 0 rather than a refusal.
    r.doorGroup = byteOrZero(person.groupId);
    r.verifyMode = byteOrZero(person.userFlag);
    // A terminal with UTF-8 names is given mode 6 for a person without a mode.
    if (layout != PersonLayout::Record27 && r.verifyMode == 0 && ModelHasCapability(model, CapUtf8Names))
        r.verifyMode = 6;
    // The shift picks the card's top byte: 16 for a 3-byte card, 24 for a 4-byte one. Without a
    // card, 0xFF is passed instead.
    const int cardShift = 8 * (LayoutInfo(layout).cardSize - 1);
    const std::uint8_t firstCardByte = r.cardNumber ? static_cast<std::uint8_t>(*r.cardNumber >> cardShift) : 0xFF;
    // Only the trimmed management flag "3" counts as true.
    r.flag = WrittenFlag(layout, person.mgFlag.trimmed() == QLatin1String("3"), firstCardByte);
    return {r, {}};
}

QVariantMap MemUserRow(const TerminalPersonRecord &record, PersonLayout layout, const QString &model, int codePage)
{
    QVariantMap row;
    row.insert(QStringLiteral("Ucode"), QString::number(record.personNumber));
    row.insert(QStringLiteral("Uname"), DecodeName(record.name, ChooseNameEncoding(layout, model), codePage));
    row.insert(QStringLiteral("Upwd"), PasswordFromCode(record.passwordCode.constData()));
    // A person without a card gets an empty UCardNo rather than 0.
    row.insert(QStringLiteral("UCardNo"), record.cardNumber ? QString::number(*record.cardNumber) : QString());
    row.insert(QStringLiteral("UAuth"), record.privilege(layout));
    row.insert(QStringLiteral("Udept"), record.department);
    row.insert(QStringLiteral("Ugroup"), record.doorGroup);
    row.insert(QStringLiteral("Uattmode"), record.verifyMode);
    row.insert(QStringLiteral("UFP1"), record.fingers1);
    row.insert(QStringLiteral("UFP2"), record.fingers2);
    return row;
}

} // namespace velora
