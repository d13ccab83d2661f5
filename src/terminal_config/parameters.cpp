/*
 * Converts terminal parameters between the dialog's text and index values and the byte blocks a
 * terminal reads and writes. BuildParameterBlocks turns ParameterValues into basic, advanced,
 * restart-time and model blocks, collecting refused and adjusted values as notes for
 * DescribeNotes; ReadParameters goes back through the Apply functions. WriteParameters sends
 * basic, restart times, advanced, then model settings, and saves to the machine info file. The
 * family decides what travels: 5, 6, 10 and 11 put the verify mode where others put the door
 * sensor delay, 5, 10 and 11 have restart times, and R86 and R8M models add a settings block.
 */
#include "terminal_config/parameters.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"
#include "terminal_config/capability_batch.h"
#include "terminal_config/config_messages.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/password_code.h"

#include <algorithm>

namespace velora {

using namespace TerminalFrame;

namespace {

// 0xFF fills an empty field and pads the basic, advanced and model blocks.
constexpr std::uint8_t kNone = 0xFF;

// Every character must be 0 to 9, so a sign or a space fails; an empty string passes.
bool allDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The fields that take a number, their keys, the dialog's captions and how
// many digits the dialog lets in.
struct NumberField {
    const char *key;
    // Member pointer to the ParameterValues string this key edits, so one table drives listing,
    // setting, equality and captions without a switch per field.
    QString ParameterValues::*text;
    const char16_t *caption;
    // Checked only by SetParameterValue; the numeric limits are applied later, when the blocks are
    // built.
    int maxDigits;
};
// The order here is the order of ParameterKeys and ParameterPairs, and operator== compares those
// pairs, so each entry takes part in equality.
const NumberField kNumberFields[] = {
    {"CommPassword", &ParameterValues::password, u"管理密码(0-999999)：", 6},
    {"SleepTime", &ParameterValues::sleep, u"休眠时间(0-250 分钟)：", 3},
    {"Volume", &ParameterValues::volume, u"音量(0-5)：", 1},
    {"RecordAlarm", &ParameterValues::recordAlarm, u"记录报警阈值(0-5000)：", 4},
    {"RepeatAtt", &ParameterValues::repeat, u"重复考勤的时间间隔(0-250 分钟)：", 3},
    {"WiegandHead", &ParameterValues::wiegandHead, u"固定韦根区号(0-254)：", 3},
    {"LockTime", &ParameterValues::lockTime, u"锁控延时(0-15 秒)：", 3},
    {"VerifyMode", &ParameterValues::verifyMode, u"机器默认的比对方式：", 3},
    {"DoorSensorDelay", &ParameterValues::doorSensor, u"门磁报警时延(0-250)：", 3},
    {"AddCard", &ParameterValues::cardToAdd, u"添加卡号：", 10},
    {"DeleteCard", &ParameterValues::cardToDelete, u"删除卡号：", 10},
};

// A field picked from a list and stored as an item index; items is the count, so DTFormat takes 0,
// 1 or 2.
struct IndexField {
    const char *key;
    int ParameterValues::*index;
    int items;
};
const IndexField kIndexFields[] = {
    {"Language", &ParameterValues::language, 256},  {"DTFormat", &ParameterValues::dateFormat, 3},
    {"TTFormat", &ParameterValues::timeFormat, 2},  {"VerPrecision", &ParameterValues::precision, 3},
    {"WorkCode", &ParameterValues::workCode, 2},    {"RealTime", &ParameterValues::realTime, 2},
    {"Ring", &ParameterValues::ring, 2},            {"UpdateFP", &ParameterValues::updateFP, 2},
    {"WiegandMode", &ParameterValues::wiegandMode, 3},
};

// Only number keys have captions; index keys and unknown keys come back unchanged.
QString captionOf(const QString &key)
{
    for (const NumberField &f : kNumberFields)
        if (key == QLatin1String(f.key))
            return QString::fromUtf16(f.caption);
    return key;
}

// The builder's view of one typed number: empty gives FF, above the limit the limit.
struct Builder {
    // Receives the refused and adjusted notes made while values are read.
    ParameterBlocks &blocks;

    // Empty text means no value and leaves no note. Text that does not parse, holds a non-digit or
    // needs more than 32 bits, e.g. "4294967296", goes to refused with no sent value and also
    // gives nothing.
    std::optional<std::uint32_t> number(const char *key, const QString &text)
    {
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const qulonglong n = text.toULongLong(&ok);
        if (!ok || !allDigits(text) || n > 0xFFFFFFFFull) {
            blocks.refused.append({QString::fromLatin1(key), text, {}});
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(n);
    }
    // LockTime "20" with limit 15 gives 15 and the note "20 → 15"; empty or refused text gives
    // none instead.
    std::uint32_t capped(const char *key, const QString &text, std::uint32_t limit, std::uint32_t none)
    {
        const auto n = number(key, text);
        if (!n)
            return none;
        if (*n > limit) {
            blocks.adjusted.append({QString::fromLatin1(key), text, QString::number(limit)});
            return limit;
        }
        return *n;
    }
};

} // namespace

// These families send the verify mode in byte 12 of the advanced block; other families send the
// door sensor delay there.
bool FamilyCarriesVerifyMode(int family)
{
    return family == 5 || family == 6 || family == 10 || family == 11;
}

bool FamilyHasRestartTimes(int family)
{
    return family == 5 || family == 10 || family == 11;
}

// Both the family and the model text must match, so an R86 model name on another family does not
// count.
bool IsR86Terminal(int family, const QString &model)
{
    return family == 8 && model.contains(QLatin1String("R86"));
}

bool IsR8MTerminal(int family, const QString &model)
{
    return family == 9 && model.contains(QLatin1String("R8M"));
}

// b must hold eight bytes: three password-code bytes, sleep, volume, language, date/time format
// and a reserved byte.
BasicParameters BasicParameters::decode(const std::uint8_t *b)
{
    BasicParameters p;
    p.password = {b[0], b[1], b[2]};
    p.sleepMinutes = b[3];
    p.volume = b[4];
    p.language = b[5];
    p.dateTimeFormat = b[6];
    p.reserved = b[7];
    return p;
}

QByteArray BasicParameters::encode() const
{
    QByteArray out;
    for (std::uint8_t b : {password[0], password[1], password[2], sleepMinutes, volume, language, dateTimeFormat, reserved})
        out.append(static_cast<char>(b));
    return out;
}

// Ten bytes: the eight of encode, then two 0xFF.
QByteArray BasicParameters::writeData() const
{
    return encode() + QByteArray(2, char(kNone));
}

// b must hold thirteen bytes; the alarm threshold takes bytes 8 to 10.
AdvancedParameters AdvancedParameters::decodeReply(const std::uint8_t *b)
{
    AdvancedParameters p;
    p.precision = b[0];
    p.wiegandArea = b[1];
    p.wiegandMode = b[2];
    p.workCode = b[3];
    p.realTime = b[4];
    p.templateUpdate = b[5];
    p.bell = b[6];
    p.lockSeconds = b[7];
    p.recordAlarm = readU24(b + 8);
    p.repeatMinutes = b[11];
    p.doorSensorDelay = b[12];
    // Byte 12 fills both fields since the family, which decides its meaning, is not known here; a
    // 0 is shown as verify mode 252.
    p.verifyMode = b[12] == 0 ? 252 : b[12];
    return p;
}

// Fifteen bytes: eight single bytes, three of the alarm threshold, the repeat interval, byte 12
// chosen by family, then two 0xFF.
QByteArray AdvancedParameters::writeData(int family) const
{
    QByteArray out;
    for (std::uint8_t b : {precision, wiegandArea, wiegandMode, workCode, realTime, templateUpdate, bell, lockSeconds})
        out.append(static_cast<char>(b));
    appendU24(out, recordAlarm);
    out.append(static_cast<char>(repeatMinutes));
    out.append(static_cast<char>(FamilyCarriesVerifyMode(family) ? verifyMode : doorSensorDelay));
    out.append(QByteArray(2, char(kNone)));
    return out;
}

// Fills all three hour, minute, second slots with the same time; an invalid QTime gives -1 from
// each accessor, so every byte becomes 0xFF.
RestartTimes RestartTimes::allAt(const QTime &time)
{
    RestartTimes r;
    for (int i = 0; i < 3; ++i) {
        r.bytes[static_cast<size_t>(3 * i)] = static_cast<std::uint8_t>(time.hour());
        r.bytes[static_cast<size_t>(3 * i + 1)] = static_cast<std::uint8_t>(time.minute());
        r.bytes[static_cast<size_t>(3 * i + 2)] = static_cast<std::uint8_t>(time.second());
    }
    return r;
}

// b must hold nine bytes.
RestartTimes RestartTimes::decode(const std::uint8_t *b)
{
    RestartTimes r;
    std::copy(b, b + 9, r.bytes.begin());
    return r;
}

QByteArray RestartTimes::encode() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

// Bytes out of range, such as 0xFF, make this invalid, which callers treat as a terminal that did
// not tell its time.
QTime RestartTimes::first() const
{
    return QTime(bytes[0], bytes[1], bytes[2]);
}

// The coded password followed by ten 0xFF.
QByteArray R86SettingsData(const QString &password)
{
    return PasswordCode(password) + QByteArray(10, char(kNone));
}

// Thirteen bytes: the card to add, the card to delete, four 0xFF and the flag byte; an absent card
// goes as four 0xFF.
QByteArray R8MSettingsData(std::optional<std::uint32_t> cardToAdd, std::optional<std::uint32_t> cardToDelete)
{
    QByteArray out;
    auto card = [&out](std::optional<std::uint32_t> n) {
        if (n)
            appendU32(out, *n);
        else
            out.append(QByteArray(4, char(kNone)));
    };
    card(cardToAdd);
    card(cardToDelete);
    out.append(QByteArray(4, char(kNone)));
    // Bit 0 when the first byte of the card to add is not 0, bit 1 the same for
    // the card to delete: set for an empty field (0xFF), clear for a card
    // number below 16777216. The terminal reads a set bit as "no card here",
    // which is why larger numbers are refused before anything is built.
    out.append(static_cast<char>((out.at(0) != 0 ? 1 : 0) | (out.at(4) != 0 ? 2 : 0)));
    return out;
}

// Four 0xFF bytes read back as no card, shown as empty text.
QString CardNumberText(const std::uint8_t *b)
{
    const std::uint32_t n = readU32(b);
    return n == 0xFFFFFFFFu ? QString() : QString::number(n);
}

// Boxes 1 to 10: the top two bits pick one of boxes 2 to 4, bits 0 to 2 pick boxes 5 to 7, bits 3
// to 5 boxes 8 to 10. 0x4B, for instance, checks 3 (bit 0x40), 7 (bits 0 and 1) and 9 (bit 0x08);
// 252 checks 2, 5, 6 and 8.
VerifyModeBoxes DecodeVerifyMode(int v)
{
    VerifyModeBoxes b;
    auto check = [&b](int box) { b.checked[static_cast<size_t>(box)] = true; };
    // Tested first because 6 would otherwise read as bit 2, boxes 5 and 6.
    if (v == 6) {
        check(1);
        return b;
    }
    // 0xC0 and above must be tested before the single bits, since it has both 0x40 and 0x80 set.
    if (v >= 0xC0)
        check(2);
    else if (v & 0x40)
        check(3);
    else if (v & 0x80)
        check(4);
    if (v & 0x04) {
        check(5);
        check(6);
    } else if ((v & 3) == 3) {
        check(7);
    } else if (v & 1) {
        check(5);
    } else if (v & 2) {
        check(6);
    }
    // All three bits together mean box 8 alone; bit 0x20 by itself means 9 and 10 both.
    if ((v & 0x38) == 0x38) {
        check(8);
    } else if (v & 0x20) {
        check(9);
        check(10);
    } else {
        if (v & 0x08)
            check(9);
        if (v & 0x10)
            check(10);
    }
    return b;
}

// Reverses DecodeVerifyMode: box 1 alone gives 6, boxes 5 and 6 together give 4 rather than 1 + 2,
// boxes 9 and 10 together 0x20. Boxes 3, 7 and 9 give 0x40 + 3 + 0x08 = 0x4B.
int EncodeVerifyMode(const VerifyModeBoxes &b)
{
    if (b[1])
        return 6;
    int v = b[2] ? 0xC0 : b[3] ? 0x40 : b[4] ? 0x80 : 0;
    if (b[5] && b[6])
        v += 4;
    else
        v += (b[5] ? 1 : 0) + (b[6] ? 2 : 0) + (b[7] ? 3 : 0);
    if (b[9] && b[10])
        v += 0x20;
    else
        v += (b[8] ? 0x38 : 0) + (b[9] ? 0x08 : 0) + (b[10] ? 0x10 : 0);
    return v;
}

// Checking a box clears its rivals so EncodeVerifyMode sees one choice per group; unchecking
// clears only that box. at() throws for a box past the end.
void SetVerifyModeBox(VerifyModeBoxes &b, int box, bool checked, bool family6)
{
    b.checked.at(static_cast<size_t>(box)) = checked;
    if (!checked)
        return;
    auto clear = [&b](std::initializer_list<int> boxes) {
        for (int x : boxes)
            b.checked[static_cast<size_t>(x)] = false;
    };
    // Any other box clears box 1, but checking box 1 leaves the others as they are.
    if (box != 1)
        clear({1});
    switch (box) {
    case 2: clear({3, 4}); break;
    case 3: clear({2, 4}); break;
    case 4: clear({2, 3}); break;
    // Only with family6 are 5 and 6, and likewise 9 and 10, exclusive; otherwise both may be
    // checked and encode as 4 or 0x20.
    case 5: clear(family6 ? std::initializer_list<int>{7, 6} : std::initializer_list<int>{7}); break;
    case 6: clear(family6 ? std::initializer_list<int>{7, 5} : std::initializer_list<int>{7}); break;
    case 7: clear({5, 6}); break;
    case 8: clear({9, 10}); break;
    case 9: clear(family6 ? std::initializer_list<int>{8, 10} : std::initializer_list<int>{8}); break;
    case 10: clear(family6 ? std::initializer_list<int>{8, 9} : std::initializer_list<int>{8}); break;
    default: break;
    }
}

// The dialog's starting values; the verify mode is filled only for families that carry it.
ParameterValues ParameterValues::shownDefaults(int family)
{
    ParameterValues v;
    v.sleep = QStringLiteral("10");
    v.volume = QStringLiteral("3");
    v.precision = 1;
    v.recordAlarm = QStringLiteral("1000");
    v.repeat = QStringLiteral("0");
    v.updateFP = 1;
    v.wiegandMode = 1;
    v.lockTime = QStringLiteral("5");
    if (FamilyCarriesVerifyMode(family))
        v.verifyMode = QStringLiteral("252");
    v.doorSensor = QStringLiteral("0");
    return v;
}

// Equal when every tabled field and the restart time, as HH:mm:ss text, match.
bool ParameterValues::operator==(const ParameterValues &o) const
{
    return ParameterPairs(*this) == ParameterPairs(o);
}

QStringList ParameterKeys()
{
    QStringList keys;
    for (const NumberField &f : kNumberFields)
        keys << QString::fromLatin1(f.key);
    for (const IndexField &f : kIndexFields)
        keys << QString::fromLatin1(f.key);
    keys << QStringLiteral("RestartTime");
    return keys;
}

// Keys match without regard to case. An empty number value passes both checks and clears the
// field, which ChangeParametersBatch relies on; index fields and RestartTime refuse empty text.
// why must point somewhere, since each failure writes it.
bool SetParameterValue(ParameterValues &values, const QString &key, const QString &value, QString *why)
{
    for (const NumberField &f : kNumberFields) {
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) != 0)
            continue;
        if (!allDigits(value) || value.size() > f.maxDigits) {
            *why = QStringLiteral("%1 takes up to %2 digits, not \"%3\"").arg(QLatin1String(f.key)).arg(f.maxDigits).arg(value);
            return false;
        }
        values.*f.text = value;
        return true;
    }
    for (const IndexField &f : kIndexFields) {
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0 || n >= f.items) {
            *why = QStringLiteral("%1 takes an item number 0 to %2, not \"%3\"").arg(QLatin1String(f.key)).arg(f.items - 1).arg(value);
            return false;
        }
        values.*f.index = n;
        return true;
    }
    if (key.compare(QLatin1String("RestartTime"), Qt::CaseInsensitive) == 0) {
        // H takes one or two hour digits, so both "7:05:00" and "07:05:00" are accepted.
        const QTime t = QTime::fromString(value, QStringLiteral("H:mm:ss"));
        if (!t.isValid()) {
            *why = QStringLiteral("RestartTime takes a time HH:MM:SS, not \"%1\"").arg(value);
            return false;
        }
        values.restart = t;
        return true;
    }
    *why = QStringLiteral("unknown key %1; the keys are %2").arg(key, ParameterKeys().join(QLatin1Char(' ')));
    return false;
}

// Index fields go as decimal text; an invalid restart time gives an empty string.
QList<QPair<QString, QString>> ParameterPairs(const ParameterValues &values)
{
    QList<QPair<QString, QString>> pairs;
    for (const NumberField &f : kNumberFields)
        pairs.append({QString::fromLatin1(f.key), values.*f.text});
    for (const IndexField &f : kIndexFields)
        pairs.append({QString::fromLatin1(f.key), QString::number(values.*f.index)});
    pairs.append({QStringLiteral("RestartTime"), values.restart.toString(QStringLiteral("HH:mm:ss"))});
    return pairs;
}

ParameterBlocks BuildParameterBlocks(const ParameterValues &v, int family)
{
    ParameterBlocks blocks;
    Builder b{blocks};
    // Refused, yet the code below is still made from the same text.
    if (!v.password.isEmpty() && !PasswordCodeCarries(v.password))
        blocks.refused.append({QStringLiteral("CommPassword"), v.password, {}});
    const QByteArray code = PasswordCode(v.password);
    for (int i = 0; i < 3; ++i)
        blocks.basic.password[static_cast<size_t>(i)] = static_cast<std::uint8_t>(code.at(i));
    blocks.basic.sleepMinutes = static_cast<std::uint8_t>(b.capped("SleepTime", v.sleep, 250, kNone));
    blocks.basic.volume = static_cast<std::uint8_t>(b.capped("Volume", v.volume, 5, kNone));
    blocks.basic.language = kNone;
    // Date format in the high nibble, time format in the low one: dateFormat 2 with timeFormat 1
    // gives 0x21.
    blocks.basic.dateTimeFormat = static_cast<std::uint8_t>(((v.dateFormat & 0x0F) << 4) | (v.timeFormat & 0x0F));
    blocks.basic.reserved = kNone;

    AdvancedParameters &a = blocks.advanced;
    a.precision = static_cast<std::uint8_t>(v.precision);
    const auto area = b.number("WiegandHead", v.wiegandHead);
    // Wraps rather than caps: 300 goes as 44, with the note "300 → 44".
    a.wiegandArea = area ? static_cast<std::uint8_t>(*area % 256) : kNone;
    if (area && *area > 255)
        blocks.adjusted.append({QStringLiteral("WiegandHead"), v.wiegandHead, QString::number(*area % 256)});
    a.wiegandMode = static_cast<std::uint8_t>(v.wiegandMode);
    a.workCode = static_cast<std::uint8_t>(v.workCode);
    a.realTime = static_cast<std::uint8_t>(v.realTime);
    a.templateUpdate = static_cast<std::uint8_t>(v.updateFP);
    a.bell = static_cast<std::uint8_t>(v.ring);
    a.lockSeconds = static_cast<std::uint8_t>(b.capped("LockTime", v.lockTime, 15, kNone));
    // Three bytes, so none is 0xFFFFFF instead of a single 0xFF.
    a.recordAlarm = b.capped("RecordAlarm", v.recordAlarm, 5000, 0xFFFFFF);
    a.repeatMinutes = static_cast<std::uint8_t>(b.capped("RepeatAtt", v.repeat, 250, kNone));
    if (FamilyCarriesVerifyMode(family)) {
        const auto mode = b.number("VerifyMode", v.verifyMode);
        if (mode && *mode > 255)
            blocks.refused.append({QStringLiteral("VerifyMode"), v.verifyMode, {}});
        a.verifyMode = mode ? static_cast<std::uint8_t>(*mode) : kNone;
    } else {
        // The door sensor delay travels as its low eight bits.
        const auto delay = b.number("DoorSensorDelay", v.doorSensor);
        a.doorSensorDelay = delay ? static_cast<std::uint8_t>(*delay & 0xFF) : kNone;
    }
    blocks.restart = RestartTimes::allAt(v.restart);
    // Built for every family; WriteParameters sends it only to R86 terminals, and the R8M block
    // likewise only to R8M.
    blocks.r86Settings = R86SettingsData(v.password);
    const auto add = b.number("AddCard", v.cardToAdd);
    const auto remove = b.number("DeleteCard", v.cardToDelete);
    // A card number whose first byte is not 0 travels with the flag bit of an
    // empty field: the terminal would take it for no card at all.
    const bool cardsTravel = family == 9;  // R8M terminals are of family 9
    if (cardsTravel && add && *add > MaxManagementCard)
        blocks.refused.append({QStringLiteral("AddCard"), v.cardToAdd, {}});
    if (cardsTravel && remove && *remove > MaxManagementCard)
        blocks.refused.append({QStringLiteral("DeleteCard"), v.cardToDelete, {}});
    blocks.r8mSettings = R8MSettingsData(add, remove);
    return blocks;
}

// One line per note: with a sent value as "field typed → sent", a card refused for its first byte
// with the limit and its reason, anything else as "field typed". byCaption shows a number field's
// dialog caption instead of its key.
QString DescribeNotes(const QList<ValueNote> &notes, bool byCaption)
{
    QStringList lines;
    for (const ValueNote &n : notes) {
        const QString field = byCaption ? captionOf(n.key) : n.key;
        // A card number that fits its four bytes is refused only for its first byte.
        const bool card = (n.key == QLatin1String("AddCard") || n.key == QLatin1String("DeleteCard")) &&
                          n.typed.toULongLong() <= 0xFFFFFFFFull;
        if (!n.sent.isEmpty())
            lines << QStringLiteral("%1 %2 → %3").arg(field, n.typed, n.sent);
        else if (card)
            lines << QStringLiteral("%1 %2 (at most %3: the terminal takes a larger card number for no card)")
                         .arg(field, n.typed)
                         .arg(MaxManagementCard);
        else
            lines << QStringLiteral("%1 %2").arg(field, n.typed);
    }
    return lines.join(QLatin1Char('\n'));
}

// Language and the reserved byte are not copied back.
void ApplyBasicParameters(ParameterValues &values, const BasicParameters &basic)
{
    values.password = PasswordFromCode(reinterpret_cast<const char *>(basic.password.data()));
    values.sleep = QString::number(basic.sleepMinutes);
    values.volume = QString::number(basic.volume);
    values.dateFormat = basic.dateTimeFormat >> 4;
    values.timeFormat = basic.dateTimeFormat & 0x0F;
}

// The door sensor delay is always taken from byte 12, while the verify mode is set only for the
// families that carry it.
void ApplyAdvancedParameters(ParameterValues &values, const AdvancedParameters &a, int family)
{
    values.precision = a.precision;
    values.recordAlarm = QString::number(a.recordAlarm);
    values.repeat = QString::number(a.repeatMinutes);
    values.updateFP = a.templateUpdate;
    values.workCode = a.workCode;
    values.realTime = a.realTime;
    values.ring = a.bell;
    values.wiegandMode = a.wiegandMode;
    values.wiegandHead = QString::number(a.wiegandArea);
    values.lockTime = QString::number(a.lockSeconds);
    if (FamilyCarriesVerifyMode(family))
        values.verifyMode = QString::number(a.verifyMode);
    values.doorSensor = QString::number(a.doorSensorDelay);
}

bool ReadAdvancedParameters(TerminalSession &session, AdvancedParameters *advanced)
{
    QByteArray data;
    // The expected reply size is passed so a short answer counts as a failure before decodeReply
    // reads thirteen bytes.
    if (!ConfigExchange(session, Cmd::ReadAdvancedParameters, {}, AdvancedParameters::ReplySize, &data)) {
        session.log(MessageText(Msg::ReadParametersFailed));
        return false;
    }
    *advanced = AdvancedParameters::decodeReply(reinterpret_cast<const std::uint8_t *>(data.constData()));
    return true;
}

bool WriteBasicParameters(TerminalSession &session, const BasicParameters &basic)
{
    return ConfigExchange(session, Cmd::WriteBasicParameters, basic.writeData(), 0);
}

bool WriteAdvancedParameters(TerminalSession &session, const AdvancedParameters &advanced, int family)
{
    return ConfigExchange(session, Cmd::WriteAdvancedParameters, advanced.writeData(family), 0);
}

bool ReadRestartTimes(TerminalSession &session, RestartTimes *times)
{
    QByteArray data;
    if (!ConfigExchange(session, Cmd::ReadRestartTimes, {}, 9, &data))
        return false;
    *times = RestartTimes::decode(reinterpret_cast<const std::uint8_t *>(data.constData()));
    return true;
}

bool WriteRestartTimes(TerminalSession &session, const RestartTimes &times)
{
    return ConfigExchange(session, Cmd::WriteRestartTimes, times.encode(), 0);
}

// An R8M terminal answers with its two four-byte card numbers, an R86 with its three-byte password
// code.
bool ReadModelSettings(TerminalSession &session, bool r8m, QByteArray *data)
{
    return ConfigExchange(session, Cmd::ReadModelSettings, {}, r8m ? 8 : 3, data, r8m);
}

bool WriteModelSettings(TerminalSession &session, bool r8m, const QByteArray &data)
{
    return ConfigExchange(session, Cmd::WriteModelSettings, data, 0, nullptr, r8m);
}

// Reads basic, advanced, then model settings and restart times, all into a copy, so values is left
// as it was when any required read fails. The basic block is decoded from eight bytes into its
// reply.
bool ReadParameters(TerminalSession &session, int family, ParameterValues &values)
{
    QByteArray reply;
    AdvancedParameters advanced;
    if (!ReadBasicParameters(session, &reply) || !ReadAdvancedParameters(session, &advanced))
        return false;
    ParameterValues read = values;
    ApplyBasicParameters(read, BasicParameters::decode(reinterpret_cast<const std::uint8_t *>(reply.constData()) + 8));
    const QString &model = session.current.model;
    const bool r86 = IsR86Terminal(family, model);
    const bool r8m = IsR8MTerminal(family, model);
    if (r86 || r8m) {
        QByteArray settings;
        if (!ReadModelSettings(session, r8m, &settings))
            return false;
        const auto *b = reinterpret_cast<const std::uint8_t *>(settings.constData());
        if (r86) {
            read.password = PasswordFromCode(settings.constData());
        } else {
            read.cardToAdd = CardNumberText(b);
            read.cardToDelete = CardNumberText(b + 4);
        }
    }
    ApplyAdvancedParameters(read, advanced, family);
    if (FamilyHasRestartTimes(family)) {
        RestartTimes times;
        // A terminal that does not tell its restart time keeps the picker's.
        if (ReadRestartTimes(session, &times) && times.first().isValid())
            read.restart = times.first();
    }
    values = read;
    return true;
}

// Tries the first ticked row and marks it reachable or not; when that fails or nothing is ticked,
// the machine info file fills the values and verify-mode families get 249. fromTerminal may be
// null.
ParameterValues LoadParameters(TerminalSession &session, int family, const MachineInfoFile &file, bool *fromTerminal)
{
    ParameterValues values;
    bool read = false;
    const QList<int> ticked = session.list().tickedRows();
    if (!ticked.isEmpty()) {
        RunSingleTerminal(session, ticked.first(), [&](TerminalSession &s) {
            if (GetTerminalModel(s) && ReadParameters(s, family, values)) {
                read = true;
                s.list().markReachable(s.current.row, true);
                return true;
            }
            s.log(MessageText(Msg::CannotConnect));
            s.list().markReachable(s.current.row, false);
            return false;
        });
    }
    if (!read) {
        file.readParameters(values);
        if (FamilyCarriesVerifyMode(family))
            values.verifyMode = QStringLiteral("249");
    }
    if (fromTerminal)
        *fromTerminal = read;
    return values;
}

// Stops at the first failed write with its message; a failed save to the file is logged with the
// error in place of %s, but the write still counts as done.
bool WriteParameters(TerminalSession &session, const ParameterBlocks &blocks, const ParameterValues &values,
                     int family, MachineInfoFile *file)
{
    if (!WriteBasicParameters(session, blocks.basic)) {
        session.log(MessageText(Msg::BasicParametersFailed));
        return false;
    }
    auto failed = [&session] {
        session.log(MessageText(Msg::ParametersFailed));
        return false;
    };
    if (FamilyHasRestartTimes(family) && !WriteRestartTimes(session, blocks.restart))
        return failed();
    if (!WriteAdvancedParameters(session, blocks.advanced, family))
        return failed();
    const QString &model = session.current.model;
    if (IsR86Terminal(family, model) && !WriteModelSettings(session, false, blocks.r86Settings))
        return failed();
    if (IsR8MTerminal(family, model) && !WriteModelSettings(session, true, blocks.r8mSettings))
        return failed();
    QString error;
    if (file && !file->writeParameters(values, &error))
        session.log(MessageText(Msg::MachineInfoNotSaved).replace(QStringLiteral("%s"), error));
    session.log(MessageText(Msg::ParametersDone));
    return true;
}

// The lambda copies blocks and values, so they outlive the call; file is kept as a pointer.
BatchPlan WriteParametersBatch(const ParameterBlocks &blocks, const ParameterValues &values, int family,
                               MachineInfoFile *file, bool keepOwnRestart)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::SettingParameters);
    plan.endText = MessageText(Msg::ParametersFinished);
    plan.prepare = [](TerminalSession &s) { return GetTerminalModel(s); };
    plan.step = [blocks, values, family, file, keepOwnRestart](TerminalSession &s) {
        // With keepOwnRestart, each terminal's own restart time is read and written back; a
        // terminal whose time cannot be read is skipped with a message rather than given the
        // shared time.
        if (!keepOwnRestart || !FamilyHasRestartTimes(family))
            return WriteParameters(s, blocks, values, family, file);
        ParameterBlocks own = blocks;
        if (!ReadRestartTimes(s, &own.restart) || !own.restart.first().isValid()) {
            s.log(MessageText(Msg::RestartTimeUnread));
            return false;
        }
        return WriteParameters(s, own, values, family, file);
    };
    return plan;
}

// Stops at the first bad change; changes before it stay applied to values.
bool ApplyParameterChanges(ParameterValues &values, const ParameterChanges &changes, QString *why)
{
    for (const auto &[key, value] : changes)
        if (!SetParameterValue(values, key, value, why))
            return false;
    return true;
}

// Each terminal is read first and only the given keys are changed, so the other fields keep that
// terminal's own values.
BatchPlan ChangeParametersBatch(const ParameterChanges &changes, int family, MachineInfoFile *file)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::SettingParameters);
    plan.endText = MessageText(Msg::ParametersFinished);
    plan.prepare = [](TerminalSession &s) { return GetTerminalModel(s); };
    plan.step = [changes, family, file](TerminalSession &s) {
        ParameterValues values;
        if (!ReadParameters(s, family, values)) {
            s.log(MessageText(Msg::ParametersNotRead));
            return false;
        }
        QString why;
        // The result is not checked here; a bad change leaves only the earlier ones applied.
        ApplyParameterChanges(values, changes, &why);
        ParameterBlocks blocks = BuildParameterBlocks(values, family);
        // A field not given that the terminal holds beyond what the station
        // sends (0xFF for none among them) goes as 0xFF: the terminal keeps it.
        const auto given = [&changes](const QString &key) {
            return std::any_of(changes.cbegin(), changes.cend(),
                               [&key](const auto &c) { return c.first.compare(key, Qt::CaseInsensitive) == 0; });
        };
        bool unset = false;
        // A value read from the terminal that the builder refused or adjusted, for a key the user
        // did not give, is cleared so it goes as none rather than blocking or altering the write.
        for (const ValueNote &note : blocks.refused + blocks.adjusted)
            if (!given(note.key))
                unset = SetParameterValue(values, note.key, QString(), &why) || unset;
        if (unset)
            blocks = BuildParameterBlocks(values, family);
        // After the rebuild, only refusals of given keys can remain.
        if (!blocks.refused.isEmpty()) {
            s.log(DescribeNotes(blocks.refused, false));
            return false;
        }
        s.log(MessageText(Msg::ParametersFromTerminal));
        return WriteParameters(s, blocks, values, family, file);
    };
    return plan;
}

} // namespace velora
