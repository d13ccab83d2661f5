#pragma once

namespace velora {

class TDM;
class TerminalSession;

// Older stations stored the 2011–2012 records of terminals with the older time
// format on the wrong day. Before such a terminal is first read, its records
// of those years are held aside in T_Checkinout and the terminal is read in
// full; afterwards the held rows come back, a day earlier when the terminal
// no longer has them as they were. T_UpdateClient lists the terminals done.

// Sets the current terminal's re-timing done, or holds its 2011–2012 rows
// (all of them or, when the database fails, none) and leaves it not done.
void RetimingCheck(TerminalSession &session, const TDM &dm);

// After the all-records read of a terminal whose re-timing is not done;
// recordsRead tells whether the terminal had any record.
void RetimingFinish(TerminalSession &session, const TDM &dm, bool recordsRead);

} // namespace velora
