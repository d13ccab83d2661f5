#pragma once

#include "text/messages.h"

#include <QString>
#include <QStringList>

namespace velora {

// The summary's sentences and names, section [Message] of the language files.
namespace SummaryMsg {
inline constexpr MessageKey Title{"MsgSummaryTitle", u"考勤日报表"};
inline constexpr MessageKey Station{"MsgSummaryStation", u"单位：%1"};
inline constexpr MessageKey Department{"MsgSummaryDepartment", u"部门：%1"};
inline constexpr MessageKey Period{"MsgSummaryPeriod", u"期间：%1 至 %2"};
inline constexpr MessageKey AllDepartments{"MsgSummaryAllDepts", u"全部部门"};
inline constexpr MessageKey NoDepartment{"MsgSummaryNoDept", u"（无部门）"};
inline constexpr MessageKey Page{"MsgSummaryPage", u"第 %1 页，共 %2 页"};
inline constexpr MessageKey Rules{"MsgSummaryRules", u"上班 %1，下班 %2，宽限 %3 分钟，每日从 %4:00 起算"};
inline constexpr MessageKey Weekdays{"MsgSummaryWeekdays", u"周一,周二,周三,周四,周五,周六,周日"};
inline constexpr MessageKey NextDay{"MsgSummaryNextDay", u"(+1)"};
inline constexpr MessageKey RowsFound{"MsgSummaryRows", u"共 %1 人次"};
inline constexpr MessageKey NothingToExport{"MsgSummaryEmpty", u"所选期间没有可导出的日报内容，请先生成日报。"};
inline constexpr MessageKey PdfNeedsGui{"MsgSummaryPdfNeedsGui",
                                        u"生成 PDF 需要图形字体支持：请在桌面程序中导出，或以 QT_QPA_PLATFORM=offscreen 运行。"};
inline constexpr MessageKey Exported{"MsgSummaryExported", u"日报已成功导出到“ %1 ”"};
// The marks, in the order of their bits.
inline constexpr MessageKey SinglePunch{"MsgMarkSinglePunch", u"单次打卡"};
inline constexpr MessageKey MissingOut{"MsgMarkMissingOut", u"有签到无签退"};
inline constexpr MessageKey MissingIn{"MsgMarkMissingIn", u"有签退无签到"};
inline constexpr MessageKey Late{"MsgMarkLate", u"迟到"};
inline constexpr MessageKey Early{"MsgMarkEarly", u"早退"};
inline constexpr MessageKey Weekend{"MsgMarkWeekend", u"周末"};
inline constexpr MessageKey Absent{"MsgMarkAbsent", u"缺勤"};
// Between two marks of one day.
inline constexpr MessageKey MarkSeparator{"MsgMarkSeparator", u"、"};
} // namespace SummaryMsg

// The columns of the summary, in the order every view and file shows them.
enum SummaryColumn {
    SummaryDept, SummaryUserid, SummaryName, SummaryDay, SummaryWeekday, SummaryFirstIn, SummaryLastOut,
    SummaryPresent, SummaryPunches, SummaryMarks, SummaryColumnCount
};

// The words of the cells, looked up in the language file once for a whole report.
struct SummaryWords {
    QStringList weekdays;  // Monday first
    QString nextDay;
    QStringList marks;     // in the order of the mark bits
    QString markSeparator;

    static SummaryWords current();
    QString markNames(unsigned marks) const;
    QString weekday(int dayOfWeek) const { return weekdays.value(dayOfWeek - 1, QString::number(dayOfWeek)); }
};

// The column captions, from the main window's section of the language file
// (grid column name + ".Caption", as the record grid's).
QStringList SummaryColumnCaptions();
// The names of a day's marks, separated as the language separates a list.
QString DayMarkNames(unsigned marks);
// "周一" for 1 ... "周日" for 7.
QString WeekdayName(int dayOfWeek);

} // namespace velora
