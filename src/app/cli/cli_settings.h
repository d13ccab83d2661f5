#pragma once

namespace velora::cli {

struct Context;

// The station's own settings on the command line: the base parameters and the
// database connection.
int settingsShow(const Context &c);
int settingsSet(const Context &c);
int databaseShow(const Context &c);
int databaseTest(const Context &c);
int databaseSet(const Context &c);

} // namespace velora::cli
