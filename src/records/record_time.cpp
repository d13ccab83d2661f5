#include "records/record_time.h"

#include <array>
#include <utility>

namespace velora {

namespace {

constexpr std::uint32_t SecondsPerDay = 86400;
constexpr std::array<std::uint32_t, 12> MonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// Day arithmetic in UTC, so that no daylight-saving change moves the clock fields.
QDateTime newFormatEpochUtc()
{
    return QDateTime(QDate(2000, 1, 2), QTime(0, 0), Qt::UTC);
}

} // namespace

namespace {

std::pair<QDate, QTime> legacyFields(std::uint32_t s)
{
    const QTime time(static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    const std::uint32_t days = s / SecondsPerDay;
    std::uint32_t year = 0;
    std::uint32_t month = 12;
    std::uint32_t day = 31;
    if ((days + 366) % 1461 == 0) {
        year = days / 366;
    } else {
        const std::uint32_t d = days - (days + 365) / 1461;
        year = d / 365;
        std::uint32_t n = d % 365 + 1;
        bool leapDay = false;
        if (year % 4 == 0) {
            if (n > 60)
                --n;
            else if (n == 60)
                leapDay = true;
        }
        if (leapDay) {
            month = 2;
            day = 29;
        } else {
            month = 1;
            for (std::uint32_t length : MonthLengths) {
                if (n <= length || month == 12)
                    break;
                n -= length;
                ++month;
            }
            day = n;
        }
    }
    QDate date(static_cast<int>(2000 + year), static_cast<int>(month), static_cast<int>(day));
    // The terminal's calendar has a 29 February in 2100, the real one has not.
    if (!date.isValid())
        date = QDate(static_cast<int>(2000 + year), 3, 1);
    if ((date.month() == 1 && date.day() == 1) && (date.year() == 2013 || date.year() == 2017))
        date = date.addDays(-1);
    return {date, time};
}

std::pair<QDate, QTime> newFields(std::uint32_t seconds)
{
    const QDateTime utc = newFormatEpochUtc().addSecs(seconds);
    return {utc.date(), utc.time()};
}

} // namespace

QDateTime LegacyRecordTime(std::uint32_t s)
{
    const auto [date, time] = legacyFields(s);
    return wallClock(date, time);
}

QDateTime NewRecordTime(std::uint32_t seconds)
{
    const auto [date, time] = newFields(seconds);
    return wallClock(date, time);
}

QString RecordTimeText(std::uint32_t seconds, bool newTimeFormat)
{
    const auto [date, time] = newTimeFormat ? newFields(seconds) : legacyFields(seconds);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second());
}

QDateTime RecordTime(std::uint32_t seconds, bool newTimeFormat)
{
    return newTimeFormat ? NewRecordTime(seconds) : LegacyRecordTime(seconds);
}

std::uint32_t NewFormatSeconds(const QDateTime &t)
{
    const QDateTime utc(t.date(), t.time(), Qt::UTC);
    const qint64 ms = newFormatEpochUtc().msecsTo(utc);
    if (ms <= 0)
        return 0;
    const qint64 seconds = (ms + 500) / 1000;
    return seconds > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

} // namespace velora
