#include "app/cli/cli_stop.h"

#include "common/event_pump.h"
#include "session/terminal_session.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

namespace velora::cli {

namespace {

std::atomic<bool> g_stop{false};

extern "C" void requestStop(int)
{
    g_stop = true;
}

} // namespace

StopOnSignal::StopOnSignal(TerminalSession &session)
{
    g_stop = false;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    setPumpHook([&session] {
        if (g_stop)
            session.operationRunning = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
}

StopOnSignal::~StopOnSignal()
{
    setPumpHook({});
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool StopOnSignal::asked()
{
    return g_stop.load();
}

} // namespace velora::cli
