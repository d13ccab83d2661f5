#pragma once

#include <QStringList>

namespace velora::cli {

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Runs one command line (arguments include the program name): 0 when every
// terminal step succeeded, 1 when one failed, 2 on a usage error.
int run(const QStringList &arguments);

} // namespace velora::cli
