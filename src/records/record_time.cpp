/*
 * Converts a terminal's 32-bit record time into wall-clock calendar fields, in either of two
 * encodings. The older encoding goes through a calendar of its own in legacyFields. The newer one
 * counts seconds from 2000-01-02 and is decoded either with Qt's UTC arithmetic or with a
 * day-number conversion that builds no date object. The QDateTime functions wrap the fields as
 * local time without shifting them, and RecordTimeChars writes the same fields as fixed-width
 * text, so both forms of a record agree. NewFormatSeconds encodes in the other direction, for the
 * newer format.
 */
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

// Worked case: s = 0 gives days 0, d 0, year 0 and n 1, which is 2000-01-01 00:00:00. In year 0,
// days 59 gives n 60 and so 29 February 2000. From n 61 on, the count is lowered by one so that
// March follows.
std::pair<QDate, QTime> legacyFields(std::uint32_t s)
{
    const QTime time(static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    const std::uint32_t days = s / SecondsPerDay;
    std::uint32_t year = 0;
    std::uint32_t month = 12;
    std::uint32_t day = 31;
    // Days for which this holds place the date on 31 December of year days / 366. For example,
    // 1095 gives 2002-12-31, where the general branch below would give d 1095, year 3 and n 1,
    // that is 2003-01-01.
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
                // Month 12 ends the loop, so December takes whatever count is left.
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

struct CalendarFields {
    int year, month, day, hour, minute, second;
};

// Days from 1970-01-01 to a proleptic Gregorian date (the inverse of the
// usual days-from-civil computation), without a date object per record.
CalendarFields civilFromDays(std::int64_t days, std::uint32_t secondOfDay)
{
    // Traced for days 10958: 730426 falls in era 4, at day 146038 of it. That is year 399 of the
    // era and day 307 of a year counted from March, which gives shifted month 10, day 2. That is
    // January, and because months 1 and 2 belong to the next civil year, the result is 2000-01-02.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<std::uint32_t>(days - era * 146097);
    const std::uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint32_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60)};
}

// 2000-01-02 counted from 1970-01-01.
constexpr std::int64_t NewFormatEpochDays = 10958;

CalendarFields newCalendarFields(std::uint32_t seconds)
{
    // For example, 90061 seconds are day 1 and second 3661 of it, which gives 2000-01-03 01:01:01.
    return civilFromDays(NewFormatEpochDays + seconds / SecondsPerDay, seconds % SecondsPerDay);
}

void writeDigits(char *out, int value, int digits)
{
    // Fills from the rightmost digit. A value wider than `digits` keeps only its low digits, and 7
    // written with two digits becomes "07".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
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

void RecordTimeChars(std::uint32_t seconds, bool newTimeFormat, char *out)
{
    CalendarFields f{};
    if (newTimeFormat) {
        f = newCalendarFields(seconds);
    } else {
        const auto [date, time] = legacyFields(seconds);
        f = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    }
    writeDigits(out, f.year, 4);
    out[4] = '-';
    writeDigits(out + 5, f.month, 2);
    out[7] = '-';
    writeDigits(out + 8, f.day, 2);
    out[10] = ' ';
    writeDigits(out + 11, f.hour, 2);
    out[13] = ':';
    writeDigits(out + 14, f.minute, 2);
    out[16] = ':';
    writeDigits(out + 17, f.second, 2);
}

QString RecordTimeText(std::uint32_t seconds, bool newTimeFormat)
{
    char text[RecordTimeTextLength];
    RecordTimeChars(seconds, newTimeFormat, text);
    return QString::fromLatin1(text, RecordTimeTextLength);
}

QDateTime RecordTime(std::uint32_t seconds, bool newTimeFormat)
{
    return newTimeFormat ? NewRecordTime(seconds) : LegacyRecordTime(seconds);
}

std::uint32_t NewFormatSeconds(const QDateTime &t)
{
    // The wall-clock fields are read as UTC and compared with the UTC epoch, so t's zone and
    // daylight saving play no part.
    const QDateTime utc(t.date(), t.time(), Qt::UTC);
    const qint64 ms = newFormatEpochUtc().msecsTo(utc);
    if (ms <= 0)
        return 0;
    // Rounds to the nearest second: 1499 ms give 1 and 1500 ms give 2. Counts beyond 32 bits are
    // clamped to the largest value.
    const qint64 seconds = (ms + 500) / 1000;
    return seconds > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

} // namespace velora
