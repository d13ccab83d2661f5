/*
 * Converts date-times between Qt values and the text the database columns hold, using one format
 * for both writing and reading.
 */
#include "store/db/db_values.h"

#include <QRegularExpression>

namespace velora {

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QVariant dateTimeParam(const QDateTime &dateTime)
{
    // An invalid date-time binds as a null string, which reaches SQL as NULL.
    if (!dateTime.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return dateTime.toLocalTime().toString(DateTimeFormat);
}

QVariant dateParam(const QString &dateText)
{
    static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const QString trimmed = dateText.trimmed();
    // A text of just yyyy-MM-dd, with surrounding spaces allowed, gets " 00:00:00" appended. Any
    // other text is bound with its spaces kept.
    if (dateOnly.match(trimmed).hasMatch())
        return trimmed + QStringLiteral(" 00:00:00");
    return dateText;
}

QDateTime dateTimeFromDb(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    QDateTime dt = QDateTime::fromString(text, DateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt;
}

} // namespace velora
