#include "records/record_batches.h"

#include "records/record_commands.h"
#include "records/record_download.h"

namespace velora {

namespace {

BatchSpec readBatch(RecordStore &store, RecordRead read, bool autoDelRec)
{
    BatchSpec spec;
    spec.perTerminalText = MessageText("Msg61", QStringLiteral("读取考勤记录..."));
    spec.endText = MessageText("Msg63", QStringLiteral("读取考勤记录完成"));
    spec.progressPerTerminal = false;
    spec.prepare = PrepareRecordRead;
    spec.step = [&store, read, autoDelRec](TerminalSession &session) {
        return ReadTerminalRecords(session, store, read, autoDelRec);
    };
    return spec;
}

} // namespace

BatchSpec ReadNewRecordsBatch(RecordStore &store, bool autoDelRec)
{
    return readBatch(store, RecordRead::New, autoDelRec);
}

BatchSpec ReadAllRecordsBatch(RecordStore &store, bool autoDelRec)
{
    return readBatch(store, RecordRead::All, autoDelRec);
}

BatchSpec ClearRecordsBatch()
{
    BatchSpec spec;
    spec.startText = MessageText("Msg118", QStringLiteral("清除考勤记录..."));
    spec.endText = MessageText("Msg122", QStringLiteral("清除考勤记录完成"));
    spec.cancelIsDefault = true;
    spec.step = ClearAllRecords;
    return spec;
}

} // namespace velora
