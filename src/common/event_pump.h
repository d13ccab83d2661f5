#pragma once

#include <functional>

namespace velora {

// Every wait of a terminal exchange goes through these two functions: the window
// stays alive, timers fire and Stop is seen while the station waits for a reply.

// Processes pending events of the main thread. Does nothing on other threads.
void pumpEvents();

// Sleeps the calling thread for the given milliseconds.
void sleepMs(int ms);

// Replaces what pumpEvents does (the window may want to process only some
// events); an empty function restores the default.
void setPumpHook(std::function<void()> hook);

} // namespace velora
