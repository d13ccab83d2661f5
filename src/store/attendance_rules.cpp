/*
 * Reads the [Attendance] section of the settings into AttendanceRules. It starts from the struct's
 * defaults and replaces each one only when its text parses and lies in range. A missing or blank
 * key keeps the default silently. A bad value also keeps the default, but adds one sentence to
 * problems when problems is non-null.
 */
#include "store/attendance_rules.h"

#include "common/ini_file.h"

namespace velora {

namespace {

const QString kSection = QStringLiteral("Attendance");

void complain(QStringList *problems, const QString &key, const QString &value, const QString &expected,
              const QString &kept)
{
    if (problems)
        *problems << QStringLiteral("%1=%2 in [Attendance] of the settings is not %3: the summary uses %4.")
                         .arg(key, value, expected, kept);
}

QTime readTime(const IniDocument &file, const QString &key, const QTime &fallback, QStringList *problems)
{
    const QString text = file.value(kSection, key, QString()).trimmed();
    if (text.isEmpty())
        return fallback;
    // "H:mm" accepts both "9:05" and "09:05"; text such as "9.05" or "25:00" is invalid and falls
    // back.
    const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (time.isValid())
        return time;
    complain(problems, key, text, QStringLiteral("a time HH:mm"), fallback.toString(QStringLiteral("HH:mm")));
    return fallback;
}

} // namespace

AttendanceRules AttendanceRules::load(const IniDocument &file, QStringList *problems)
{
    AttendanceRules rules;
    const QString hourText = file.value(kSection, QStringLiteral("DayStartHour"), QString()).trimmed();
    if (!hourText.isEmpty()) {
        bool ok = false;
        const int hour = hourText.toInt(&ok);
        // Non-numeric or out-of-range text, such as "24", keeps the current value and is reported
        // with it.
        if (ok && hour >= 0 && hour <= 23)
            rules.dayStartHour = hour;
        else
            complain(problems, QStringLiteral("DayStartHour"), hourText, QStringLiteral("an hour 0 to 23"),
                     QString::number(rules.dayStartHour));
    }
    rules.workStart = readTime(file, QStringLiteral("WorkStart"), rules.workStart, problems);
    rules.workEnd = readTime(file, QStringLiteral("WorkEnd"), rules.workEnd, problems);
    const QString graceText = file.value(kSection, QStringLiteral("GraceMinutes"), QString()).trimmed();
    if (!graceText.isEmpty()) {
        bool ok = false;
        const int grace = graceText.toInt(&ok);
        if (ok && grace >= 0 && grace <= 720)
            rules.graceMinutes = grace;
        else
            complain(problems, QStringLiteral("GraceMinutes"), graceText, QStringLiteral("minutes 0 to 720"),
                     QString::number(rules.graceMinutes));
    }
    // This form of value tells an absent key from a blank one. An absent key keeps the default
    // 6,7; blank text reaches the loop with no parts at all.
    if (const std::optional<QString> weekend = file.value(kSection, QStringLiteral("WeekendDays"))) {
        const QString text = weekend->trimmed();
        QList<int> days;
        bool ok = true;
        // Empty parts are skipped and repeats dropped, so "6,,7,7" gives 6 and 7. One bad part,
        // such as 8, rejects the whole list.
        for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool number = false;
            const int day = part.trimmed().toInt(&number);
            if (!number || day < 1 || day > 7) {
                ok = false;
                break;
            }
            if (!days.contains(day))
                days << day;
        }
        // An empty value is a week without weekend.
        if (ok)
            rules.weekendDays = days;
        else
            complain(problems, QStringLiteral("WeekendDays"), text,
                     QStringLiteral("a list of days 1 (Monday) to 7 (Sunday)"), QStringLiteral("6,7"));
    }
    return rules;
}

} // namespace velora
