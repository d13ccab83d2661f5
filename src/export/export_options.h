#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// The character encoding of text and CSV files. Workbooks (xls, xlsx) are
// Unicode inside, whichever is chosen.
enum class ExportEncoding {
    Utf8 = 0,     // CSV with a byte-order mark, so that spreadsheets read it as UTF-8
    Gb18030 = 1,  // payroll tools on simplified-Chinese systems; every Unicode character has a form
    Big5 = 2,     // traditional-Chinese systems; many characters have none
};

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
    ExportEncoding encoding = ExportEncoding::Utf8;
    // Control characters of the values shown as \xHH (VisibleControls), for
    // text and CSV lines that go to a console in an encoding it cannot check itself.
    bool showControls = false;
};

// The items of the group's lists (localized by the window's relabelling).
QStringList ExportFormatItems();
QStringList DateTimeFormatItems();
QStringList SeparatorItems();
// "utf-8", "gb18030", "big5": the names the command line and the settings
// file take (in any case), in the order of ExportEncoding.
QStringList ExportEncodingNames();
QString ExportEncodingName(ExportEncoding encoding);
std::optional<ExportEncoding> ExportEncodingByName(const QString &name);
// How the window's list and the messages show it: "UTF-8", "GB18030", "Big5".
QString ExportEncodingLabel(ExportEncoding encoding);

// The header text of a field: the language file's description of its row of E_Field.
QString ExportFieldDescription(int field);
QStringList ExportFieldDescriptions();
// The header text of a field in a file of this encoding: Big5 has no form for
// the simplified characters of the built-in Chinese texts, whose traditional
// forms it gets instead.
QString ExportFieldHeader(int field, ExportEncoding encoding);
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
