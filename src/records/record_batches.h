#pragma once

#include "records/record_download.h"
#include "records/worker_batch.h"
#include "session/batch_run.h"

namespace velora {

class RecordStore;

// The record commands of the ribbon as BatchRun operations, for the window,
// velora-cli and the timers alike. The store must outlive the operation.

// S_ReadNewRec ("读取  新记录").
BatchPlan ReadNewRecordsBatch(RecordStore &store, bool autoDelRec);
// S_ReadRec ("读取   全部记录").
BatchPlan ReadAllRecordsBatch(RecordStore &store, bool autoDelRec);
// Either read on worker threads, each storing through its own store (jobs
// and workers are the caller's to set).
WorkerBatchPlan RecordDownloadBatch(RecordRead read, bool autoDelRec);
// S_DelRec ("清除记录"): Cancel is the default answer.
BatchPlan ClearRecordsBatch();

} // namespace velora
