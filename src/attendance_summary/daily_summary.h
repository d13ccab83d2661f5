#pragma once

#include "store/attendance_rules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace velora {

class TDM;

// What a day of one person is marked with (a bit set).
enum DayMark : unsigned {
    MarkSinglePunch = 1u << 0,  // one punch all day
    MarkMissingOut = 1u << 1,   // clocked in, no clock-out after it
    MarkMissingIn = 1u << 2,    // clocked out, no clock-in before it
    MarkLate = 1u << 3,         // first clock-in after the start (and its grace)
    MarkEarly = 1u << 4,        // last clock-out before the end (less its grace)
    MarkWeekend = 1u << 5,      // a weekend day of the rules
    MarkAbsent = 1u << 6,       // a working day without any punch
};
inline constexpr int DayMarkCount = 7;

// One person on one working day. The working day starts at the rules'
// DayStartHour, so a punch at 02:30 belongs to the day before.
struct DailySummaryRow {
    QString userid;
    QString name;
    int deptId = 0;
    QString deptName;
    QDate day;
    // Record times as the terminal's clock showed them, without a time zone
    // (time spec Qt::UTC): the earliest clock-in and the latest clock-out; invalid when none.
    QDateTime firstIn;
    QDateTime lastOut;
    int punches = 0;     // every stored record of the day, whatever its status
    qint64 presentSeconds = -1;  // from first clock-in to last clock-out; -1 when there is no such pair
    unsigned marks = 0;
};

struct DailySummaryRequest {
    QDate from;
    QDate to;
    // Only the persons of these departments; everyone (and records of persons
    // the station does not know) when unset.
    std::optional<QList<int>> deptIds;
    // Working days without a punch get a row marked absent.
    bool includeAbsent = true;
};

struct DailySummary {
    QDate from;
    QDate to;
    // By department name, then person number (as a number where it is one), then day.
    std::vector<DailySummaryRow> rows;
};

// Per person and working day of the range: first clock-in, last clock-out,
// the time between, the punches and the marks. The database does the
// grouping; clock-in and clock-out are the status characters of the status
// list's entries 0 and 1, as the records store them (a terminal forced to one
// status has stored that status). False with the database's reason.
bool ComputeDailySummary(const TDM &dm, const AttendanceRules &rules, const DailySummaryRequest &request,
                         DailySummary *summary, QString *error = nullptr);

// The grouping statement as it runs on SQLite, with its parameters in order:
// day-shift modifier, clock-in char, clock-out char, lower and upper bound.
// The benchmark hands the same text to the sqlite3 shell.
QString SqliteSummaryStatement();

// The marks of a day from its first clock-in, last clock-out and punches.
unsigned DayMarks(const AttendanceRules &rules, const QDate &day, const QDateTime &firstIn, const QDateTime &lastOut,
                  int punches);

// The moment a working day's expected start or end falls on (a time before
// DayStartHour lies on the next calendar day), on the wall clock (Qt::UTC).
QDateTime RuleMoment(const AttendanceRules &rules, const QDate &day, const QTime &time);

} // namespace velora
