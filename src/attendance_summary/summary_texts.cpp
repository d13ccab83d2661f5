#include "attendance_summary/summary_texts.h"

#include "attendance_summary/daily_summary.h"
#include "text/lang_text.h"

namespace velora {

QStringList SummaryColumnCaptions()
{
    static const QPair<const char *, const char16_t *> columns[SummaryColumnCount] = {
        {"SummaryGridDeptName", u"部门"},    {"SummaryGridUserid", u"编号"},   {"SummaryGridName", u"姓名"},
        {"SummaryGridDay", u"日期"},         {"SummaryGridWeekday", u"星期"},  {"SummaryGridFirstIn", u"首次签到"},
        {"SummaryGridLastOut", u"最后签退"}, {"SummaryGridPresent", u"在岗时长"}, {"SummaryGridPunches", u"打卡次数"},
        {"SummaryGridMarks", u"标记"}};
    QStringList captions;
    for (const auto &[name, builtIn] : columns)
        captions << LangText(QStringLiteral("FrmMain"), QLatin1String(name) + QStringLiteral(".Caption"),
                             QString::fromUtf16(builtIn));
    return captions;
}

QString DayMarkNames(unsigned marks)
{
    static const MessageKey names[DayMarkCount] = {SummaryMsg::SinglePunch, SummaryMsg::MissingOut, SummaryMsg::MissingIn,
                                                   SummaryMsg::Late,        SummaryMsg::Early,      SummaryMsg::Weekend,
                                                   SummaryMsg::Absent};
    QStringList words;
    for (int bit = 0; bit < DayMarkCount; ++bit)
        if (marks & (1u << bit))
            words << MessageText(names[bit]);
    return words.join(QLatin1Char(' '));
}

QString WeekdayName(int dayOfWeek)
{
    const QStringList names = MessageText(SummaryMsg::Weekdays).split(QLatin1Char(','));
    return names.value(dayOfWeek - 1, QString::number(dayOfWeek));
}

} // namespace velora
