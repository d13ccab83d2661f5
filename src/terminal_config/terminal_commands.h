#pragma once

#include "common/clock.h"
#include "session/batch_run.h"

#include <QByteArray>
#include <QDateTime>

namespace velora {

class TerminalSession;

// Each writes one InfoLog line (caption + success or failure text).
bool SetClock(TerminalSession &session, const Clock &clock = Clock::system());
bool InitialiseTerminal(TerminalSession &session);
bool OpenDoor(TerminalSession &session);
bool ClearAdministrators(TerminalSession &session);

// The six data bytes of the clock command: year − 2000, month, day, hour,
// minute, second.
QByteArray ClockData(const QDateTime &localTime);

// S_SyncTime: every ticked terminal, its model read afresh, no Stop. The
// caller derives the device family again afterwards.
BatchPlan SyncTimeBatch(const Clock &clock = Clock::system());
// S_Init: Cancel is the default answer; Stop works.
BatchPlan InitialiseBatch();

// S_OpenDoor on one row: only models that can open their door remotely get
// the command; others get the Msg99 line with the model.
bool OpenDoorCommand(TerminalSession &session, int row);
// S_ClearMG on one row, after Msg162 (Cancel by default).
bool ClearAdministratorsCommand(TerminalSession &session, int row);

} // namespace velora
