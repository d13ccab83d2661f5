#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace velora {

class TDM;

// One stored record as the API hands it out.
struct FeedRecord {
    qint64 logid = 0;
    QString userid;
    QString name;
    QString checkTime;    // ISO 8601 on the terminal's wall clock, no zone: "2026-03-02T08:55:00"
    QString checkType;
    QString sensorid;     // the station's terminal number
    QString clientid;
    QString clientName;
    QString deptName;
    QVariant workType;
    QVariant attFlag;
};

struct FeedRequest {
    qint64 after = 0;
    int limit = 100;
    std::optional<QDateTime> from;  // CheckTime at or after
    std::optional<QDateTime> to;    // CheckTime before
    QString userid;                 // empty: everyone
    QString sensorid;               // empty: every terminal
};

struct FeedPage {
    std::vector<FeedRecord> records;
    qint64 next = 0;  // the after of the next page
};

// The highest Logid below which no record can still appear: every record with
// a Logid up to it is committed (or never will be). Nothing when the database
// refused.
//
// SQLite has one writer at a time and numbers a record (AUTOINCREMENT) inside
// that writer's transaction, so a record committed later always gets a higher
// Logid than any record a reader can see now: the highest Logid visible is the
// mark. PostgreSQL numbers records from a sequence when they are inserted, so a
// download that began first may commit a lower Logid after a higher one of
// another download has become visible. There the mark is read while holding a
// SHARE lock on Checkinout, which waits for every open write to end; rolled-back
// numbers are never used again. The lock is waited for 50 ms at most, since a
// download's inserts queue behind it meanwhile; when it does not come (a long
// write, or one of this same process that waits for us) the last mark stands:
// older, never wrong, and the records behind it come on a later call.
std::optional<qint64> RecordHighWater(const TDM &dm, QString *error = nullptr);

// Records in Logid order after request.after, never past the high-water mark,
// so that a client that keeps `next` and asks again gets every record exactly
// once, also while downloads write: a record below the mark can no longer
// appear, and none above it was handed out.
bool ReadRecordPage(const TDM &dm, const FeedRequest &request, FeedPage *page, QString *error = nullptr);

} // namespace velora
