#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace velora {

struct DailySummaryRow;
struct FeedRecord;
struct PersonRow;
struct TerminalRow;

// The API's JSON shapes: numbers as numbers, times as ISO 8601 (the terminals'
// wall clock carries no zone, so none is written).
QJsonObject RecordJson(const FeedRecord &record);
// The same object written straight as JSON text after `out` (with
// idempotencyKey for webhooks): a page of a thousand records is written
// without a JSON tree in between.
void AppendRecordJson(QByteArray *out, const FeedRecord &record, bool withIdempotencyKey = false);
// {"records":[...],"next":N}
QByteArray RecordPageJson(const std::vector<FeedRecord> &records, qint64 next);
// Without the password: it opens doors and never leaves the station.
QJsonObject PersonJson(const PersonRow &person);
QJsonObject TerminalJson(const TerminalRow &terminal);
QJsonObject DailySummaryJson(const DailySummaryRow &row);

// The body of PUT /persons/{id}: one JSON object of known fields with values
// of their type and size. Nothing when it is; otherwise why, with the field at
// fault in *field.
std::optional<QString> ParsePersonBody(const QByteArray &body, QJsonObject *object, QString *field);

} // namespace velora
