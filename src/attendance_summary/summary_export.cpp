/*
 * Writes a DailySummary as text, CSV or XLSX to a QIODevice and turns PDF down. For text and CSV,
 * LineWriter assembles the lines into one UTF-8 buffer that is written at once. XLSX is built as a
 * file in a temporary directory and then copied into the device. WriteToSavedFile wraps a writer
 * in a QSaveFile, so the target path is replaced only when the writer succeeds and the commit
 * works. The remaining functions map format names to extensions and build the cell texts of a row.
 */
#include "attendance_summary/summary_export.h"

#include "attendance_summary/summary_texts.h"
#include "export/export_messages.h"
#include "export/export_options.h"
#include "export/spreadsheet_file.h"
#include "store/db/tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace velora {

namespace {

// Expects 0..99; e.g. 7 gives "07".
void appendTwoDigits(QString &out, int n)
{
    out += QLatin1Char(char('0' + n / 10));
    out += QLatin1Char(char('0' + n % 10));
}

// Empty for an invalid time. day is the working day, so a moment whose calendar date differs gets
// the next-day word, e.g. a 02:30 punch of a shift that began the evening before gives "02:30:00"
// followed by that word.
QString timeText(const QDateTime &t, const QDate &day, const SummaryWords &words)
{
    if (!t.isValid())
        return {};
    const QTime time = t.time();
    QString text;
    text.reserve(16);
    appendTwoDigits(text, time.hour());
    text += QLatin1Char(':');
    appendTwoDigits(text, time.minute());
    text += QLatin1Char(':');
    appendTwoDigits(text, time.second());
    // A punch after midnight of a shift that began the day before.
    if (t.date() != day) {
        text += QLatin1Char(' ');
        text += words.nextDay;
    }
    return text;
}

// Minutes are truncated and hours are not wrapped at 24: 8159 seconds gives 135 minutes, shown as
// "2:15"; -1 (no pair) gives an empty cell.
QString durationText(qint64 seconds)
{
    if (seconds < 0)
        return {};
    const qint64 minutes = seconds / 60;
    QString text = QString::number(minutes / 60);
    text += QLatin1Char(':');
    appendTwoDigits(text, int(minutes % 60));
    return text;
}

// Names the file by its absolute path when out is a file device, otherwise "-".
QString writeFailed(const QIODevice &out)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(&out))
        return ExportWriteFailed(QFileInfo(file->fileName()).absoluteFilePath(), out.errorString());
    return ExportWriteFailed(QStringLiteral("-"), out.errorString());
}

// The lines of text and CSV files, put together as UTF-8 bytes: the words of
// the language file once, a person's cells once for all their days, the
// digits of dates and times in place. The cells are those of SummaryCells.
class LineWriter {
public:
    // Everything that repeats across rows is encoded once here: the seven weekday names, and the
    // mark text for each of the 128 possible mark sets, indexed by the bit set itself.
    LineWriter(bool csv, const QString &separator) : m_csv(csv), m_separator(separator.toUtf8())
    {
        const SummaryWords words = SummaryWords::current();
        for (int d = 1; d <= 7; ++d)
            m_weekdays[d - 1] = field(words.weekday(d));
        m_nextDay = ' ' + words.nextDay.toUtf8();
        for (unsigned marks = 0; marks < (1u << DayMarkCount); ++marks)
            m_marks[marks] = field(words.markNames(marks));
    }

    // The captions come in the order of SummaryCells; lines end in CRLF in both text and CSV.
    void header(QByteArray &out) const
    {
        const QStringList captions = SummaryColumnCaptions();
        for (qsizetype i = 0; i < captions.size(); ++i) {
            if (i > 0)
                out += m_separator;
            out += field(captions[i]);
        }
        out += "\r\n";
    }

    void row(QByteArray &out, const DailySummaryRow &r)
    {
        // The three person cells are rebuilt only when the person changes, so for rows grouped by
        // person this runs once per person.
        if (r.userid != m_userid || r.name != m_name || r.deptName != m_dept) {
            m_userid = r.userid;
            m_name = r.name;
            m_dept = r.deptName;
            m_person = personField(r.deptName) + m_separator + personField(r.userid) + m_separator + personField(r.name)
                       + m_separator;
        }
        out += m_person;
        int y = 0, m = 0, d = 0;
        r.day.getDate(&y, &m, &d);
        digits(out, y, 4);
        out += '-';
        digits(out, m, 2);
        out += '-';
        digits(out, d, 2);
        out += m_separator;
        // dayOfWeek is 1 for Monday through 7 for Sunday, hence the -1 index.
        out += m_weekdays[r.day.dayOfWeek() - 1];
        out += m_separator;
        moment(out, r.firstIn, r.day);
        out += m_separator;
        moment(out, r.lastOut, r.day);
        out += m_separator;
        // Same rendering as durationText: 8159 seconds becomes "2:15", and nothing is written when
        // there is no pair.
        if (r.presentSeconds >= 0) {
            const qint64 minutes = r.presentSeconds / 60;
            out += QByteArray::number(minutes / 60);
            out += ':';
            digits(out, int(minutes % 60), 2);
        }
        out += m_separator;
        out += QByteArray::number(r.punches);
        out += m_separator;
        // The mask keeps the index inside m_marks even if bits above the known marks are set.
        out += m_marks[r.marks & ((1u << DayMarkCount) - 1)];
        out += "\r\n";
    }

private:
    // In CSV each field goes through CsvValue; the text format writes the text unchanged.
    QByteArray field(const QString &text) const { return (m_csv ? CsvValue(text) : text).toUtf8(); }
    // Names come from terminals and files: in CSV, one a spreadsheet would take for a formula is guarded.
    QByteArray personField(const QString &text) const { return field(m_csv ? GuardedCellText(text) : text); }

    // Writes value zero-padded to width with no terminator; width must fit the 8-byte buffer. E.g.
    // year 987 with width 4 gives "0987".
    static void digits(QByteArray &out, int value, int width)
    {
        char buffer[8];
        for (int i = width - 1; i >= 0; --i, value /= 10)
            buffer[i] = char('0' + value % 10);
        out.append(buffer, width);
    }

    // Matches timeText: HH:mm:ss, plus the next-day word when the calendar date differs from the
    // working day.
    void moment(QByteArray &out, const QDateTime &t, const QDate &day) const
    {
        if (!t.isValid())
            return;
        const QTime time = t.time();
        digits(out, time.hour(), 2);
        out += ':';
        digits(out, time.minute(), 2);
        out += ':';
        digits(out, time.second(), 2);
        if (t.date() != day)
            out += m_nextDay;
    }

    bool m_csv;
    QByteArray m_separator;
    QByteArray m_weekdays[7];
    QByteArray m_nextDay;
    QByteArray m_marks[1u << DayMarkCount];
    // The last person written and their encoded cells, trailing separator included, reused while
    // the rows stay on that person.
    QString m_userid, m_name, m_dept;
    QByteArray m_person;
};

bool writeLines(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error)
{
    const bool csv = options.format == SummaryFormat::Csv;
    // CSV always separates with a comma; the text format takes its separator from the options.
    LineWriter lines(csv, csv ? QStringLiteral(",") : TextSeparator(options.separator, options.separatorCount));
    QByteArray bytes;
    // 96 bytes per row plus room for the header avoids most reallocations; the whole file then
    // goes to the device in a single write.
    bytes.reserve(static_cast<qsizetype>(summary.rows.size()) * 96 + 4096);
    if (csv)
        bytes += "\xEF\xBB\xBF";  // spreadsheets read the file as UTF-8, not in the computer's code page
    lines.header(bytes);
    for (const DailySummaryRow &row : summary.rows)
        lines.row(bytes, row);
    // A short write counts as a failure, with the message taken from the device; error is written
    // unconditionally here, so it must not be null.
    if (out.write(bytes) != bytes.size()) {
        *error = writeFailed(out);
        return false;
    }
    return true;
}

bool copyInto(const QString &path, QIODevice &out, QString *error)
{
    // Reads the whole temporary file into memory, then writes it in one go.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = ExportWriteFailed(path, in.errorString());
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) != bytes.size()) {
        *error = writeFailed(out);
        return false;
    }
    return true;
}

bool writeXlsx(const DailySummary &summary, QIODevice &out, QString *error)
{
    // The sheet is built in a temporary directory that is removed when work goes out of scope,
    // after its bytes have been copied.
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = ExportWriteFailed(work.path(), work.errorString());
        return false;
    }
    // The one extra row counts the caption line against the sheet limit; the check runs before any
    // file is written.
    if (static_cast<qint64>(summary.rows.size()) + 1 > XlsxMaxRows) {
        *error = TooManyRowsForSheet(static_cast<qint64>(summary.rows.size()), XlsxMaxRows);
        return false;
    }
    const QString path = work.filePath(QStringLiteral("summary.xlsx"));
    {
        // The person number keeps its leading zeros only as text.
        XlsxSheet sheet(path, {SummaryUserid, SummaryName});
        const SummaryWords words = SummaryWords::current();
        // ok stops the loop at the first failed row, but the sheet is still closed; a failure in
        // either reports the path with the close reason.
        bool ok = sheet.isOpen() && sheet.addRow(SummaryColumnCaptions());
        for (size_t i = 0; ok && i < summary.rows.size(); ++i) {
            QStringList cells = SummaryCells(summary.rows[i], words);
            // The person cells are guarded so the spreadsheet does not read them as formulas.
            for (int column : {SummaryDept, SummaryUserid, SummaryName})
                cells[column] = GuardedCellText(cells[column]);
            ok = sheet.addRow(cells);
        }
        QString reason;
        if (!sheet.close(&reason) || !ok) {
            *error = ExportWriteFailed(path, reason);
            return false;
        }
    }
    // The copy runs after the inner block, so the sheet is already closed and complete on disk.
    return copyInto(path, out, error);
}

} // namespace

bool ParseSummaryFormat(const QString &name, SummaryFormat *format)
{
    // Names match case-insensitively; on no match, format is left unchanged and false is returned.
    static const QPair<const char *, SummaryFormat> formats[] = {
        {"txt", SummaryFormat::Text}, {"csv", SummaryFormat::Csv}, {"xlsx", SummaryFormat::Xlsx}, {"pdf", SummaryFormat::Pdf}};
    for (const auto &[text, f] : formats)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            *format = f;
            return true;
        }
    return false;
}

QString SummaryExtension(SummaryFormat format)
{
    switch (format) {
    case SummaryFormat::Text: return QStringLiteral(".txt");
    case SummaryFormat::Csv: return QStringLiteral(".csv");
    case SummaryFormat::Xlsx: return QStringLiteral(".xlsx");
    case SummaryFormat::Pdf: return QStringLiteral(".pdf");
    }
    return {};
}

QString WithSummaryExtension(const QString &path, SummaryFormat format)
{
    const QString extension = SummaryExtension(format);
    // The match is case-sensitive: an existing ".CSV" is not taken as the extension and is
    // replaced by ".csv" below.
    if (path.endsWith(extension))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // No suffix, or a name that is only a dot and a suffix such as ".hidden", gets the extension
    // appended; otherwise the last suffix is replaced, e.g. "report.txt" with CSV becomes
    // "report.csv".
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return path + extension;
    return path.left(path.size() - suffix.size() - 1) + extension;
}

QStringList SummaryCells(const DailySummaryRow &row)
{
    // Looks up the current language's words on each call; callers building many rows pass one
    // SummaryWords to the overload below instead.
    return SummaryCells(row, SummaryWords::current());
}

QStringList SummaryCells(const DailySummaryRow &row, const SummaryWords &words)
{
    QStringList cells;
    cells.reserve(SummaryColumnCount);
    // The cell order must match SummaryColumnCaptions and the Summary column indices that
    // writeXlsx guards.
    cells << row.deptName << row.userid << row.name << row.day.toString(Qt::ISODate) << words.weekday(row.day.dayOfWeek())
          << timeText(row.firstIn, row.day, words) << timeText(row.lastOut, row.day, words)
          << durationText(row.presentSeconds) << QString::number(row.punches) << words.markNames(row.marks);
    return cells;
}

QString SummaryStationName(const TDM &dm)
{
    // The first row's Company value, or an empty string when the table has no rows or the query
    // fails.
    QSqlQuery q = dm.run(QStringLiteral("Select Company from BasePara"));
    return q.next() ? q.value(0).toString() : QString();
}

bool WriteDailySummary(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error)
{
    // Each case returns; the final false covers a value outside the enum.
    switch (options.format) {
    case SummaryFormat::Text:
    case SummaryFormat::Csv:
        return writeLines(summary, options, out, error);
    case SummaryFormat::Xlsx:
        return writeXlsx(summary, out, error);
    case SummaryFormat::Pdf:
        // Pages are painted by the library on QtGui (summary_pdf.h), which the
        // programs that print link; the core stays without it.
        *error = MessageText(SummaryMsg::PdfNeedsGui);
        return false;
    }
    return false;
}

bool WriteDailySummaryToFile(const DailySummary &summary, const SummaryExportOptions &options, const QString &path,
                             QString *error)
{
    return WriteToSavedFile(path, error, [&](QIODevice &file, QString *why) { return WriteDailySummary(summary, options, file, why); });
}

bool WriteToSavedFile(const QString &path, QString *error, const std::function<bool(QIODevice &, QString *)> &write)
{
    // QSaveFile writes to a temporary file, so an existing file at path stays intact until the
    // commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    // On a writer failure, cancelWriting discards the partial output and the writer's own error
    // text is kept.
    if (!write(file, error)) {
        file.cancelWriting();
        return false;
    }
    // The commit can still fail when the written file cannot replace the target; that failure is
    // reported with the path.
    if (!file.commit()) {
        *error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    return true;
}

} // namespace velora
