#pragma once

#include "link/link_transport.h"
#include "session/batch_run.h"

#include <QByteArray>
#include <cstdint>

namespace velora {

class TerminalSession;

// Initialising a terminal ("初始化"), command 0x4F: back to its factory state,
// its records, persons and settings gone.

// The whole request: no data.
QByteArray InitialiseRequest(std::uint32_t wireId);
// The terminal initialised itself: 0xCF with return code 0.
bool InitialiseAccepted(const ResponseBuffer &reply);

// One InfoLog line (Msg4 or Msg3).
bool InitialiseTerminal(TerminalSession &session);

// S_Init: Cancel is the default answer; Stop works.
BatchPlan InitialiseBatch();

} // namespace velora
