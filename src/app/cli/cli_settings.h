#pragma once

namespace velora::cli {

struct Context;

// The station's own settings on the command line: the base parameters, the
// database connection and the administrator password.
int settingsShow(const Context &c);
int settingsSet(const Context &c);
int databaseShow(const Context &c);
int databaseTest(const Context &c);
int databaseSet(const Context &c);
// The administrator password: old, new and new again, one per line on standard input.
int passwordSet(const Context &c);
// The times of day of the scheduled download.
int scheduleShow(const Context &c);
int scheduleSet(const Context &c);

} // namespace velora::cli
