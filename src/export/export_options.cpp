/*
 * Holds the fixed choices of the export dialog and the small text rules applied to each exported
 * value. The Fields table ties each field index to its description, its column name and a
 * traditional-character description. Descriptions come from the language files under section
 * FrmMain, with the table as fallback. The remaining functions derive extensions, file filters,
 * separators, zero-padded person numbers, CSV-quoted values and spreadsheet-guarded cell texts.
 */
#include "export/export_options.h"

#include "text/lang_text.h"
#include "text/resources.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velora {

namespace {

struct FieldSource {
    const char16_t *description;
    const char *column;
    const char16_t *traditional;  // the description in traditional characters
};

// Indexed by field number from 0 to ExportFieldCount - 1. Each function here that reads it checks
// that range first.
constexpr FieldSource Fields[ExportFieldCount] = {
    {u"编号", "Userid", u"編號"},
    {u"姓名", "Name", u"姓名"},
    {u"日期/时间", "CheckTime", u"日期/時間"},
    {u"机器号", "Sensorid", u"機器號"},
    {u"机器名称", "ClientName", u"機器名稱"},
    {u"状态", "CheckType", u"狀態"},
    {u"状态名称", "StatusText", u"狀態名稱"},
    {u"部门", "DeptName", u"部門"},
    {u"职务", "Duty", u"職務"},
};

const QString Section = QStringLiteral("FrmMain");

} // namespace

QStringList ExportFormatItems()
{
    return {QStringLiteral("文本文件(*.txt)"), QStringLiteral("CSV 文件(*.csv)"), QStringLiteral("Excel 文件(*.xls)"),
            QStringLiteral("Excel 2007+ (*.xlsx)")};
}

QStringList DateTimeFormatItems()
{
    return {QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("yyyy-m-d hh:mm:ss"), QStringLiteral("yy-mm-dd hh:mm:ss"),
            QStringLiteral("yyyymmddhhmmss")};
}

QStringList SeparatorItems()
{
    return {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("_"), QStringLiteral("/"), QStringLiteral("-"),
            QStringLiteral("Tab"), QStringLiteral("Space")};
}

bool IsSeparatorItem(const QString &item)
{
    return SeparatorItems().contains(item);
}

// The index of a name is cast to and from ExportEncoding, so this order has to match the enum's
// order.
QStringList ExportEncodingNames()
{
    return {QStringLiteral("utf-8"), QStringLiteral("gb18030"), QStringLiteral("big5")};
}

QString ExportEncodingName(ExportEncoding encoding)
{
    return ExportEncodingNames().value(static_cast<int>(encoding), QStringLiteral("utf-8"));
}

// The name is matched after trimming and ignoring case, so " GB18030 " gives Gb18030. An unknown
// name gives nullopt.
std::optional<ExportEncoding> ExportEncodingByName(const QString &name)
{
    const QStringList names = ExportEncodingNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<ExportEncoding>(i);
    return std::nullopt;
}

QString ExportEncodingLabel(ExportEncoding encoding)
{
    switch (encoding) {
    case ExportEncoding::Utf8: return QStringLiteral("UTF-8");
    case ExportEncoding::Gb18030: return QStringLiteral("GB18030");
    case ExportEncoding::Big5: return QStringLiteral("Big5");
    }
    return QStringLiteral("UTF-8");
}

QString ExportFieldDescription(int field)
{
    if (field < 0 || field >= ExportFieldCount)
        return {};
    return LangText(Section, QStringLiteral("E_Field.Items[%1].Description").arg(field),
                    QString::fromUtf16(Fields[field].description));
}

// The traditional-character header is used only for Big5, and only when the language file left the
// built-in description unchanged. A translated description is therefore kept as it is.
QString ExportFieldHeader(int field, ExportEncoding encoding)
{
    const QString description = ExportFieldDescription(field);
    if (encoding == ExportEncoding::Big5 && field >= 0 && field < ExportFieldCount
        && description == QString::fromUtf16(Fields[field].description))
        return QString::fromUtf16(Fields[field].traditional);
    return description;
}

QStringList ExportFieldDescriptions()
{
    QStringList descriptions;
    for (int field = 0; field < ExportFieldCount; ++field)
        descriptions << ExportFieldDescription(field);
    return descriptions;
}

QString ExportFieldColumn(int field)
{
    return field >= 0 && field < ExportFieldCount ? QString::fromLatin1(Fields[field].column) : QString();
}

QString ExportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text: return QStringLiteral(".txt");
    case ExportFormat::Csv: return QStringLiteral(".csv");
    case ExportFormat::Xls: return QStringLiteral(".xls");
    case ExportFormat::Xlsx: return QStringLiteral(".xlsx");
    }
    return {};
}

// nameStart keeps a dot in a folder name from counting: in "/data/v1.2/log" the last dot lies
// before the last '/', so ".txt" is appended. A different extension is replaced, so "r.csv"
// becomes "r.txt". The comparison with the current extension is case-sensitive.
QString WithExportExtension(const QString &path, ExportFormat format)
{
    const QString extension = ExportExtension(format);
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return path + extension;
    if (path.mid(dot) == extension)
        return path;
    return path.left(dot) + extension;
}

QString ExportFileFilter(ExportFormat format)
{
    // The language files keep the filters in the form "description|pattern".
    QString stored;
    switch (format) {
    case ExportFormat::Text:
        stored = ResourceText(Res::TextFileFilter);
        break;
    case ExportFormat::Csv:
        stored = ResourceText(Res::CsvFileFilter);
        break;
    case ExportFormat::Xls:
        stored = ResourceText(Res::XlsFileFilter);
        break;
    case ExportFormat::Xlsx:
        stored = ResourceText(Res::XlsxFileFilter);
        break;
    }
    const QString description = stored.section(QLatin1Char('|'), 0, 0).trimmed();
    const QString pattern = stored.section(QLatin1Char('|'), 1, 1).trimmed();
    // A description that already ends in ')' is taken to show its pattern: "Text (*.txt)|*.txt"
    // stays "Text (*.txt)", while "Text|*.txt" becomes "Text (*.txt)".
    if (pattern.isEmpty() || description.endsWith(QLatin1Char(')')))
        return description;
    return description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// Prefixes nine zeros and keeps the last width characters: "42" with width "6" gives "000042". A
// number longer than width loses its leading characters, so "1234567" with "4" gives "4567".
QString PersonNumberText(const QString &userid, const QString &widthText)
{
    if (widthText.isEmpty() || widthText == QLatin1String("0"))
        return userid;
    bool ok = false;
    const int width = widthText.toInt(&ok);
    if (!ok || width <= 0)
        return userid;
    const QString padded = QStringLiteral("000000000") + userid;
    return padded.right(width);
}

QString TextSeparator(const QString &item, const QString &countText)
{
    QString one = item;
    if (item == QLatin1String("Tab"))
        one = QStringLiteral("\t");
    else if (item == QLatin1String("Space"))
        one = QStringLiteral(" ");
    // A count that is empty, not a number or negative gives an empty separator. "Tab" with "3"
    // gives three tabs.
    const int count = countText.isEmpty() ? 0 : qMax(0, countText.toInt());
    return one.repeated(count);
}

// Only Text uses the separator chosen in the dialog. CSV always uses a comma, and both spreadsheet
// formats use a tab.
QString RecordSeparator(const ExportOptions &options)
{
    switch (options.format) {
    case ExportFormat::Text: return TextSeparator(options.separator, options.separatorCount);
    case ExportFormat::Csv: return QStringLiteral(",");
    case ExportFormat::Xls:
    case ExportFormat::Xlsx: return QStringLiteral("\t");
    }
    return {};
}

// A value starting with '=', '+', '-', '@', tab or CR gets a leading apostrophe, unless it is a
// plain signed decimal such as "-12" or "+.5", which stays as it is. "-" alone or "-1e5" is
// prefixed.
QString GuardedCellText(const QString &value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') && first != QLatin1Char('@')
        && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return value;
    // A signed decimal number is a number to the spreadsheet, and nothing more.
    static const QRegularExpression number(QStringLiteral("^[+-](?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (number.match(value).hasMatch())
        return value;
    return QLatin1Char('\'') + value;
}

// Quotes the value only when it holds a comma, a quote, a LF or a CR, and doubles each quote
// inside: a"b becomes "a""b".
QString CsvValue(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            QString quoted = value;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return value;
}

} // namespace velora
