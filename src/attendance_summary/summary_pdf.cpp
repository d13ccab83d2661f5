/*
 * Paints a daily summary into an A4 landscape PDF and routes every summary format to a device or a
 * file. PdfReport::write measures the printable area, sizes the columns from all texts, then lays
 * the pages out twice over the same state: a counting pass that only moves m_y and counts pages,
 * and a painting pass that draws each page with "page N of M". Rows of one department run on
 * together; a new department, or a row that would reach the footer band, starts a new page with
 * the full header. WriteSummaryReport sends PDF here and the other formats to WriteDailySummary.
 */
#include "attendance_summary/summary_pdf.h"

#include "attendance_summary/summary_texts.h"
#include "export/export_messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <iterator>

namespace velora {

namespace {

// The PDF: A4 landscape, a header on every page, a new page for every department.
class PdfReport {
public:
    // Keeps references to summary and options, so both must outlive the report; the writer puts
    // the PDF into out.
    PdfReport(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out)
        : m_summary(summary), m_options(options), m_writer(&out)
    {
        // At 300 dots per inch, A4 landscape less 12 mm margins leaves about 273 x 186 mm, roughly
        // 3224 x 2197 pixels, for every coordinate below.
        m_writer.setResolution(300);
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageOrientation(QPageLayout::Landscape);
        m_writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        m_writer.setTitle(MessageText(SummaryMsg::Title));
        m_writer.setCreator(QStringLiteral("Velora Station"));
    }

    bool write(QString *error)
    {
        // If painting cannot begin, nothing is written and the caller gets the reason.
        if (!m_painter.begin(&m_writer)) {
            *error = ExportWriteFailed(QStringLiteral("PDF"), QStringLiteral("cannot paint"));
            return false;
        }
        const QRect area = m_writer.pageLayout().paintRectPixels(m_writer.resolution());
        m_width = area.width();
        m_height = area.height();
        m_body = font(9, false);
        // A row is one and a half body lines: a line height of 40 pixels gives rows of 60.
        m_rowHeight = QFontMetrics(m_body, &m_writer).height() * 3 / 2;
        // fitColumns needs m_body and m_rowHeight, so it must come after them and before any
        // layout.
        fitColumns();
        // "Page N of M": the pages are laid out once without painting to count them.
        m_counting = true;
        layOut();
        m_pageCount = m_pages;
        m_counting = false;
        // Numbering restarts for the painting pass, and startPage only calls newPage from the
        // second page on.
        m_pages = 0;
        layOut();
        m_painter.end();
        return true;
    }


private:
    // Every page from the first: painted, or only counted (m_counting).
    void layOut()
    {
        // With no rows there is still one page: the header and a "no records" line, given its
        // footer by the finishPage after the loop.
        if (m_summary.rows.empty()) {
            startPage(m_options.departmentTitle);
            if (!m_counting) {
                m_painter.setFont(m_body);
                m_painter.drawText(QRect(0, m_y, m_width, m_rowHeight), Qt::AlignVCenter, MessageText(Msg::NoRecordsFound));
            }
        }
        QString dept;
        bool first = true;
        int shade = 0;
        for (const DailySummaryRow &row : m_summary.rows) {
            // Departments are grouped only while their rows are adjacent; the same department met
            // again later gets a new page of its own, and shading restarts on every department.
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
            // shade counts rows in the department, so its second, fourth, and later even rows are
            // shaded.
            drawRow(SummaryCells(row, m_words), row.marks, (shade++ % 2) == 1);
        }
        finishPage(false);
    }

    // The columns of a page (the department is its header), the marks last.
    static constexpr int Columns[] = {SummaryUserid,  SummaryName,    SummaryDay,     SummaryWeekday, SummaryFirstIn,
                                      SummaryLastOut, SummaryPresent, SummaryPunches, SummaryMarks};
    // Nine columns; the department is left out because each page names it in its header.
    static constexpr int ColumnCount = static_cast<int>(std::size(Columns));

    // Each column as wide as its widest text (caption or cell) in the words
    // of the language; the marks take the room left. Only when the page is too
    // narrow for that are the widest columns narrowed, and their texts elided.
    void fitColumns()
    {
        // Measured on the writer, so widths are in the same pixels as the paint area.
        const QFontMetrics body(m_body, &m_writer);
        const QFontMetrics bold(font(9, true), &m_writer);
        // Padding on both sides, and a character to spare: the painter's
        // advance may round up where the metrics' did not.
        const int pad = m_rowHeight / 4 * 2 + body.averageCharWidth();
        std::array<int, ColumnCount> need{};
        const QStringList captions = SummaryColumnCaptions();
        for (int i = 0; i < ColumnCount; ++i)
            need[i] = bold.horizontalAdvance(captions[Columns[i]]) + pad;
        for (const DailySummaryRow &row : m_summary.rows) {
            const QStringList cells = SummaryCells(row, m_words);
            for (int i = 0; i < ColumnCount; ++i)
                need[i] = std::max(need[i], body.horizontalAdvance(cells[Columns[i]]) + pad);
        }
        int total = 0;
        for (int w : need)
            total += w;
        // Spare width goes to the marks, the last column.
        if (total <= m_width) {
            need[ColumnCount - 1] += m_width - total;
        } else {
            // Too wide: every column gives up the same share of what it asked.
            for (int &w : need)
                w = static_cast<int>(qint64(w) * m_width / total);
        }
        m_columnWidths = need;
    }

    QFont font(qreal points, bool bold) const
    {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        // The style hint steers the font Qt substitutes when the named family is not there.
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    // Both passes compute the same header height, so the counting pass breaks pages at the same
    // rows as the painting pass.
    void startPage(const QString &department)
    {
        const QFont title = font(16, true);
        const int titleHeight = QFontMetrics(title, &m_writer).height();
        const QFont info = font(10, false);
        const int infoHeight = QFontMetrics(info, &m_writer).height();
        // Title, company/department/period, rules, column captions: as painted below.
        const int headerHeight = titleHeight + m_rowHeight / 3 + 2 * infoHeight + m_rowHeight / 3 + m_rowHeight;
        ++m_pages;
        if (m_counting) {
            m_y = headerHeight;
            return;
        }
        // The writer already holds a first page when painting begins.
        if (m_pages > 1)
            m_writer.newPage();
        m_y = 0;
        m_painter.setPen(Qt::black);
        m_painter.setFont(title);
        m_painter.drawText(QRect(0, m_y, m_width, titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                           MessageText(SummaryMsg::Title));
        m_y += titleHeight + m_rowHeight / 3;
        m_painter.setFont(info);
        // Without a company name the line would say nothing: it is left out.
        const QString company = m_options.stationName.trimmed();
        // An empty station leaves the left third blank.
        const QString station = company.isEmpty() ? QString() : MessageText(SummaryMsg::Station).arg(company);
        const QString dept = MessageText(SummaryMsg::Department).arg(department);
        const QString period = MessageText(SummaryMsg::Period)
                                   .arg(m_summary.from.toString(QStringLiteral("yyyy-MM-dd")),
                                        m_summary.to.toString(QStringLiteral("yyyy-MM-dd")));
        // Three equal thirds, with the rounding remainder in the last: a width of 3224 gives 1074,
        // 1074 and 1076.
        const int third = m_width / 3;
        if (!station.isEmpty())
            m_painter.drawText(QRect(0, m_y, third, infoHeight), Qt::AlignLeft | Qt::AlignVCenter, station);
        m_painter.drawText(QRect(third, m_y, third, infoHeight), Qt::AlignHCenter | Qt::AlignVCenter, dept);
        m_painter.drawText(QRect(2 * third, m_y, m_width - 2 * third, infoHeight), Qt::AlignRight | Qt::AlignVCenter, period);
        m_y += infoHeight;
        const AttendanceRules &r = m_options.rules;
        m_painter.setFont(font(8, false));
        m_painter.setPen(Qt::darkGray);
        // The rules line is drawn in 8 points inside the info band, so the header height is
        // unchanged.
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
        // Checks that the painted header used exactly the height that the counting pass assumed.
        Q_ASSERT(m_y == headerHeight);
        m_painter.drawLine(0, m_y, m_width, m_y);
    }

    void drawRow(const QStringList &cells, unsigned marks, bool shaded)
    {
        // Counting only moves down by one row.
        if (m_counting) {
            m_y += m_rowHeight;
            return;
        }
        if (shaded)
            m_painter.fillRect(QRect(0, m_y, m_width, m_rowHeight), QColor(0xF3, 0xF5, 0xF9));
        QStringList shown;
        for (int c : Columns)
            shown << cells[c];
        // Only these marks turn the marks cell red; a weekend or a single punch alone stays black.
        drawCells(shown, m_body, marks & (MarkLate | MarkEarly | MarkAbsent | MarkMissingOut | MarkMissingIn));
        m_y += m_rowHeight;
    }

    void drawCells(const QStringList &cells, const QFont &f, unsigned warn)
    {
        m_painter.setFont(f);
        const QFontMetrics metrics(f, &m_writer);
        const int pad = m_rowHeight / 4;
        int x = 0;
        // Bounded by both counts, so a short list draws fewer cells and a long one is cut at
        // ColumnCount.
        for (int i = 0; i < cells.size() && i < ColumnCount; ++i) {
            const int w = m_columnWidths[i];
            const bool marksColumn = Columns[i] == SummaryMarks;
            m_painter.setPen(marksColumn && warn ? QColor(0xB0, 0x20, 0x20) : QColor(Qt::black));
            // Text is inset by pad on each side and elided to fit, so a narrowed column ends its
            // text in an ellipsis.
            const QRect cell(x + pad, m_y, w - 2 * pad, m_rowHeight);
            m_painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(cells[i], Qt::ElideRight, cell.width()));
            x += w;
        }
        m_painter.setPen(Qt::black);
    }

    void finishPage(bool)
    {
        if (m_counting)
            return;
        m_painter.setPen(Qt::darkGray);
        m_painter.setFont(font(8, false));
        // The total comes from the counting pass, which is why the pages are laid out twice.
        m_painter.drawText(QRect(0, m_height - m_rowHeight, m_width, m_rowHeight), Qt::AlignRight | Qt::AlignBottom,
                           MessageText(SummaryMsg::Page).arg(m_pages).arg(m_pageCount));
        m_painter.setPen(Qt::black);
    }

    const DailySummary &m_summary;
    const SummaryExportOptions &m_options;
    // Looked up once when the report is built, then used for both measuring and painting.
    const SummaryWords m_words = SummaryWords::current();
    QPdfWriter m_writer;
    QPainter m_painter;
    QFont m_body;
    int m_width = 0;
    std::array<int, ColumnCount> m_columnWidths{};
    int m_height = 0;
    int m_rowHeight = 0;
    int m_y = 0;
    int m_pages = 0;
    int m_pageCount = 0;
    bool m_counting = false;
};

} // namespace

// qobject_cast yields null when the application object is not a QGuiApplication or there is none.
bool WriteDailySummaryPdf(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out,
                          QString *error)
{
    // Text on a page needs the fonts only a GUI application loads.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        *error = MessageText(SummaryMsg::PdfNeedsGui);
        return false;
    }
    return PdfReport(summary, options, out).write(error);
}

bool WriteSummaryReport(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error)
{
    // Only PDF needs painting; every other format is written by the core exporter.
    if (options.format == SummaryFormat::Pdf)
        return WriteDailySummaryPdf(summary, options, out, error);
    return WriteDailySummary(summary, options, out, error);
}

bool WriteSummaryReportToFile(const DailySummary &summary, const SummaryExportOptions &options, const QString &path,
                              QString *error)
{
    // The lambda runs within this call, so capturing by reference holds; the file takes its name
    // only if the write succeeds.
    return WriteToSavedFile(path, error,
                            [&](QIODevice &file, QString *why) { return WriteSummaryReport(summary, options, file, why); });
}

} // namespace velora
