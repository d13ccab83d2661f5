#include "common/clock.h"

namespace velora {

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace velora
