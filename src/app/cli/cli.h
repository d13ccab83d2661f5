#pragma once

#include "common/clock.h"

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

namespace velora::cli {

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Where a run writes, and the clock its lines, clock settings and schedules read.
struct Console {
    QTextStream &out;
    QTextStream &err;
    bool progressToTerminal = false;  // status and progress redrawn on err
    const Clock &clock = Clock::system();
    // What commands read (passwords); standard input when none is given.
    QIODevice *in = nullptr;
};

// Runs one command line (arguments include the program name): 0 when every
// terminal step succeeded, 1 when one failed, 2 on a usage error.
int run(const QStringList &arguments, const Console &console);
// The same on standard output and error, with progress when standard error is a terminal.
int run(const QStringList &arguments);

} // namespace velora::cli
