#include "export/export_encoding.h"

#include <QStringEncoder>

namespace velora {

namespace {

// The names Qt's conversion (through ICU) knows them by; Big5 there is
// Windows code page 950, the Big5 of traditional-Chinese systems.
const char *converterName(ExportEncoding encoding)
{
    switch (encoding) {
    case ExportEncoding::Utf8: return "UTF-8";
    case ExportEncoding::Gb18030: return "GB18030";
    case ExportEncoding::Big5: return "Big5";
    }
    return "UTF-8";
}

bool encodes(ExportEncoding encoding, QStringView text)
{
    QStringEncoder encoder(converterName(encoding), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    return encoder.isValid() && !encoder.hasError();
}

// Each character as it is read: a surrogate pair is one.
template <typename Visit>
void forEachCharacter(const QString &text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        if (!visit(QStringView(text).mid(i, n)))
            return;
        i += n;
    }
}

} // namespace

struct ExportTextEncoder::Converter {
    explicit Converter(ExportEncoding encoding) : encoder(converterName(encoding), QStringConverter::Flag::Stateless) {}
    QStringEncoder encoder;
};

ExportTextEncoder::ExportTextEncoder(ExportEncoding encoding) : m_encoding(encoding)
{
    if (encoding != ExportEncoding::Utf8)
        m_converter = std::make_unique<Converter>(encoding);
}

ExportTextEncoder::~ExportTextEncoder() = default;

bool ExportTextEncoder::isAvailable() const
{
    return !m_converter || m_converter->encoder.isValid();
}

bool ExportTextEncoder::append(const QString &text, QByteArray *out)
{
    if (!m_converter) {
        // UTF-8 has a form for every character (a lone surrogate becomes U+FFFD, as always).
        *out += text.toUtf8();
        return true;
    }
    QStringEncoder &encoder = m_converter->encoder;
    const qsizetype start = out->size();
    out->resize(start + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out->data() + start, text);
    out->resize(end - out->constData());
    return !encoder.hasError();
}

QString ExportTextEncoder::firstUnencodable(const QString &text) const
{
    if (!m_converter)
        return {};
    QString found;
    forEachCharacter(text, [&](QStringView character) {
        if (encodes(m_encoding, character))
            return true;
        found = character.toString();
        return false;
    });
    return found;
}

} // namespace velora
