/*
 * Builds the summary's column captions and cell words from the language file, with Chinese
 * built-ins when a key is absent. SummaryWords::current gathers weekdays, the next-day tag, mark
 * names and the separator once; markNames joins mark names by bit order.
 */
#include "attendance_summary/summary_texts.h"

#include "attendance_summary/daily_summary.h"
#include "text/lang_text.h"

namespace velora {

QStringList SummaryColumnCaptions()
{
    // Each caption's key is the grid column name plus ".Caption", and its fallback is the built-in
    // text; the order follows SummaryColumn.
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

SummaryWords SummaryWords::current()
{
    // Mark names in bit order: bit 0 is the first name.
    static const MessageKey names[DayMarkCount] = {SummaryMsg::SinglePunch, SummaryMsg::MissingOut, SummaryMsg::MissingIn,
                                                   SummaryMsg::Late,        SummaryMsg::Early,      SummaryMsg::Weekend,
                                                   SummaryMsg::Absent};
    SummaryWords words;
    words.weekdays = MessageText(SummaryMsg::Weekdays).split(QLatin1Char(','));
    words.nextDay = MessageText(SummaryMsg::NextDay);
    for (const MessageKey &name : names)
        words.marks << MessageText(name);
    words.markSeparator = MessageText(SummaryMsg::MarkSeparator);
    // A language file keeps no blank at the end of a value: a separator of the
    // Latin script gets the blank that follows it here.
    if (!words.markSeparator.isEmpty() && words.markSeparator.back().unicode() < 0x80 &&
        !words.markSeparator.back().isSpace())
        words.markSeparator += QLatin1Char(' ');
    return words;
}

QString SummaryWords::markNames(unsigned marks) const
{
    QString text;
    // Bits run from low to high: marks 0b1001 gives the first name, the separator, then the
    // fourth.
    for (int bit = 0; bit < DayMarkCount; ++bit)
        if (marks & (1u << bit)) {
            if (!text.isEmpty())
                text += markSeparator.isEmpty() ? QStringLiteral(" ") : markSeparator;
            // value(bit) gives an empty string when the language file listed fewer names.
            text += this->marks.value(bit);
        }
    return text;
}

// Reads the language texts again on every call; a report of many rows should hold one
// SummaryWords.
QString DayMarkNames(unsigned marks)
{
    return SummaryWords::current().markNames(marks);
}

QString WeekdayName(int dayOfWeek)
{
    return SummaryWords::current().weekday(dayOfWeek);
}

} // namespace velora
