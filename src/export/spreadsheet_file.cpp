/*
 * Writes one worksheet of text cells into an Excel 2007+ workbook with libxlsxwriter, and can turn
 * such a file into an Excel 97-2003 file by running LibreOffice headless. An XlsxSheet is built,
 * fed rows through addRow and finished with close, which writes the file. A cell that cannot be
 * written is remembered in m_error, and close reports it again, so a caller may check close alone.
 * FindSpreadsheetConverter picks the program that ConvertToXls then runs.
 */
#include "export/spreadsheet_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

namespace velora {

XlsxSheet::XlsxSheet(const QString &path, const QList<int> &textColumns) : m_textColumns(textColumns)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    // Constant-memory mode accepts rows only in ascending order, and m_row, which only ever grows,
    // keeps to that.
    options.constant_memory = LXW_TRUE;
    // The rows wait in temporary files until the book is closed: next to the
    // file being written, which has room for it, not in a /tmp held in memory.
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    // ZIP64 lets the book grow past the size limit of a plain ZIP archive.
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(file.constData(), &options);
    // With no workbook, m_sheet stays null, so addRow fails and close reports the failure.
    if (!m_book)
        return;
    m_sheet = workbook_add_worksheet(m_book, nullptr);
    m_text = workbook_add_format(m_book);
    format_set_num_format(m_text, "@");
    // The text format and width are set as the column default, so a cell left empty in these
    // columns is text as well.
    for (int column : m_textColumns)
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), 20, m_text);
}

XlsxSheet::~XlsxSheet()
{
    if (m_book) {
        QString ignored;
        // Writes the file when the caller never closed it; the reason for any failure is lost
        // here.
        close(&ignored);
    }
}

bool XlsxSheet::addRow(const QStringList &cells)
{
    if (!m_sheet)
        return false;
    for (int column = 0; column < cells.size(); ++column) {
        const QByteArray value = cells[column].toUtf8();
        // Columns not listed get no format of their own, but their cells are still written as
        // strings.
        lxw_format *format = m_textColumns.contains(column) ? m_text : nullptr;
        const lxw_error e = worksheet_write_string(m_sheet, static_cast<lxw_row_t>(m_row),
                                                   static_cast<lxw_col_t>(column), value.constData(), format);
        if (e != LXW_NO_ERROR) {
            // The row stops at its first failing cell; the reason waits for close, which then
            // fails even if the file was written.
            m_error = QString::fromLatin1(lxw_strerror(e));
            return false;
        }
    }
    ++m_row;
    return true;
}

bool XlsxSheet::close(QString *error)
{
    if (!m_book) {
        *error = m_error.isEmpty() ? QStringLiteral("the workbook could not be created") : m_error;
        return false;
    }
    // Both pointers are cleared whatever the result, so the destructor never closes the book a
    // second time.
    const lxw_error e = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    if (e != LXW_NO_ERROR) {
        *error = QString::fromLatin1(lxw_strerror(e));
        return false;
    }
    if (!m_error.isEmpty()) {
        *error = m_error;
        return false;
    }
    return true;
}

QString FindSpreadsheetConverter(const QString &configured)
{
    // An absolute path counts only when it is executable, and a bare name is looked up on the
    // PATH; with nothing configured, soffice is tried before libreoffice.
    if (!configured.isEmpty()) {
        const QFileInfo given(configured);
        if (given.isAbsolute())
            return given.isExecutable() ? configured : QString();
        return QStandardPaths::findExecutable(configured);
    }
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool ConvertToXls(const QString &converter, const QString &xlsxPath, const QString &xlsPath, QString *error)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    // The profile is passed as a file URL because -env:UserInstallation takes a URL, not a path.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    const QString outDir = work.filePath(QStringLiteral("out"));
    // A fresh output folder holds nothing but the converted file, so its name can be predicted
    // below.
    QDir().mkpath(outDir);
    QProcess process;
    // Merged channels let readAll below report the converter's errors together with its ordinary
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(converter, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--convert-to"),
                              QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"), outDir, xlsxPath});
    if (!process.waitForStarted(30000)) {
        *error = process.errorString();
        return false;
    }
    // A large book takes LibreOffice a while; ten minutes is far more than 65,536 rows need.
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("the converter did not finish");
        return false;
    }
    // The output is named after the input's complete base name, so records.part1.xlsx becomes
    // out/records.part1.xls.
    const QString produced = QDir(outDir).filePath(QFileInfo(xlsxPath).completeBaseName() + QStringLiteral(".xls"));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo::exists(produced)) {
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        *error = said.isEmpty() ? QStringLiteral("the converter made no file (exit code %1)").arg(process.exitCode()) : said;
        return false;
    }
    // The old file goes first because QFile::rename does not overwrite; copy covers a rename that
    // fails, such as one across file systems.
    QFile::remove(xlsPath);
    if (!QFile::rename(produced, xlsPath) && !QFile::copy(produced, xlsPath)) {
        *error = QStringLiteral("cannot move the converted file to %1").arg(xlsPath);
        return false;
    }
    return true;
}

} // namespace velora
