#include "export/export_messages.h"

#include "text/lang_text.h"
#include "text/resources.h"

namespace velora {

namespace {

// The language files write a line break of these texts as the four characters "\r\n".
QString resourceText(const ResourceKey &key)
{
    QString text = ResourceText(key);
    text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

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
