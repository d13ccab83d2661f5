#pragma once

#include "link/link_transport.h"

#include <QByteArray>
#include <cstdint>

namespace velora {

class TerminalSession;

// Opening the door from the station ("软件开门"), command 0x5E.

// The whole request: no data.
QByteArray OpenDoorRequest(std::uint32_t wireId);
// The door opened: 0xDE with return code 0.
bool OpenDoorAccepted(const ResponseBuffer &reply);

// One InfoLog line (Msg6 or Msg5).
bool OpenDoor(TerminalSession &session);

// S_OpenDoor on one row: only models that can open their door remotely get
// the command; others get the Msg99 line with the model.
bool OpenDoorCommand(TerminalSession &session, int row);

} // namespace velora
