/*
 * Keeps the main thread's event loop turning while the station waits. pumpEvents runs only on the
 * application's thread, through an optional hook, and waitUntil alternates checking done, pumping
 * and pausing until done holds or the monotonic limit is passed.
 */
#include "common/event_pump.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

namespace velora {

namespace {
std::function<void()> &hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void pumpEvents()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or off its thread, there is nothing to process.
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (hook())
        hook()();
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool waitUntil(const std::function<bool()> &done, qint64 limitMs, const Clock &clock)
{
    // The default pause is a one-millisecond sleep.
    return waitUntil(done, limitMs, clock, [] { sleepMs(1); });
}

bool waitUntil(const std::function<bool()> &done, qint64 limitMs, const Clock &clock,
               const std::function<void()> &pause)
{
    // Time is measured on the given clock's monotonic face, so a ManualClock moved by a test ends
    // the wait.
    const Stopwatch waited(clock);
    for (;;) {
        if (done())
            return true;
        // Only a limit gone past counts: two readings a whole number of
        // milliseconds apart may be a fraction of one closer.
        if (limitMs >= 0 && waited.elapsedMs() > limitMs)
            return false;
        pumpEvents();
        // Checked again after pumping, so a reply delivered by the events is taken without a
        // pause.
        if (done())
            return true;
        pause();
    }
}

void setPumpHook(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace velora
