#pragma once

#include <QString>

namespace velora {

class TDM;

// A database without the record table Checkinout is new; an existing one is
// never rebuilt, however old.
bool isNewDatabase(const TDM &dm);

// Gives a new database the tables a delivered database starts with (persons,
// departments, records, terminals, base parameters and the tables only cleaned
// by the station), in the layout the schema upgrade expects of an old file:
// the columns, tables and views it adds are left to it. Missing tables are
// created one by one with their indexes, the record table last, so that a
// creation cut short is finished at the next start.
bool createDeliveredTablesIfNew(const TDM &dm, QString *error);

} // namespace velora
