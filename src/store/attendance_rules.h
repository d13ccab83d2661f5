#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace velora {

class IniDocument;

// The rules of the daily attendance summary, section [Attendance] of ZADeriz.dat.
// The defaults fit an office day without touching the file.
struct AttendanceRules {
    // `DayStartHour`: a punch before this hour belongs to the day before, so a
    // shift that ends after midnight stays one working day.
    int dayStartHour = 4;
    // `WorkStart`, `WorkEnd` ("HH:mm"): a first clock-in after the start is
    // late, a last clock-out before the end leaves early. A time before
    // DayStartHour lies on the calendar day after the working day (night shifts).
    QTime workStart{9, 0};
    QTime workEnd{18, 0};
    // `GraceMinutes`: minutes past the start, or before the end, that still count as on time.
    int graceMinutes = 0;
    // `WeekendDays`: days of the week without work, 1 Monday to 7 Sunday, comma-separated ("6,7").
    QList<int> weekendDays{6, 7};

    // Reads [Attendance]; a value that does not read keeps its default and
    // adds a sentence to problems.
    static AttendanceRules load(const IniDocument &file, QStringList *problems = nullptr);
    bool isWeekend(int dayOfWeek) const { return weekendDays.contains(dayOfWeek); }
};

} // namespace velora
