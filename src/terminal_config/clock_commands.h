#pragma once

#include "common/clock.h"
#include "link/link_transport.h"
#include "session/batch_run.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdint>

namespace velora {

class TerminalSession;

// The clock of a terminal, command 0x39 ("同步时间").

// The six data bytes: year − 2000 (its low byte), month, day, hour, minute, second.
QByteArray ClockData(const QDateTime &localTime);
// The whole request: the terminal's clock set to localTime.
QByteArray SetClockRequest(std::uint32_t wireId, const QDateTime &localTime);
// The terminal took the time: 0xB9 with return code 0.
bool SetClockAccepted(const ResponseBuffer &reply);

// Sets the terminal's clock to the clock's wall time; one InfoLog line (Msg2 or Msg1).
bool SetClock(TerminalSession &session, const Clock &clock = Clock::system());

// S_SyncTime: every ticked terminal, its model read afresh, no Stop. The
// caller derives the device family again afterwards.
BatchPlan SyncTimeBatch(const Clock &clock = Clock::system());

} // namespace velora
