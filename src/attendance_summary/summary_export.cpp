#include "attendance_summary/summary_export.h"

#include "attendance_summary/summary_texts.h"
#include "export/export_messages.h"
#include "export/export_options.h"
#include "export/spreadsheet_file.h"
#include "store/db/tdm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace velora {

namespace {

QString timeText(const QDateTime &t, const QDate &day)
{
    if (!t.isValid())
        return {};
    QString text = t.time().toString(QStringLiteral("HH:mm:ss"));
    // A punch after midnight of a shift that began the day before.
    if (t.date() != day)
        text += QLatin1Char(' ') + MessageText(SummaryMsg::NextDay);
    return text;
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        return {};
    const qint64 minutes = seconds / 60;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString writeFailed(const QIODevice &out)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(&out))
        return ExportWriteFailed(QFileInfo(file->fileName()).absoluteFilePath(), out.errorString());
    return ExportWriteFailed(QStringLiteral("-"), out.errorString());
}

bool writeLines(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error)
{
    const bool csv = options.format == SummaryFormat::Csv;
    const QString separator = csv ? QStringLiteral(",") : TextSeparator(options.separator, options.separatorCount);
    QByteArray bytes;
    if (csv)
        bytes += "\xEF\xBB\xBF";  // spreadsheets read the file as UTF-8, not in the computer's code page
    auto line = [&](const QStringList &cells) {
        QStringList values = cells;
        if (csv)
            for (QString &v : values)
                v = CsvValue(v);
        bytes += values.join(separator).toUtf8();
        bytes += "\r\n";
    };
    line(SummaryColumnCaptions());
    for (const DailySummaryRow &row : summary.rows)
        line(SummaryCells(row));
    if (out.write(bytes) != bytes.size()) {
        *error = writeFailed(out);
        return false;
    }
    return true;
}

bool copyInto(const QString &path, QIODevice &out, QString *error)
{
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
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = ExportWriteFailed(work.path(), work.errorString());
        return false;
    }
    if (static_cast<qint64>(summary.rows.size()) + 1 > XlsxMaxRows) {
        *error = TooManyRowsForSheet(static_cast<qint64>(summary.rows.size()), XlsxMaxRows);
        return false;
    }
    const QString path = work.filePath(QStringLiteral("summary.xlsx"));
    {
        // The person number keeps its leading zeros only as text.
        XlsxSheet sheet(path, {SummaryUserid, SummaryName});
        bool ok = sheet.isOpen() && sheet.addRow(SummaryColumnCaptions());
        for (size_t i = 0; ok && i < summary.rows.size(); ++i)
            ok = sheet.addRow(SummaryCells(summary.rows[i]));
        QString reason;
        if (!sheet.close(&reason) || !ok) {
            *error = ExportWriteFailed(path, reason);
            return false;
        }
    }
    return copyInto(path, out, error);
}

// The PDF: A4 landscape, a header on every page, a new page for every department.
class PdfReport {
public:
    PdfReport(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out)
        : m_summary(summary), m_options(options), m_writer(&out)
    {
        m_writer.setResolution(300);
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageOrientation(QPageLayout::Landscape);
        m_writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        m_writer.setTitle(MessageText(SummaryMsg::Title));
        m_writer.setCreator(QStringLiteral("Velora Station"));
    }

    bool write(QString *error)
    {
        if (!m_painter.begin(&m_writer)) {
            *error = ExportWriteFailed(QStringLiteral("PDF"), QStringLiteral("cannot paint"));
            return false;
        }
        const QRect area = m_writer.pageLayout().paintRectPixels(m_writer.resolution());
        m_width = area.width();
        m_height = area.height();
        m_body = font(9, false);
        m_rowHeight = QFontMetrics(m_body, &m_writer).height() * 3 / 2;
        if (m_summary.rows.empty()) {
            startPage(m_options.departmentTitle);
            m_painter.setFont(m_body);
            m_painter.drawText(QRect(0, m_y, m_width, m_rowHeight), Qt::AlignVCenter, MessageText(Msg::NoRecordsFound));
        }
        QString dept;
        bool first = true;
        int shade = 0;
        for (const DailySummaryRow &row : m_summary.rows) {
            if (first || row.deptName != dept) {
                if (!first)
                    finishPage(true);
                dept = row.deptName;
                startPage(dept.isEmpty() ? MessageText(SummaryMsg::NoDepartment) : dept);
                first = false;
                shade = 0;
            } else if (m_y + m_rowHeight > m_height - m_rowHeight) {
                finishPage(true);
                startPage(dept.isEmpty() ? MessageText(SummaryMsg::NoDepartment) : dept);
            }
            drawRow(SummaryCells(row), row.marks, (shade++ % 2) == 1);
        }
        finishPage(false);
        m_painter.end();
        return true;
    }

private:
    // The columns of a page (the department is its header): their share of the width.
    static constexpr int Columns[] = {SummaryUserid,  SummaryName,    SummaryDay,     SummaryWeekday, SummaryFirstIn,
                                      SummaryLastOut, SummaryPresent, SummaryPunches, SummaryMarks};
    static constexpr int Shares[] = {10, 12, 11, 6, 13, 13, 9, 8, 28};

    QFont font(qreal points, bool bold) const
    {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    void startPage(const QString &department)
    {
        if (m_pages > 0)
            m_writer.newPage();
        ++m_pages;
        m_y = 0;
        m_painter.setPen(Qt::black);
        const QFont title = font(16, true);
        m_painter.setFont(title);
        const int titleHeight = QFontMetrics(title, &m_writer).height();
        m_painter.drawText(QRect(0, m_y, m_width, titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                           MessageText(SummaryMsg::Title));
        m_y += titleHeight + m_rowHeight / 3;
        const QFont info = font(10, false);
        m_painter.setFont(info);
        const int infoHeight = QFontMetrics(info, &m_writer).height();
        const QString station = MessageText(SummaryMsg::Station).arg(m_options.stationName);
        const QString dept = MessageText(SummaryMsg::Department).arg(department);
        const QString period = MessageText(SummaryMsg::Period)
                                   .arg(m_summary.from.toString(QStringLiteral("yyyy-MM-dd")),
                                        m_summary.to.toString(QStringLiteral("yyyy-MM-dd")));
        const int third = m_width / 3;
        m_painter.drawText(QRect(0, m_y, third, infoHeight), Qt::AlignLeft | Qt::AlignVCenter, station);
        m_painter.drawText(QRect(third, m_y, third, infoHeight), Qt::AlignHCenter | Qt::AlignVCenter, dept);
        m_painter.drawText(QRect(2 * third, m_y, m_width - 2 * third, infoHeight), Qt::AlignRight | Qt::AlignVCenter, period);
        m_y += infoHeight;
        const AttendanceRules &r = m_options.rules;
        m_painter.setFont(font(8, false));
        m_painter.setPen(Qt::darkGray);
        m_painter.drawText(QRect(0, m_y, m_width, infoHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           MessageText(SummaryMsg::Rules)
                               .arg(r.workStart.toString(QStringLiteral("HH:mm")), r.workEnd.toString(QStringLiteral("HH:mm")))
                               .arg(r.graceMinutes)
                               .arg(r.dayStartHour));
        m_y += infoHeight + m_rowHeight / 3;
        m_painter.setPen(Qt::black);
        const QStringList captions = SummaryColumnCaptions();
        QStringList header;
        for (int c : Columns)
            header << captions[c];
        m_painter.fillRect(QRect(0, m_y, m_width, m_rowHeight), QColor(0xD9, 0xE1, 0xF2));
        drawCells(header, font(9, true), 0);
        m_y += m_rowHeight;
        m_painter.drawLine(0, m_y, m_width, m_y);
    }

    void drawRow(const QStringList &cells, unsigned marks, bool shaded)
    {
        if (shaded)
            m_painter.fillRect(QRect(0, m_y, m_width, m_rowHeight), QColor(0xF3, 0xF5, 0xF9));
        QStringList shown;
        for (int c : Columns)
            shown << cells[c];
        drawCells(shown, m_body, marks & (MarkLate | MarkEarly | MarkAbsent | MarkMissingOut | MarkMissingIn));
        m_y += m_rowHeight;
    }

    void drawCells(const QStringList &cells, const QFont &f, unsigned warn)
    {
        m_painter.setFont(f);
        const QFontMetrics metrics(f, &m_writer);
        int total = 0;
        for (int s : Shares)
            total += s;
        const int pad = m_rowHeight / 4;
        int x = 0;
        for (int i = 0; i < cells.size(); ++i) {
            const int w = m_width * Shares[i] / total;
            const bool marksColumn = Columns[i] == SummaryMarks;
            m_painter.setPen(marksColumn && warn ? QColor(0xB0, 0x20, 0x20) : QColor(Qt::black));
            const QRect cell(x + pad, m_y, w - 2 * pad, m_rowHeight);
            m_painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(cells[i], Qt::ElideRight, cell.width()));
            x += w;
        }
        m_painter.setPen(Qt::black);
    }

    void finishPage(bool)
    {
        m_painter.setPen(Qt::darkGray);
        m_painter.setFont(font(8, false));
        m_painter.drawText(QRect(0, m_height - m_rowHeight, m_width, m_rowHeight), Qt::AlignRight | Qt::AlignBottom,
                           MessageText(SummaryMsg::Page).arg(m_pages));
        m_painter.setPen(Qt::black);
    }

    const DailySummary &m_summary;
    const SummaryExportOptions &m_options;
    QPdfWriter m_writer;
    QPainter m_painter;
    QFont m_body;
    int m_width = 0;
    int m_height = 0;
    int m_rowHeight = 0;
    int m_y = 0;
    int m_pages = 0;
};

} // namespace

bool ParseSummaryFormat(const QString &name, SummaryFormat *format)
{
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
    if (path.endsWith(extension))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return path + extension;
    return path.left(path.size() - suffix.size() - 1) + extension;
}

QStringList SummaryCells(const DailySummaryRow &row)
{
    QStringList cells;
    cells.reserve(SummaryColumnCount);
    cells << row.deptName << row.userid
          << row.name << row.day.toString(QStringLiteral("yyyy-MM-dd")) << WeekdayName(row.day.dayOfWeek())
          << timeText(row.firstIn, row.day) << timeText(row.lastOut, row.day) << durationText(row.presentSeconds)
          << QString::number(row.punches) << DayMarkNames(row.marks);
    return cells;
}

QString SummaryStationName(const TDM &dm)
{
    QSqlQuery q = dm.run(QStringLiteral("Select Company from BasePara"));
    return q.next() ? q.value(0).toString() : QString();
}

bool WriteDailySummary(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error)
{
    switch (options.format) {
    case SummaryFormat::Text:
    case SummaryFormat::Csv:
        return writeLines(summary, options, out, error);
    case SummaryFormat::Xlsx:
        return writeXlsx(summary, out, error);
    case SummaryFormat::Pdf:
        // Text on a page needs the fonts only a GUI application loads.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            *error = MessageText(SummaryMsg::PdfNeedsGui);
            return false;
        }
        return PdfReport(summary, options, out).write(error);
    }
    return false;
}

bool WriteDailySummaryToFile(const DailySummary &summary, const SummaryExportOptions &options, const QString &path,
                             QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    if (!WriteDailySummary(summary, options, file, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    return true;
}

} // namespace velora
