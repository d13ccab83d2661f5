/*
 * Turns a raw language value into display text and converts item lists to and from one line-broken
 * text. LanguageValue applies three steps to the stored value, or to the default when there is
 * none: it cuts the text to the limit, expands the escapes, and falls back to the default when the
 * result is empty. JoinItemText and SplitItemText are inverses for items that contain no CR or LF.
 */
#include "text/lang_value.h"

namespace velora {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

QString CutToLimit(QString text)
{
    // For example, a 600-unit value is cut to 511 units. If unit 511 is the first half of a
    // surrogate pair, the text is cut to 510.
    if (text.size() > LanguageValueLimit) {
        text.truncate(LanguageValueLimit);
        // Half a surrogate pair is no character at all.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString ExpandLineBreakEscapes(const QString &text)
{
    QString result;
    // For example, "a\\r\\nb" splits into "a" and "b" and becomes "a", CR, LF, "b". A piece that
    // is empty while the result is still empty adds no break.
    for (const QString &piece : text.split(QStringLiteral("\\r\\n"))) {
        if (!result.isEmpty())
            result += LineBreak;
        result += piece;
    }
    return result;
}

QString LanguageValue(const std::optional<QString> &stored, const QString &defaultText)
{
    const QString result = ExpandLineBreakEscapes(CutToLimit(stored.value_or(defaultText)));
    // A stored value that is empty, or that expands to nothing, also yields the default.
    return result.isEmpty() ? defaultText : result;
}

QString JoinItemText(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + LineBreak;
    return text;
}

QStringList SplitItemText(const QString &text)
{
    QStringList items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        // CR LF counts as one break, but two breaks in a row give an empty item: "A\r\n\r\nB"
        // gives "A", "" and "B".
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        items.append(text.mid(pos, end - pos));
        if (end < text.size() && text[end] == QLatin1Char('\r'))
            ++end;
        if (end < text.size() && text[end] == QLatin1Char('\n'))
            ++end;
        pos = end;
    }
    return items;
}

} // namespace velora
