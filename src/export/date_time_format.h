#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace velora {

// The date-time format language of the export ("日期格式"), which operators
// know from the terminals' world and which differs from Qt's: "yyyy"/"yy" year,
// "mm"/"m" month (minutes when it comes after an hour specifier), "dd"/"d" day,
// "hh"/"h" hour 0-23, "nn"/"n" minutes, "ss"/"s" seconds, ":" the time
// separator; every other character stands for itself. Letters are read without
// regard to case, so "yyyy-MM-dd HH:mm:ss" typed out of habit still means what
// it says. The pattern is read once; formatting a row is then a walk over its
// pieces, which the export does a million times.
class DateTimeFormat {
public:
    explicit DateTimeFormat(const QString &pattern);

    QString format(const QDateTime &dateTime) const;
    // Appends the formatted time; the export hands in the fields it already has.
    void appendTo(QString &out, int year, int month, int day, int hour, int minute, int second) const;

private:
    enum class Piece { Literal, Year4, Year2, Month2, Month, Day2, Day, Hour2, Hour, Minute2, Minute, Second2, Second };
    struct Token {
        Piece piece;
        QString literal;
    };
    std::vector<Token> m_tokens;
};

} // namespace velora
