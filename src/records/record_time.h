#pragma once

#include <QDateTime>
#include <cstdint>

namespace velora {

// Record times are wall-clock times of the terminal's own clock; they come back
// as local date-times with exactly those calendar fields, never shifted by a
// time zone or daylight saving.

// Terminals with older firmware count seconds in their own calendar, which
// lands a few dates a day late; LegacyRecordTime undoes that the way those
// terminals need it (2013-01-01 and 2017-01-01 become the day before).
QDateTime LegacyRecordTime(std::uint32_t seconds);

// Newer firmware: seconds from 2000-01-02 00:00:00.
QDateTime NewRecordTime(std::uint32_t seconds);

// The decoding that NewTimeFormatFlag selects.
QDateTime RecordTime(std::uint32_t seconds, bool newTimeFormat);

// The same decoding as the text the database stores, "yyyy-MM-dd HH:mm:ss":
// taken from the calendar fields alone, without asking the time zone (which
// costs a look at the zone file per record).
QString RecordTimeText(std::uint32_t seconds, bool newTimeFormat);

// The same 19 characters written into out (no terminating zero), for storage
// that binds them as they are.
constexpr int RecordTimeTextLength = 19;
void RecordTimeChars(std::uint32_t seconds, bool newTimeFormat, char *out);

// The newer encoding of a wall-clock time, rounded to the nearest second; 0
// before 2000-01-02, the largest count after the format's end.
std::uint32_t NewFormatSeconds(const QDateTime &wallClock);

} // namespace velora
