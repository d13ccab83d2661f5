#pragma once

#include "link/session/batch_run.h"

namespace velora {

class RecordStore;

// The record commands of the ribbon as BatchRun operations, for the window,
// velora-cli and the timers alike. The store must outlive the operation.

// S_ReadNewRec ("读取  新记录").
BatchSpec ReadNewRecordsBatch(RecordStore &store, bool autoDelRec);
// S_ReadRec ("读取   全部记录").
BatchSpec ReadAllRecordsBatch(RecordStore &store, bool autoDelRec);
// S_DelRec ("清除记录"): Cancel is the default answer.
BatchSpec ClearRecordsBatch();

} // namespace velora
