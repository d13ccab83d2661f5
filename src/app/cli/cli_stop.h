#pragma once

#include <memory>

class QSocketNotifier;

namespace velora {
class TerminalSession;
}

namespace velora::cli {

// SIGINT and SIGTERM while a command runs: the read in progress stops before
// its next page, so every stored page stays stored, nothing unstored is marked
// read, and the command ends with the same summary as Stop in the window.
class StopOnSignal {
public:
    explicit StopOnSignal(TerminalSession &session);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

    // A signal came since the start.
    static bool asked();

private:
    // The signal's news reaches this thread's event loop through a pipe.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace velora::cli
