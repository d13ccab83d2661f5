/*
 * Converts between code page bytes and Unicode with iconv, going through UTF-16LE for every
 * non-UTF-8 page. convert skips and replaces an invalid unit instead of failing, and the
 * process-wide system ANSI page is an atomic default of 936.
 */
#include "common/code_page.h"

#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace velora::CodePage {

namespace {

// One conversion with iconv; invalid input is replaced, never fatal.
QByteArray convert(const char *to, const char *from, const QByteArray &input, const QByteArray &replacement,
                   int invalidUnitSize, bool *ok = nullptr)
{
    if (ok)
        *ok = true;
    // A converter that cannot be opened yields empty output, with ok set to false.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok)
            *ok = false;
        return {};
    }
    QByteArray out;
    // Reserve space for roughly twice the input size (a sizing estimate).
    out.reserve(input.size() * 2 + 8);
    char buffer[4096];
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    while (inLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        // The chunk converted so far is kept before the result is checked, so a full buffer loses
        // nothing.
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means the buffer filled; the next round starts with the buffer empty.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a truncated sequence at the end): replace one unit and go on.
        out.append(replacement);
        // One unit is skipped, but never past the end: 1 byte when decoding, 2 bytes (one UTF-16
        // unit) when encoding.
        const size_t skip = std::min<size_t>(static_cast<size_t>(invalidUnitSize), inLeft);
        in += skip;
        inLeft -= skip;
        // Resets the shift state so conversion restarts cleanly after the skipped unit.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    // Flushes any closing shift sequence for stateful encodings.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<qsizetype>(dst - buffer));
    iconv_close(cd);
    return out;
}

std::atomic<int> g_systemAnsi{DefaultSystemAnsi};

} // namespace

int systemAnsi()
{
    return g_systemAnsi.load();
}

void setSystemAnsi(int codePage)
{
    // Zero or a negative number restores 936.
    g_systemAnsi.store(codePage > 0 ? codePage : DefaultSystemAnsi);
}

QByteArray iconvName(int codePage)
{
    if (codePage == Utf8)
        return "UTF-8";
    if (codePage <= 0)
        return {};
    const QByteArray name = "CP" + QByteArray::number(codePage);
    // The name is probed by opening a converter to UTF-8, so an unknown page yields an empty name.
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    iconv_close(cd);
    return name;
}

bool isSupported(int codePage)
{
    return !iconvName(codePage).isEmpty();
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray &bytes, int codePage)
{
    if (codePage == Utf8)
        return QString::fromUtf8(bytes);
    const QByteArray name = iconvName(codePage);
    if (name.isEmpty())
        return QString::fromLatin1(bytes);
    const QByteArray utf16 = convert("UTF-16LE", name.constData(), bytes, QByteArray("\xFD\xFF", 2), 1);
    // Two bytes make one UTF-16 unit.
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray encode(const QString &text, int codePage)
{
    if (codePage == Utf8)
        return text.toUtf8();
    const QByteArray name = iconvName(codePage);
    if (name.isEmpty())
        return text.toLatin1();
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return convert(name.constData(), "UTF-16LE", utf16, QByteArray("?"), 2);
}

} // namespace velora::CodePage
