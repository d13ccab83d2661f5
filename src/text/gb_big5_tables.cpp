/*
 * Builds the two conversion tables on first use by asking iconv about every candidate double-byte
 * code. Each code is decoded strictly to one UTF-32 character, and that character is encoded in
 * the other set; only codes that pass both steps become CodePairs. The tables are sorted by code
 * so FindConvertedCode can search them by bisection. If no converter opens for either set, the
 * table is empty and every lookup fails, so gb_big5 keeps text unchanged.
 */
#include "text/gb_big5_tables.h"

#include <QByteArray>

#include <algorithm>
#include <iconv.h>
#include <initializer_list>
#include <optional>

namespace velora {

namespace {

// A converter between one double-byte character set and UTF-32, strict: no
// replacement characters, no transliteration.
class StrictConverter {
public:
    // Tries the names in order and keeps the first converter iconv opens; if none opens, m_cd
    // stays invalid and isOpen is false.
    StrictConverter(std::initializer_list<const char *> charsetNames, bool toUnicode)
    {
        for (const char *name : charsetNames) {
            m_cd = toUnicode ? iconv_open("UTF-32LE", name) : iconv_open(name, "UTF-32LE");
            if (m_cd != invalid())
                return;
        }
    }
    ~StrictConverter()
    {
        if (m_cd != invalid())
            iconv_close(m_cd);
    }
    StrictConverter(const StrictConverter &) = delete;
    StrictConverter &operator=(const StrictConverter &) = delete;

    bool isOpen() const { return m_cd != invalid(); }

    // All of the input converted, or nothing.
    std::optional<QByteArray> convert(const QByteArray &input) const
    {
        // Resetting the conversion state first keeps one call's state from carrying into the next.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Sixteen bytes suit the short inputs used here; output that does not fit makes iconv
        // fail, and the call gives nothing.
        char output[16];
        char *in = const_cast<char *>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        char *out = output;
        size_t outLeft = sizeof output;
        // Any error, or input left unconverted, gives nothing, so a partial result is never
        // returned.
        if (iconv(m_cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return std::nullopt;
        // The flush with null input writes any closing sequence and can fail the same way.
        if (iconv(m_cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        return QByteArray(output, static_cast<qsizetype>(out - output));
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd = invalid();
};

bool IsPrivateUse(char32_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

// The one character a code stands for; nothing for unassigned codes and for
// user-defined characters, which mean different things in different sets.
std::optional<char32_t> DecodeCode(const StrictConverter &decoder, quint16 code)
{
    // The high byte goes first, the order the code has in text.
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const auto utf32 = decoder.convert(QByteArray(bytes, 2));
    // Only exactly one four-byte UTF-32 unit counts; a code that decodes to more or fewer is
    // rejected.
    if (!utf32 || utf32->size() != 4)
        return std::nullopt;
    const auto *units = reinterpret_cast<const uchar *>(utf32->constData());
    // Assembled little-endian to match the UTF-32LE the decoder was opened with.
    const char32_t c = units[0] | (units[1] << 8) | (units[2] << 16) | (char32_t(units[3]) << 24);
    if (c == 0xFFFD || IsPrivateUse(c))
        return std::nullopt;
    return c;
}

std::optional<quint16> EncodeCharacter(const StrictConverter &encoder, char32_t c)
{
    const char utf32[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                           static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
    const auto bytes = encoder.convert(QByteArray(utf32, 4));
    // A result that is not two bytes, or whose first byte is below 0x80, is not a double-byte code
    // of the target set and is refused.
    if (!bytes || bytes->size() != 2 || static_cast<uchar>(bytes->at(0)) < 0x80)
        return std::nullopt;
    return static_cast<quint16>((static_cast<uchar>(bytes->at(0)) << 8) | static_cast<uchar>(bytes->at(1)));
}

// Scans lead bytes firstLead to lastLead and the trail bytes from 0x40 to 0xFE that isTrail
// accepts; codes arise in ascending order and the stable sort keeps that order.
template <typename TrailTest>
CodeTable BuildTable(std::initializer_list<const char *> from, std::initializer_list<const char *> to, int firstLead,
                     int lastLead, TrailTest isTrail)
{
    const StrictConverter decoder(from, true);
    const StrictConverter encoder(to, false);
    CodeTable table;
    if (!decoder.isOpen() || !encoder.isOpen())
        return table;
    for (int lead = firstLead; lead <= lastLead; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isTrail(trail))
                continue;
            const auto code = static_cast<quint16>(lead << 8 | trail);
            const auto c = DecodeCode(decoder, code);
            if (!c)
                continue;
            if (const auto converted = EncodeCharacter(encoder, *c))
                table.push_back({code, *converted});
        }
    }
    std::stable_sort(table.begin(), table.end(), [](const CodePair &a, const CodePair &b) { return a.code < b.code; });
    return table;
}

// Names tried in order for each set, so an iconv lacking the first name falls back to the second.
const auto GbNames = {"GB2312", "CP936"};
const auto Big5Names = {"CP950", "BIG5"};

} // namespace

const CodeTable &GbToBig5Table()
{
    static const CodeTable table =
        BuildTable(GbNames, Big5Names, 0xA1, 0xFE, [](int trail) { return trail >= 0xA1; });
    return table;
}

const CodeTable &Big5ToGbTable()
{
    // Big5 codes have lead bytes 0xA1 to 0xF9 and trail bytes 0x40 to 0x7E or 0xA1 to 0xFE.
    static const CodeTable table = BuildTable(Big5Names, GbNames, 0xA1, 0xF9, [](int trail) {
        return (trail >= 0x40 && trail <= 0x7E) || trail >= 0xA1;
    });
    return table;
}

// Returns false and leaves converted untouched when code is absent; otherwise writes the converted
// code of the first pair with that code.
bool FindConvertedCode(const CodeTable &table, quint16 code, quint16 *converted)
{
    // lower_bound is the bisection that lands on the lowest index among equal codes.
    const auto found = std::lower_bound(table.begin(), table.end(), code,
                                        [](const CodePair &pair, quint16 wanted) { return pair.code < wanted; });
    if (found == table.end() || found->code != code)
        return false;
    *converted = found->converted;
    return true;
}

} // namespace velora
