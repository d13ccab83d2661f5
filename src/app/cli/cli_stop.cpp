/*
 * Turns SIGINT and SIGTERM into a stop of the running session. The handler only sets an atomic
 * flag and writes one byte to a non-blocking pipe. A QSocketNotifier on the pipe's read end then
 * clears session.operationRunning from the main thread's event loop. The destructor restores
 * default signal handling and closes both ends of the pipe.
 */
#include "app/cli/cli_stop.h"

#include "session/terminal_session.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velora::cli {

namespace {

std::atomic<bool> g_stop{false};
// Written by the signal handler, read by the notifier on the main thread.
int g_wakePipe[2] = {-1, -1};

extern "C" void requestStop(int)
{
    g_stop = true;
    if (g_wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_wakePipe[1], &byte, 1);
    }
}

} // namespace

StopOnSignal::StopOnSignal(TerminalSession &session)
{
    // The flag is reset so that asked() reports only signals that come after construction.
    g_stop = false;
    if (::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_wakePipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [&session] {
            char drained[16];
            // Reads until the pipe is empty, so several quick signals wake the loop once and the
            // notifier does not fire again for bytes already handled.
            while (::read(g_wakePipe[0], drained, sizeof drained) > 0) {
            }
            session.operationRunning = false;
        });
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
}

StopOnSignal::~StopOnSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int &end : g_wakePipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

bool StopOnSignal::asked()
{
    return g_stop.load();
}

} // namespace velora::cli
