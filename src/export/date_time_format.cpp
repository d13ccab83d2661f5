/*
 * Compiles a date-time pattern once into tokens, each either a run of literal text or one numeric
 * field with its width, and then formats by walking those tokens. The constructor picks field
 * kinds from runs of the same letter, ignoring case. The last letter seen decides whether 'm'
 * means month or minute. appendTo writes the fields from plain integers, and format only splits a
 * QDateTime into them.
 */
#include "export/date_time_format.h"

namespace velora {

namespace {

// Pads with leading zeros up to digits and never cuts: (7, 2) gives "07", and (2024, 2) gives
// "2024".
void appendNumber(QString &out, int value, int digits)
{
    const QString text = QString::number(value);
    for (qsizetype i = text.size(); i < digits; ++i)
        out += QLatin1Char('0');
    out += text;
}

} // namespace

DateTimeFormat::DateTimeFormat(const QString &pattern)
{
    // The letter of the last specifier: "m" after an hour means minutes, also
    // with a separator between ("hh:mm"), as in the format language's origin.
    QChar lastSpecifier;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i).toLower();
        // run counts the equal letters starting at i, ignoring case. A field takes at most two of
        // them and the rest start a new token, so "ddd" becomes Day2 followed by Day.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c)
            ++run;
        Piece piece = Piece::Literal;
        qsizetype taken = 1;
        switch (c.unicode()) {
        case u'y':
            // A run of one or two is the short year, any longer run the full one.
            piece = run <= 2 ? Piece::Year2 : Piece::Year4;
            taken = run;
            break;
        case u'm':
            taken = qMin<qsizetype>(run, 2);
            // Example: in "hh:mm" the ':' is not a letter, so lastSpecifier stays 'h' and "mm"
            // becomes Minute2. At the start of "mm-dd" it becomes Month2.
            if (lastSpecifier == QLatin1Char('h'))
                piece = taken == 2 ? Piece::Minute2 : Piece::Minute;
            else
                piece = taken == 2 ? Piece::Month2 : Piece::Month;
            break;
        case u'd':
            taken = qMin<qsizetype>(run, 2);
            piece = taken == 2 ? Piece::Day2 : Piece::Day;
            break;
        case u'h':
            taken = qMin<qsizetype>(run, 2);
            piece = taken == 2 ? Piece::Hour2 : Piece::Hour;
            break;
        case u'n':
            taken = qMin<qsizetype>(run, 2);
            piece = taken == 2 ? Piece::Minute2 : Piece::Minute;
            break;
        case u's':
            taken = qMin<qsizetype>(run, 2);
            piece = taken == 2 ? Piece::Second2 : Piece::Second;
            break;
        default:
            break;
        }
        if (piece == Piece::Literal) {
            // Any other letter also ends the "after an hour" state.
            if (c.isLetter())
                lastSpecifier = c;
            // Neighbouring literal characters merge into one token and keep their original case,
            // so "yyyy-mm-dd" gives five tokens.
            if (!m_tokens.empty() && m_tokens.back().piece == Piece::Literal)
                m_tokens.back().literal += pattern.at(i);
            else
                m_tokens.push_back({Piece::Literal, QString(pattern.at(i))});
        } else {
            lastSpecifier = c;
            m_tokens.push_back({piece, QString()});
        }
        i += taken;
    }
}

QString DateTimeFormat::format(const QDateTime &dateTime) const
{
    QString out;
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    appendTo(out, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return out;
}

void DateTimeFormat::appendTo(QString &out, int year, int month, int day, int hour, int minute, int second) const
{
    for (const Token &token : m_tokens) {
        switch (token.piece) {
        case Piece::Literal: out += token.literal; break;
        case Piece::Year4: appendNumber(out, year, 4); break;
        // Keeps the last two digits of the year: 2024 gives "24", and 2005 gives "05" after
        // padding.
        case Piece::Year2: appendNumber(out, year % 100, 2); break;
        case Piece::Month2: appendNumber(out, month, 2); break;
        case Piece::Month: appendNumber(out, month, 1); break;
        case Piece::Day2: appendNumber(out, day, 2); break;
        case Piece::Day: appendNumber(out, day, 1); break;
        case Piece::Hour2: appendNumber(out, hour, 2); break;
        case Piece::Hour: appendNumber(out, hour, 1); break;
        case Piece::Minute2: appendNumber(out, minute, 2); break;
        case Piece::Minute: appendNumber(out, minute, 1); break;
        case Piece::Second2: appendNumber(out, second, 2); break;
        case Piece::Second: appendNumber(out, second, 1); break;
        }
    }
}

} // namespace velora
