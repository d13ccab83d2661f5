#include "export/export_messages.h"

#include "text/lang_text.h"
#include "text/resources.h"

#include <QHash>

namespace velora {

namespace {

// The language files write a line break of these texts as the four characters "\r\n".
QString resourceText(const ResourceKey &key)
{
    QString text = ResourceText(key);
    text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    return text;
}

// The placeholders %x of a text replaced in one pass, so that a value that
// itself holds "%c" stays as it is.
QString filledIn(const QString &text, const QHash<QChar, QString> &values)
{
    QString result;
    result.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && values.contains(text.at(i + 1))) {
            result += values.value(text.at(i + 1));
            ++i;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

// "U+00EB": the code of a character, which tells the operator which one it is
// when it does not show.
QString characterCode(const QString &character)
{
    const QList<uint> codes = character.toUcs4();
    if (codes.isEmpty())
        return {};
    return QStringLiteral("U+") + QString::number(codes.first(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString NoEncodingForm(const QString &personNumber, const QString &field, const QString &value, const QString &character,
                       const QString &encoding)
{
    return filledIn(resourceText(Res::ExportNoEncodingForm), {{u'p', personNumber},
                                                              {u'f', field},
                                                              {u'v', value},
                                                              {u'c', character},
                                                              {u'u', characterCode(character)},
                                                              {u'e', encoding}});
}

QString HeaderNoEncodingForm(const QString &header, const QString &character, const QString &encoding)
{
    return filledIn(resourceText(Res::ExportHeaderNoEncodingForm),
                    {{u'v', header}, {u'c', character}, {u'u', characterCode(character)}, {u'e', encoding}});
}

QString EncodingUnavailable(const QString &encoding)
{
    return filledIn(resourceText(Res::ExportEncodingUnavailable), {{u'e', encoding}});
}

QString FileExistsQuestion(const QString &fileName)
{
    return resourceText(Res::FileExists)
        .replace(QStringLiteral("%s"), fileName);
}

QString ExportedTo(const QString &fullPath)
{
    return resourceText(Res::ExportedTo).replace(QStringLiteral("%s"), fullPath);
}

QString NoSpreadsheetConverter()
{
    // The station writes Excel 97-2003 files through LibreOffice; without it the
    // operator needs to know what to install, or that the xlsx format needs nothing.
    return resourceText(Res::NoSpreadsheetConverter);
}

QString ExportWriteFailed(const QString &fullPath, const QString &reason)
{
    return resourceText(Res::ExportWriteFailed)
        .replace(QStringLiteral("%s"), fullPath)
        .replace(QStringLiteral("%r"), reason);
}

QString TooManyRowsForSheet(qint64 records, qint64 rowLimit)
{
    return resourceText(Res::ExportTooManyRows)
        .replace(QStringLiteral("%d"), QString::number(records))
        .replace(QStringLiteral("%n"), QString::number(rowLimit));
}

} // namespace velora
