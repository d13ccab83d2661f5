#pragma once

#include <QDateTime>
#include <cstdint>

namespace velora {

// Photo and operation-log times: seconds from 2000-01-02 00:00:00 of the
// terminal's wall clock, on every model. They come back as local date-times
// with exactly those calendar fields, never shifted by a time zone.
QDateTime TerminalSecondsToDateTime(std::uint32_t seconds);
// The other way, for the simulated terminal and tests; 0 before the base.
std::uint32_t DateTimeToTerminalSeconds(const QDateTime &wallClock);

} // namespace velora
