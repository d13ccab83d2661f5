#pragma once

#include "attendance_summary/summary_export.h"

class QIODevice;

namespace velora {

// The summary for printing: a PDF (A4 landscape) with a header of station,
// department and period on every page and a new page for every department,
// painted with Qt's own PDF writer. Needs a QGuiApplication (for the fonts).
bool WriteDailySummaryPdf(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out,
                          QString *error);

// Every format of the summary, PDF among them, into out or into a file that
// appears under its name only when complete.
bool WriteSummaryReport(const DailySummary &summary, const SummaryExportOptions &options, QIODevice &out, QString *error);
bool WriteSummaryReportToFile(const DailySummary &summary, const SummaryExportOptions &options, const QString &path,
                              QString *error);

} // namespace velora
