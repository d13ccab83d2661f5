#pragma once

#include <QStringList>

namespace velora {

class TDM;

// Brings an older database up to the current layout: unless T_UpdateClient
// answers (then the database counts as current and nothing else is looked at),
// creates the tables, adds the columns and creates the views the station needs,
// one statement at a time; each statement may fail (what it adds is there
// already) without stopping the others. Never fails.
//
// Whatever the layout counted as, a record table without its unique key on
// (Userid, CheckTime) gets it, where the stored rows allow, and on PostgreSQL
// the watched tables tell their changes (EnsureChangeNotices). Returns what the
// operator should hear (a key that rows stored twice keep out, tables that
// cannot be watched).
QStringList UpgradeSchema(const TDM &dm);

// Creates the table of terminal operation logs when it is missing. Never fails.
void EnsureUserCtrlLog(const TDM &dm);

// Creates the tables of the HTTP API when they are missing: ApiToken (the
// hashes of bearer tokens), ApiWebhook (the receivers of new records and
// their secrets) and ApiOutbox (what each receiver still has to acknowledge).
// False with why when a table is missing and cannot be made.
bool EnsureApiTables(const TDM &dm, QString *error = nullptr);

} // namespace velora
