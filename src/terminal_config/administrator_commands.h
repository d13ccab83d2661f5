#pragma once

#include "link/link_transport.h"

#include <QByteArray>
#include <cstdint>

namespace velora {

class TerminalSession;

// Clearing the terminal's administrators ("清除管理员"), command 0x3D: its
// menu opens to anyone until an administrator is enrolled again.

// The whole request: no data.
QByteArray ClearAdministratorsRequest(std::uint32_t wireId);
// The administrators are gone: 0xBD with return code 0.
bool ClearAdministratorsAccepted(const ResponseBuffer &reply);

// One InfoLog line (Msg164 or Msg163).
bool ClearAdministrators(TerminalSession &session);

// S_ClearMG on one row, after Msg162 (Cancel by default).
bool ClearAdministratorsCommand(TerminalSession &session, int row);

} // namespace velora
