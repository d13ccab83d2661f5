#pragma once

#include "records/attendance_record.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <functional>

namespace velora {

class StatusCache;
class TDM;
class TerminalSession;
struct ResponseBuffer;

// A record of a page as it went into Checkinout.
struct StoredRecord {
    AttendanceRecord record;  // as the terminal sent it
    QDateTime time;           // decoded by the terminal's time format
    int status = 0;           // after the terminal's RecStatus override
};

// Called for every record a page newly stored while real-time monitoring is on,
// after the page was committed, with the number of records asked for in that page.
using StoredRecordHook = std::function<void(const StoredRecord &record, int asked)>;

struct PageStoreResult {
    bool ok = false;    // false: nothing of the page is in the database
    int records = 0;    // records the page carried
    int inserted = 0;   // of them, stored now (the others were stored before)
    QString error;      // when not ok: why, in the operator's words (disk full, read-only, damaged)
};

// What CheckType a status gets: the StatusChar of its StatusCache entry. A
// status without an entry (above 15) keeps its number as text where that fits
// the two characters of CheckType, the way statuses without a name of their own
// are written; above 99 nothing fits and CheckType stays empty (NULL).
QVariant CheckTypeForStatus(const StatusCache &statuses, int status);

// RecStatus of a terminal ("考勤状态"): 1 forces every record to clock-in, 2 to
// clock-out; anything else keeps the record's status.
int StatusAfterOverride(int recStatus, int status);

// Record storage: pages of records into Checkinout, with the status the
// terminal is configured to force.
class RecordStore {
public:
    // Takes the RecStatus snapshot at once.
    RecordStore(const TDM &dm, const StatusCache &statuses);

    const TDM &dm() const { return m_dm; }
    const StatusCache &statuses() const { return m_statuses; }

    // Retakes the snapshot of "Select Clientid,ClientName,RecStatus,Clientnumber
    // from FingerClient" (after a terminal was added, changed or deleted).
    bool reloadTerminalStatus();
    // The RecStatus of a terminal id in the snapshot; -1 when it is not there.
    int recStatusOf(std::uint64_t terminalId) const;

    void setMonitoringHook(StoredRecordHook hook) { m_hook = std::move(hook); }

    // Stores every record of a 0x40 reply for the current terminal in one
    // transaction; a record already stored is dropped by the unique key of
    // (Userid, CheckTime) and not counted. Any other failure rolls the whole
    // page back.
    PageStoreResult StoreRecordPage(TerminalSession &session, const ResponseBuffer &reply, int asked);

private:
    const TDM &m_dm;
    const StatusCache &m_statuses;
    QHash<std::uint64_t, int> m_recStatus;
    StoredRecordHook m_hook;
};

} // namespace velora
