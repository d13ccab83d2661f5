/*
 * Returns the test's replacement clock while one is set, otherwise one shared real system clock.
 */
#include "common/clock.h"

namespace velora {

namespace {
Clock *&replacement()
{
    static Clock *clock = nullptr;
    return clock;
}
} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return replacement() ? *replacement() : clock;
}

void Clock::setSystem(Clock *clock)
{
    replacement() = clock;
}

} // namespace velora
