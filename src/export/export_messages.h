#pragma once

#include "text/messages.h"

#include <QString>

namespace velora {

// The export's texts: those of [Message] as keys, those the station keeps in
// [Resource] as texts of that section.
namespace ExportMsg {
inline constexpr MessageKey NoFieldChosen{"Msg82", u"请选择导出的字段！"};
} // namespace ExportMsg

// LangText("Resource", ...) of the export.
QString FileExistsQuestion(const QString &fileName);
QString ExportedTo(const QString &fullPath);
QString NoSpreadsheetConverter();
// A file that could not be written: its name and the system's reason.
QString ExportWriteFailed(const QString &fullPath, const QString &reason);
// A character of a record's text (field: the header text of its field) that
// the encoding has no form for.
QString NoEncodingForm(const QString &personNumber, const QString &field, const QString &value,
                       const QString &character, const QString &encoding);
// The same in a header text.
QString HeaderNoEncodingForm(const QString &header, const QString &character, const QString &encoding);
QString EncodingUnavailable(const QString &encoding);
// More records than one sheet of the format holds (its row limit counts the header).
QString TooManyRowsForSheet(qint64 records, qint64 rowLimit);

} // namespace velora
