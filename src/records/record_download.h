#pragma once

namespace velora {

class RecordStore;
class TerminalSession;

enum class RecordRead { New, All };

// The new records of the current terminal, page after page into the store;
// afterwards they are marked read, or with AutoDelRec deleted when nothing
// arrived meanwhile. While real-time monitoring is on it writes no line for an
// empty read, a failure or its completion. Needs OperationRunning set: clearing
// it (Stop) ends the read before its next page.
//
// Records are marked read or deleted only after every page is stored: a read
// cut short (Stop, a lost line, a database failure) leaves them all new, and
// the next read fetches them again, the database dropping what it already has.
bool ReadNewRecords(TerminalSession &session, RecordStore &store, bool autoDelRec);

// Every record of the current terminal; writes its lines whether monitoring is
// on or not, finishes the re-timing of a terminal that needs it, marks the new
// records read (or with AutoDelRec deletes all).
bool ReadAllRecords(TerminalSession &session, RecordStore &store, bool autoDelRec);

// The read for the current terminal after its model and firmware steps: a model
// with the newer record format reads as asked; any other goes through the
// re-timing check and is read in full until its re-timing is done.
bool ReadTerminalRecords(TerminalSession &session, RecordStore &store, RecordRead read, bool autoDelRec);

// The model and firmware steps of the record reads (GetTerminalModel, then
// EnsureFirmwareVersion).
bool PrepareRecordRead(TerminalSession &session);

} // namespace velora
