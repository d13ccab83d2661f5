#pragma once

#include <QStringList>

namespace velora::cli {

// Runs one command line (arguments include the program name). Exit codes: 0
// every terminal step succeeded, 1 a step failed, 2 a usage error.
int run(const QStringList &arguments);

} // namespace velora::cli
