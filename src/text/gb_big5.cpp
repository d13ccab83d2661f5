/*
 * Converts GB2312 and Big5 byte text by looking up each double-byte code in a table from
 * gb_big5_tables and writing its counterpart in the same two-byte order; bytes below 0x80 are
 * copied unchanged.
 */
#include "text/gb_big5.h"

#include "text/gb_big5_tables.h"
#include "common/code_page.h"

namespace velora {

namespace {

constexpr int TraditionalChineseCodePage = 950;

QByteArray ConvertPairs(const QByteArray &text, const CodeTable &table)
{
    QByteArray result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const auto first = static_cast<uchar>(text[i]);
        if (first < 0x80) {
            result.append(text[i]);
            ++i;
            continue;
        }
        // A lead byte with no byte after it ends the loop, so it is dropped from the result.
        if (i + 1 >= text.size())
            break;
        const auto code = static_cast<quint16>(first << 8 | static_cast<uchar>(text[i + 1]));
        quint16 converted = code;
        // converted keeps code when the table lacks it, as FindConvertedCode writes only on a
        // match. Example: bytes B0 A1 form code 0xB0A1, and the two bytes written are its table
        // entry's, high byte first, or B0 A1 again.
        FindConvertedCode(table, code, &converted);
        result.append(static_cast<char>(converted >> 8));
        result.append(static_cast<char>(converted & 0xFF));
        i += 2;
    }
    return result;
}

} // namespace

QByteArray GbToBig5(const QByteArray &gbText)
{
    return ConvertPairs(gbText, GbToBig5Table());
}

QByteArray Big5ToGb(const QByteArray &big5Text)
{
    return ConvertPairs(big5Text, Big5ToGbTable());
}

int GbToBig5TableSize()
{
    return static_cast<int>(GbToBig5Table().size());
}

int Big5ToGbTableSize()
{
    return static_cast<int>(Big5ToGbTable().size());
}

bool GbBig5ConversionApplies()
{
    // Only the system ANSI code page decides; 950 is the Traditional-Chinese code page.
    return CodePage::systemAnsi() == TraditionalChineseCodePage;
}

} // namespace velora
