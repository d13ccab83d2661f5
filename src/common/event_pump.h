#pragma once

#include "common/clock.h"

#include <functional>

namespace velora {

// Every wait of a terminal exchange goes through these two functions: the window
// stays alive, timers fire and Stop is seen while the station waits for a reply.

// Processes pending events of the main thread. Does nothing on other threads.
void pumpEvents();

// Sleeps the calling thread for the given milliseconds.
void sleepMs(int ms);

// The one wait of the station: pumps events (and sleeps a little between
// rounds) until done() is true or the clock's monotonic face has gone past
// limitMs. True when done() came true. A negative limit waits without end.
bool waitUntil(const std::function<bool()> &done, qint64 limitMs, const Clock &clock = Clock::system());
// The same wait where the thread spends the time between rounds in pause()
// instead of a millisecond's sleep: a socket or semaphore wait that ends early
// when there is news, so an answer is taken as soon as it is there.
bool waitUntil(const std::function<bool()> &done, qint64 limitMs, const Clock &clock,
               const std::function<void()> &pause);

// Replaces what pumpEvents does (the window may want to process only some
// events); an empty function restores the default.
void setPumpHook(std::function<void()> hook);

} // namespace velora
