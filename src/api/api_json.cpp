/*
 * Turns the station's rows (attendance records, persons, terminals, daily summaries) into the
 * API's JSON objects, writing an empty text or a value that is no number as null. Records go two
 * ways: RecordJson builds a QJsonObject, while AppendRecordJson writes the same fields in the same
 * order straight as bytes with its own escaping, and RecordPageJson strings those together into
 * one page. ParsePersonBody checks a PUT body one key at a time and stops at the first key at
 * fault.
 */
#include "api/api_json.h"

#include "api/record_feed.h"
#include "attendance_summary/daily_summary.h"
#include "personnel/person_query.h"
#include "store/terminal_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace velora {

namespace {

// An invalid time becomes null; a valid one is written with seconds and no zone suffix.
QJsonValue isoTime(const QDateTime &t)
{
    return t.isValid() ? QJsonValue(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QJsonValue();
}

// Null for a null variant and for one that does not convert to a whole number: QVariant("12")
// gives 12, QVariant("12a") gives null.
QJsonValue numberOrNull(const QVariant &v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return v.isNull() || !ok ? QJsonValue() : QJsonValue(n);
}

// An empty text and a missing one come out alike, as null.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

void appendText(QByteArray *out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out->append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out->append('\\');
            out->append(c);
        } else if (u < 0x20) {
            out->append("\\u00", 4);
            out->append(hex[u >> 4]);
            out->append(hex[u & 15]);
        } else {
            out->append(c);
        }
    }
    out->append('"');
}

void appendTextOrNull(QByteArray *out, const QString &text)
{
    if (text.isEmpty())
        out->append("null", 4);
    else
        appendText(out, text);
}

// ok stays false for a null variant, so null and unconvertible values both write null, matching
// numberOrNull.
void appendNumberOrNull(QByteArray *out, const QVariant &v)
{
    bool ok = false;
    const qint64 n = v.isNull() ? 0 : v.toLongLong(&ok);
    if (ok)
        out->append(QByteArray::number(n));
    else
        out->append("null", 4);
}

} // namespace

// Writes the fields in the same order and with the same null rules as RecordJson, so both ways
// give the same object. The idempotency key is "record-" followed by the logid, e.g. "record-42",
// the same on every resend of that record.
void AppendRecordJson(QByteArray *out, const FeedRecord &r, bool withIdempotencyKey)
{
    // Each literal is appended with its byte count ("{\"logid\":" is 9 bytes); changing a literal
    // means changing its count too.
    out->append("{\"logid\":", 9);
    out->append(QByteArray::number(r.logid));
    if (withIdempotencyKey) {
        out->append(",\"idempotencyKey\":\"record-", 26);
        out->append(QByteArray::number(r.logid));
        out->append('"');
    }
    out->append(",\"person\":", 10);
    appendText(out, r.userid);
    out->append(",\"name\":", 8);
    appendTextOrNull(out, r.name);
    out->append(",\"time\":", 8);
    appendTextOrNull(out, r.checkTime);
    out->append(",\"status\":", 10);
    appendText(out, r.checkType);
    out->append(",\"terminal\":", 12);
    appendNumberOrNull(out, r.sensorid);
    out->append(",\"terminalId\":", 14);
    appendNumberOrNull(out, r.clientid);
    out->append(",\"terminalName\":", 16);
    appendTextOrNull(out, r.clientName);
    out->append(",\"department\":", 14);
    appendTextOrNull(out, r.deptName);
    out->append(",\"workCode\":", 12);
    appendNumberOrNull(out, r.workType);
    out->append(",\"verifyMode\":", 14);
    appendNumberOrNull(out, r.attFlag);
    out->append('}');
}

QByteArray RecordPageJson(const std::vector<FeedRecord> &records, qint64 next)
{
    QByteArray out;
    // About 220 bytes per record plus 32 for the frame; only a first guess, the array still grows
    // past it.
    out.reserve(static_cast<qsizetype>(records.size()) * 220 + 32);
    out.append("{\"records\":[", 12);
    for (size_t i = 0; i < records.size(); ++i) {
        if (i)
            out.append(',');
        AppendRecordJson(&out, records[i]);
    }
    out.append("],\"next\":", 9);
    out.append(QByteArray::number(next));
    out.append('}');
    return out;
}

// The same fields as AppendRecordJson without the idempotency key; logid, person and status are
// never null.
QJsonObject RecordJson(const FeedRecord &r)
{
    return QJsonObject{
        {QStringLiteral("logid"), r.logid},
        {QStringLiteral("person"), r.userid},
        {QStringLiteral("name"), textOrNull(r.name)},
        {QStringLiteral("time"), textOrNull(r.checkTime)},
        {QStringLiteral("status"), r.checkType},
        {QStringLiteral("terminal"), numberOrNull(r.sensorid)},
        {QStringLiteral("terminalId"), numberOrNull(r.clientid)},
        {QStringLiteral("terminalName"), textOrNull(r.clientName)},
        {QStringLiteral("department"), textOrNull(r.deptName)},
        {QStringLiteral("workCode"), numberOrNull(r.workType)},
        {QStringLiteral("verifyMode"), numberOrNull(r.attFlag)},
    };
}

QJsonObject PersonJson(const PersonRow &p)
{
    return QJsonObject{
        {QStringLiteral("id"), p.userid},
        {QStringLiteral("name"), p.name},
        {QStringLiteral("card"), textOrNull(p.cardnum)},
        {QStringLiteral("sex"), textOrNull(p.sex)},
        {QStringLiteral("dept"), numberOrNull(p.deptid)},
        {QStringLiteral("duty"), textOrNull(p.duty)},
        {QStringLiteral("birthday"), textOrNull(p.birthday)},
        {QStringLiteral("employDate"), textOrNull(p.employDate)},
        {QStringLiteral("telephone"), textOrNull(p.telephone)},
        {QStringLiteral("address"), textOrNull(p.address)},
        {QStringLiteral("group"), numberOrNull(p.groupid)},
        {QStringLiteral("administrator"), p.isAdministrator()},
    };
}

// A lastConnection that parses as "yyyy-MM-dd HH:mm:ss" is re-written in ISO form with a T; a text
// that does not parse is passed on as it is, and an empty one as null. connected is true only for
// the text "1".
QJsonObject TerminalJson(const TerminalRow &t)
{
    const QDateTime last = QDateTime::fromString(t.lastConnection, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QJsonObject{
        {QStringLiteral("number"), numberOrNull(t.clientNumber)},
        {QStringLiteral("name"), t.clientName},
        {QStringLiteral("id"), numberOrNull(t.clientId)},
        {QStringLiteral("link"), numberOrNull(t.linkMode)},
        {QStringLiteral("address"), textOrNull(t.address)},
        {QStringLiteral("connected"), t.connected == QLatin1String("1")},
        {QStringLiteral("reachable"), t.icon != TerminalRow::Unreachable},
        {QStringLiteral("lastConnection"), last.isValid() ? isoTime(last) : textOrNull(t.lastConnection)},
        {QStringLiteral("model"), textOrNull(t.model)},
        {QStringLiteral("firmware"), textOrNull(t.firmware)},
    };
}

QJsonObject DailySummaryJson(const DailySummaryRow &row)
{
    // The names follow the bit positions of the marks: bit i is markNames[i], so marks 0b1001
    // gives ["singlePunch","late"].
    static const char *markNames[DayMarkCount] = {"singlePunch", "missingOut", "missingIn", "late",
                                                   "early",       "weekend",    "absent"};
    QJsonArray marks;
    for (int bit = 0; bit < DayMarkCount; ++bit)
        if (row.marks & (1u << bit))
            marks.append(QLatin1String(markNames[bit]));
    // A negative presentSeconds is written as null.
    return QJsonObject{
        {QStringLiteral("person"), row.userid},
        {QStringLiteral("name"), row.name},
        {QStringLiteral("dept"), row.deptId},
        {QStringLiteral("department"), row.deptName},
        {QStringLiteral("day"), row.day.toString(Qt::ISODate)},
        {QStringLiteral("firstIn"), isoTime(row.firstIn)},
        {QStringLiteral("lastOut"), isoTime(row.lastOut)},
        {QStringLiteral("punches"), row.punches},
        {QStringLiteral("presentSeconds"), row.presentSeconds < 0 ? QJsonValue() : QJsonValue(row.presentSeconds)},
        {QStringLiteral("marks"), marks},
    };
}

// *field starts as "body" so a parse failure points at the whole body, is set to each key as it is
// checked, and is cleared on success. *object is filled before the keys are checked, so after a
// field error it still holds the parsed body.
std::optional<QString> ParsePersonBody(const QByteArray &body, QJsonObject *object, QString *field)
{
    *field = QStringLiteral("body");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("the body is no JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
    if (!doc.isObject())
        return QStringLiteral("the body is one JSON object of the person's fields");
    *object = doc.object();
    static const QRegularExpression cardDigits(QStringLiteral("^[0-9]{0,10}$"));
    for (auto it = object->begin(); it != object->end(); ++it) {
        *field = it.key();
        const QJsonValue v = it.value();
        if (it.key() == QLatin1String("dept")) {
            // A JSON number that is whole and 0 or more: 3.5 fails because it differs from 3, and
            // -1 fails the sign test.
            if (!v.isDouble() || v.toDouble() != static_cast<int>(v.toDouble()) || v.toInt() < 0)
                return QStringLiteral("dept is a department id, a whole number");
            continue;
        }
        if (it.key() == QLatin1String("card")) {
            // A text of 0 to 10 ASCII digits; the empty text is accepted and clears the card.
            if (!v.isString() || !cardDigits.match(v.toString()).hasMatch())
                return QStringLiteral("card is a text of up to 10 digits (\"\" removes the card)");
            continue;
        }
        // Any other key must be one of these texts; a key outside both this list and the two above
        // is refused.
        static const QStringList texts{QStringLiteral("name"), QStringLiteral("sex"), QStringLiteral("duty"),
                                       QStringLiteral("telephone"), QStringLiteral("mobile"), QStringLiteral("address")};
        if (!texts.contains(it.key()))
            return QStringLiteral("unknown field %1; a person takes name, card, dept, sex, duty, telephone, mobile, address")
                .arg(it.key());
        if (!v.isString())
            return QStringLiteral("%1 is a text").arg(it.key());
        // size() counts UTF-16 code units, so a character outside the basic plane counts as two.
        if (v.toString().size() > 50)
            return QStringLiteral("%1 is at most 50 characters").arg(it.key());
    }
    field->clear();
    return std::nullopt;
}

} // namespace velora
