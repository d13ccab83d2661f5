#include "terminal_config/terminal_seconds.h"

namespace velora {

namespace {
// Day arithmetic in UTC, so that no daylight-saving change moves the clock fields.
const QDateTime &baseUtc()
{
    static const QDateTime base(QDate(2000, 1, 2), QTime(0, 0), Qt::UTC);
    return base;
}
} // namespace

QDateTime TerminalSecondsToDateTime(std::uint32_t seconds)
{
    const QDateTime utc = baseUtc().addSecs(seconds);
    return QDateTime(utc.date(), utc.time(), Qt::LocalTime);
}

std::uint32_t DateTimeToTerminalSeconds(const QDateTime &wallClock)
{
    const QDateTime utc(wallClock.date(), wallClock.time(), Qt::UTC);
    const qint64 s = baseUtc().secsTo(utc);
    if (s < 0)
        return 0;
    return s > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

} // namespace velora
