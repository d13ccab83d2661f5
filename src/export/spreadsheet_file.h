#pragma once

#include <QString>
#include <QStringList>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace velora {

// The most rows a sheet holds: Excel 2007+ and Excel 97-2003.
inline constexpr qint64 XlsxMaxRows = 1048576;
inline constexpr qint64 XlsMaxRows = 65536;

// One worksheet written row by row into an Excel 2007+ file. Rows go to disk
// as they come (the library's constant-memory mode), so a million records
// need no more memory than ten.
class XlsxSheet {
public:
    // textColumns: the columns held as text (format "@") and 20 wide.
    XlsxSheet(const QString &path, const QList<int> &textColumns);
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet &) = delete;
    XlsxSheet &operator=(const XlsxSheet &) = delete;

    bool isOpen() const { return m_book != nullptr; }
    // Every cell is written as the text it is, the way the record lines show it.
    bool addRow(const QStringList &cells);
    // Writes the file; false with the library's reason.
    bool close(QString *error);

private:
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_text = nullptr;
    QList<int> m_textColumns;
    int m_row = 0;
    QString m_error;
};

// The LibreOffice program that converts workbooks: the one configured, else
// soffice or libreoffice on the PATH; empty when there is none.
QString FindSpreadsheetConverter(const QString &configured = QString());

// Converts an Excel 2007+ file into an Excel 97-2003 file at xlsPath with the
// converter in headless mode, in a profile of its own so a LibreOffice the
// operator has open is not disturbed. False with the reason.
bool ConvertToXls(const QString &converter, const QString &xlsxPath, const QString &xlsPath, QString *error);

} // namespace velora
