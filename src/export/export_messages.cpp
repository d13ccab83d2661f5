#include "export/export_messages.h"

#include "text/lang_text.h"

namespace velora {

namespace {

// The language files write a line break of these texts as the four characters "\r\n".
QString resourceText(const char *key, const QString &builtIn)
{
    QString text = LangText(QStringLiteral("Resource"), QString::fromLatin1(key), builtIn);
    text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

QString FileExistsQuestion(const QString &fileName)
{
    return resourceText("FileExist", QStringLiteral("此文件夹中已包含一个名为\" %s \"的文件,\n是否替换现有文件?"))
        .replace(QStringLiteral("%s"), fileName);
}

QString ExportedTo(const QString &fullPath)
{
    return resourceText("OutFile", QStringLiteral("记录已成功导出到“ %s ”")).replace(QStringLiteral("%s"), fullPath);
}

QString NoSpreadsheetConverter()
{
    // The station writes Excel 97-2003 files through LibreOffice; without it the
    // operator needs to know what to install, or that the xlsx format needs nothing.
    return resourceText("NOExcel",
                        QStringLiteral("未找到 LibreOffice，无法生成 Excel 97-2003 文件（*.xls）。"
                                       "请安装 LibreOffice Calc（Debian：apt-get install libreoffice-calc-nogui），"
                                       "或改用“Excel 2007+ (*.xlsx)”格式。"));
}

QString ExportWriteFailed(const QString &fullPath, const QString &reason)
{
    return resourceText("ExportWriteFailed", QStringLiteral("无法写入文件“ %s ”：%r。导出未完成，没有留下不完整的文件（同名的原有文件保持不变）。请检查磁盘空间和写入权限后重试。"))
        .replace(QStringLiteral("%s"), fullPath)
        .replace(QStringLiteral("%r"), reason);
}

QString TooManyRowsForSheet(qint64 records, qint64 rowLimit)
{
    return resourceText("ExportTooManyRows",
                        QStringLiteral("%d 条记录超出了该格式一张工作表的容量（%n 行，含标题行），请缩短日期范围或改用其他格式。"))
        .replace(QStringLiteral("%d"), QString::number(records))
        .replace(QStringLiteral("%n"), QString::number(rowLimit));
}

} // namespace velora
