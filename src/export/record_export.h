#pragma once

#include "export/export_options.h"

#include <QDate>
#include <QString>

#include <functional>

class QIODevice;

namespace velora {

class TDM;

// What the export asks of whoever runs it, between rows.
struct ExportHooks {
    // The number of rows and how many are written; called now and then, not per row.
    std::function<void(qint64 maximum, qint64 position)> progress;
    // True ends the export after the row being written; the file keeps the rows so far.
    std::function<bool()> stopRequested;
};

struct ExportOutcome {
    bool ok = false;
    bool stopped = false;  // Stop ended it; what was written is kept
    qint64 rows = 0;       // record lines written
    QString error;         // when not ok: what went wrong, in the operator's words
};

// The records the query of the records tab finds for these days (from the
// start of `from` up to 00:00:00 of the day after `to`), in the grid's order,
// only the columns of the chosen fields.
QString ExportStatement(int fields);

// Writes the records of the days in the options' format to out: text lines
// (no header) or CSV (a header line) in the options' encoding, or a
// spreadsheet built on the side and copied into out. A character that
// GB18030 or Big5 has no form for fails the export, naming the person, the
// field and the character; those lines are written on the side first, so
// that out then gets nothing. CSV and spreadsheet cells that a spreadsheet would
// take for a formula get a leading apostrophe unless options.rawText. Rows come from the database one at a time, so the
// memory used does not grow with their number.
ExportOutcome ExportRecords(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                            QIODevice &out, const ExportHooks &hooks = {});

// The same into a file, which appears under its name only when complete
// (or stopped): a failure leaves an existing file as it was and no partial one.
ExportOutcome ExportRecordsToFile(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                                  const QString &path, const ExportHooks &hooks = {});

} // namespace velora
