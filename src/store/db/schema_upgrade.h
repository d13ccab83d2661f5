#pragma once

namespace velora {

class TDM;

// Brings an older database up to the current layout: unless T_UpdateClient
// answers (then the database counts as current and nothing else is looked at),
// creates the tables, adds the columns and creates the views the station needs,
// one statement at a time; each statement may fail (what it adds is there
// already) without stopping the others. Never fails.
void UpgradeSchema(const TDM &dm);

// Creates the table of terminal operation logs when it is missing. Never fails.
void EnsureUserCtrlLog(const TDM &dm);

} // namespace velora
