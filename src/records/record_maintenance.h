#pragma once

#include "session/batch_run.h"

namespace velora {

class RecordStore;
class TDM;

// Two maintenance commands of the main window that operators never see.

// Button1 ("测试记录"): one page of at most 25 new records from the first
// terminal of the list, ticked or not, stored and marked read; no batch. The
// record time format comes from the list's caches, or from the terminal when
// they are empty.
bool TestRecords(TerminalSession &session, RecordStore &store);

// Button2 ("恢复记录"): every stored record, of all terminals, written back to
// each ticked terminal in the newer time format; the first refused record ends
// the upload to that terminal.
BatchPlan RestoreRecordsBatch(const TDM &dm);
bool RestoreRecords(TerminalSession &session, const TDM &dm);

} // namespace velora
