#pragma once

#include "export/export_options.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace velora {

// The bytes of an export's texts in its encoding. A character the encoding
// has no form for is refused, never written as a stand-in ('?'): a payroll
// tool would read a wrong name without anyone noticing.
class ExportTextEncoder {
public:
    explicit ExportTextEncoder(ExportEncoding encoding);
    ~ExportTextEncoder();
    ExportTextEncoder(const ExportTextEncoder &) = delete;
    ExportTextEncoder &operator=(const ExportTextEncoder &) = delete;

    ExportEncoding encoding() const { return m_encoding; }
    // False when the Qt library cannot convert to the encoding (built without ICU).
    bool isAvailable() const;
    // Appends the bytes of text to out. False when a character of it has no
    // form in the encoding; out then holds an unspecified part of them.
    bool append(const QString &text, QByteArray *out);
    // The first character of text without a form in the encoding (a
    // surrogate pair counts as one); empty when every one has.
    QString firstUnencodable(const QString &text) const;

private:
    struct Converter;
    ExportEncoding m_encoding;
    std::unique_ptr<Converter> m_converter;
};

} // namespace velora
