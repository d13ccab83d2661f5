/*
 * Holds record operations outside the normal download: a test read of one page of new records, and
 * a restore that writes stored records back to terminals. The test read checks the counts, fetches
 * at most RecordsPerPage new records, stores them, and marks only what was stored as read. The
 * restore reads every Checkinout row in logid order and writes them one at a time, ending early
 * when operationRunning clears. RestoreRecordsBatch wraps the restore in a plan that holds the TDM
 * by reference, so the TDM must outlive the run.
 */
#include "records/record_maintenance.h"
#include "text/messages.h"

#include "common/event_pump.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "records/record_commands.h"
#include "records/record_download.h"
#include "records/record_store.h"
#include "records/record_time.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"
#include "store/terminal_list.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace velora {

namespace {

bool readTestPage(TerminalSession &session, RecordStore &store)
{
    const std::optional<RecordCounts> counts = ReadCounts(session);
    if (!counts)
        return false;
    // With nothing new, no page is requested, and the test still counts as a success.
    if (counts->newRecords == 0) {
        if (!session.monitoring)
            session.log(MessageText(Msg::NoNewRecords));
        return true;
    }
    ResponseBuffer reply;
    PageStoreResult stored;
    // The store runs only after a good page, and the result is assigned inside the condition so
    // its record count is available to MarkRead.
    if (!ReadRecordPage(session, PageMode::FirstOfNew, RecordsPerPage, reply) ||
        !(stored = store.StoreRecordPage(session, reply, RecordsPerPage)).ok) {
        if (!session.monitoring)
            session.log(MessageText(Msg::ReadRecordsFailed));
        return false;
    }
    // Only what was stored is marked: if 25 were asked and 10 stored, mode 2 is sent with 10. If
    // none were stored, mode 1 is sent.
    MarkRead(session, static_cast<std::uint32_t>(stored.records));
    return true;
}

std::vector<AttendanceRecord> storedRecords(const TDM &dm)
{
    std::vector<AttendanceRecord> records;
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    // A failed query returns an empty list, so RestoreRecords writes nothing and returns true.
    if (!q.exec(QStringLiteral("Select * from Checkinout order by logid")))
        return records;
    const int userid = q.record().indexOf(QStringLiteral("Userid"));
    const int checkTime = q.record().indexOf(QStringLiteral("CheckTime"));
    while (q.next()) {
        AttendanceRecord r;
        // Userid is read as text and trimmed first. Text that is not numeric becomes 0.
        r.personId = q.value(userid).toString().trimmed().toULongLong();
        r.timeSeconds = NewFormatSeconds(dateTimeFromDb(q.value(checkTime)));
        // Every restored record gets attFlag 1, whatever the row held.
        r.attFlag = 1;
        records.push_back(r);
    }
    return records;
}

} // namespace

bool TestRecords(TerminalSession &session, RecordStore &store)
{
    return RunSingleTerminal(session, 0, [&store](TerminalSession &s) {
        const bool ok = PrepareRecordRead(s) && readTestPage(s, store);
        // The step's outcome also marks the terminal's row as reachable or unreachable in the
        // list.
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

bool RestoreRecords(TerminalSession &session, const TDM &dm)
{
    const std::vector<AttendanceRecord> records = storedRecords(dm);
    OperatorSurface &surface = session.surface();
    const int total = static_cast<int>(records.size());
    surface.setProgress(total, 0);
    for (int i = 0; i < total; ++i) {
        // Checked before each write, so Stop ends the restore at the next record. Records already
        // written stay on the terminal.
        if (!session.operationRunning)
            return false;
        // Lets the window repaint and a Stop click reach operationRunning between records.
        pumpEvents();
        if (!WriteRecord(session, records[static_cast<size_t>(i)]))
            return false;
        surface.setProgress(total, i + 1);
    }
    return true;
}

BatchPlan RestoreRecordsBatch(const TDM &dm)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::RestoringRecords);
    plan.perTerminalText = MessageText(Msg::RestoringRecordsOn);
    plan.perTerminalTextFirst = true;
    plan.endText = MessageText(Msg::RestoreRecordsFinished);
    plan.progressPerTerminal = false;
    // The TDM is captured by reference, not copied.
    plan.step = [&dm](TerminalSession &session) { return RestoreRecords(session, dm); };
    return plan;
}

} // namespace velora
