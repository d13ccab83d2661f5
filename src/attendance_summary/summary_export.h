#pragma once

#include "attendance_summary/daily_summary.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace velora {

class TDM;

enum class SummaryFormat { Text, Csv, Xlsx, Pdf };

struct SummaryExportOptions {
    SummaryFormat format = SummaryFormat::Csv;
    // Text files: an item of SeparatorItems() ("Tab", ",", ...) and how many of it.
    QString separator = QStringLiteral("Tab");
    QString separatorCount = QStringLiteral("1");
    // The PDF header: who the report is for, and the department chosen ("全部部门" when empty).
    QString stationName;
    QString departmentTitle;
    // The rules the summary was made with, printed under the PDF header.
    AttendanceRules rules;
};

// "txt", "csv", "xlsx", "pdf" (case-insensitive); false for anything else.
bool ParseSummaryFormat(const QString &name, SummaryFormat *format);
QString SummaryExtension(SummaryFormat format);
// The file name with the format's extension (kept when it is exactly that).
QString WithSummaryExtension(const QString &path, SummaryFormat format);

struct SummaryWords;

// The texts of one row's cells, in the order of SummaryColumn (words: those
// of the language file, looked up once by whoever writes many rows).
QStringList SummaryCells(const DailySummaryRow &row);
QStringList SummaryCells(const DailySummaryRow &row, const SummaryWords &words);

// The name the report is printed for: the company of BasePara, else empty.
QString SummaryStationName(const TDM &dm);

// Writes the summary in the chosen format: text and CSV with a header line in
// UTF-8 (CSV with a byte-order mark), an Excel 2007+ workbook of one sheet, or
// a PDF through summary_pdf.h (this core library has no QtGui to paint with).
bool WriteDailySummary(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out,
                       QString *error);
// The same into a file that appears under its name only when complete.
bool WriteDailySummaryToFile(const DailySummary &summary, const SummaryExportOptions &options, const QString &path,
                             QString *error);
// Runs write on a file that appears under path only when write succeeds (an
// existing file stays as it was otherwise).
bool WriteToSavedFile(const QString &path, QString *error, const std::function<bool(QIODevice &, QString *)> &write);

} // namespace velora
