/*
 * Builds the BatchPlan values behind the record commands. Both read plans share readWithoutStep's
 * texts and its PrepareRecordRead preparation, and differ only in the step. The plain read's step
 * holds a reference to one store. The worker variant's storeStep instead takes a store with each
 * call. Clearing has its own texts and asks with Cancel as the default.
 */
#include "records/record_batches.h"
#include "text/messages.h"

#include "records/record_commands.h"
#include "records/record_download.h"

namespace velora {

namespace {

// The texts and steps of a read, but the step: that one needs a store.
BatchPlan readWithoutStep()
{
    BatchPlan plan;
    plan.perTerminalText = MessageText(Msg::ReadingRecords);
    plan.endText = MessageText(Msg::ReadRecordsFinished);
    plan.progressPerTerminal = false;
    // The model and firmware steps run before every terminal's step, and are kept here so the
    // window plans and worker plans do the same preparation.
    plan.prepare = PrepareRecordRead;
    return plan;
}

BatchPlan readBatch(RecordStore &store, RecordRead read, bool autoDelRec)
{
    BatchPlan plan = readWithoutStep();
    // The store is captured by reference and the read options by value, so the returned plan stays
    // tied to that store for as long as it may run.
    plan.step = [&store, read, autoDelRec](TerminalSession &session) {
        return ReadTerminalRecords(session, store, read, autoDelRec);
    };
    return plan;
}

} // namespace

BatchPlan ReadNewRecordsBatch(RecordStore &store, bool autoDelRec)
{
    return readBatch(store, RecordRead::New, autoDelRec);
}

BatchPlan ReadAllRecordsBatch(RecordStore &store, bool autoDelRec)
{
    return readBatch(store, RecordRead::All, autoDelRec);
}

WorkerBatchPlan RecordDownloadBatch(RecordRead read, bool autoDelRec)
{
    WorkerBatchPlan plan;
    plan.batch = readWithoutStep();
    // No store is captured here: each call receives the store of the worker running it, so no two
    // workers share a database connection through this plan.
    plan.storeStep = [read, autoDelRec](TerminalSession &session, RecordStore &store) {
        return ReadTerminalRecords(session, store, read, autoDelRec);
    };
    return plan;
}

BatchPlan ClearRecordsBatch()
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::ClearingRecords);
    plan.endText = MessageText(Msg::ClearRecordsFinished);
    plan.cancelIsDefault = true;
    plan.step = ClearAllRecords;
    return plan;
}

} // namespace velora
