#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// "导出格式": the items of E_Format in order. Excel 2007+ comes last so the
// first three keep the positions the language files number them by.
enum class ExportFormat { Text = 0, Csv = 1, Xls = 2, Xlsx = 3 };

// "导出字段": bit k of E_Field selects field k; fields are always written in this order.
enum ExportField {
    FieldUserid = 0,   // "编号"
    FieldName,         // "姓名"
    FieldCheckTime,    // "日期/时间"
    FieldSensorid,     // "机器号"
    FieldClientName,   // "机器名称"
    FieldCheckType,    // "状态"
    FieldStatusText,   // "状态名称"
    FieldDeptName,     // "部门"
    FieldDuty,         // "职务"
    ExportFieldCount
};

// "编号", "日期/时间", "机器号", "状态".
inline constexpr int DefaultExportFields = 45;
inline constexpr int AllExportFields = (1 << ExportFieldCount) - 1;

// The options of the group "导出记录", with the values it starts with.
struct ExportOptions {
    ExportFormat format = ExportFormat::Text;
    int fields = DefaultExportFields;              // E_Field
    QString dateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");  // E_DTFormat
    QString personNumberWidth = QStringLiteral("6");  // E_ULength
    QString separator = QStringLiteral("Tab");        // E_Space: an item of SeparatorItems()
    QString separatorCount = QStringLiteral("1");     // E_SLength
    // The program that turns a workbook into an Excel 97-2003 file; empty:
    // LibreOffice found on the PATH.
    QString converterProgram;
    // CSV and spreadsheet cells as stored, without the apostrophe before a text
    // that a spreadsheet would take for a formula (GuardedCellText).
    bool rawText = false;
};

// The items of the group's lists (localized by the window's relabelling).
QStringList ExportFormatItems();
QStringList DateTimeFormatItems();
QStringList SeparatorItems();
// The header text of a field: the language file's description of its row of E_Field.
QString ExportFieldDescription(int field);
QStringList ExportFieldDescriptions();
// The column of V_Record a field comes from.
QString ExportFieldColumn(int field);

// ".txt", ".csv", ".xls", ".xlsx".
QString ExportExtension(ExportFormat format);
// The file name with the format's extension: kept when it is exactly that
// (case counts: "a.TXT" becomes "a.txt"), replaced otherwise, added when there is none.
QString WithExportExtension(const QString &path, ExportFormat format);
// The save dialog's filter in Qt's form ("文本文件 (*.txt)"), from the language file.
QString ExportFileFilter(ExportFormat format);

// E_ULength: empty or "0" leaves the number alone; otherwise the last N
// characters of nine zeros followed by the number (so at most nine zeros are
// added and a longer number loses its leading characters).
QString PersonNumberText(const QString &userid, const QString &widthText);
// E_Space repeated E_SLength times ("Tab" is a TAB, "Space" a blank; an empty count is 0).
QString TextSeparator(const QString &item, const QString &countText);
// The separator of a format's record lines: the text one, "," for CSV, TAB for spreadsheets.
QString RecordSeparator(const ExportOptions &options);
// What a name on the command line or in the window stands for ("Tab", ";").
bool IsSeparatorItem(const QString &item);

// A CSV value as spreadsheets read it back: quoted, with its quotes doubled,
// when it holds a comma, a quote or a line break; as it is otherwise.
QString CsvValue(const QString &value);

// Spreadsheets take a cell that begins with =, +, -, @, a tab or a carriage
// return for a formula (or the start of one), so a name such as
// "=HYPERLINK(...)" that came from a terminal or a file would run when the
// export is opened. Such a text gets a leading apostrophe, the mark
// spreadsheets know for "text as typed"; a number (-5, +3.25) is left as it is.
QString GuardedCellText(const QString &value);

} // namespace velora
