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
// More records than one sheet of the format holds (its row limit counts the header).
QString TooManyRowsForSheet(qint64 records, qint64 rowLimit);

} // namespace velora
