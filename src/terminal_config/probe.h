#pragma once

namespace velora {

class TerminalSession;

// The connection test of one terminal (after it was added): open, mark
// reachable, read its model into the list, close. False when it cannot be
// reached or its model not read.
bool ProbeSelectedTerminal(TerminalSession &session, int row);

} // namespace velora
