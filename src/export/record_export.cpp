#include "export/record_export.h"

#include "common/visible_controls.h"
#include "export/date_time_format.h"
#include "export/export_encoding.h"
#include "export/export_messages.h"
#include "export/spreadsheet_file.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

namespace velora {

namespace {

constexpr qsizetype FlushBytes = 256 * 1024;
// How often the hooks hear from the export: often enough that Stop and the
// window answer at once, rarely enough to cost nothing beside the rows.
constexpr qint64 RowsBetweenHooks = 256;

QVariantList bounds(const QDate &from, const QDate &to)
{
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // Past the year 9999 the day after would no longer compare as a date text.
    const QString upper = to.addDays(1).year() > 9999 ? QStringLiteral("9999-12-31 23:59:59.999")
                                                       : to.addDays(1).toString(dateFormat);
    return {dateParam(from.toString(dateFormat)), dateParam(upper)};
}

QList<int> chosenFields(int fields)
{
    QList<int> chosen;
    for (int field = 0; field < ExportFieldCount; ++field)
        if (fields & (1 << field))
            chosen << field;
    return chosen;
}

// The export statement; with personColumn, the person number comes after the
// chosen fields as well, for the message about a text the encoding cannot hold.
QString statementFor(int fields, bool personColumn)
{
    QStringList columns;
    for (int field : chosenFields(fields))
        columns << ExportFieldColumn(field);
    if (columns.isEmpty() || personColumn)
        columns << QStringLiteral("Userid");
    return QStringLiteral("Select %1 from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2 order by Userid, CheckTime")
        .arg(columns.join(QLatin1Char(',')));
}

bool isDigits(const QChar *c, int n)
{
    for (int i = 0; i < n; ++i)
        if (c[i] < QLatin1Char('0') || c[i] > QLatin1Char('9'))
            return false;
    return true;
}

int number(const QChar *c, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (c[i].unicode() - u'0');
    return v;
}

// CheckTime as the database hands it back: SQLite the stored text
// "yyyy-MM-dd HH:mm:ss", PostgreSQL a date-time. The text is read by position;
// it is the same for every row of a million.
void appendCheckTime(QString &out, const QVariant &value, const DateTimeFormat &format)
{
    if (value.isNull())
        return;
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        const QChar *c = text.constData();
        if (text.size() >= 19 && isDigits(c, 4) && c[4] == QLatin1Char('-') && isDigits(c + 5, 2) && c[7] == QLatin1Char('-')
            && isDigits(c + 8, 2) && (c[10] == QLatin1Char(' ') || c[10] == QLatin1Char('T')) && isDigits(c + 11, 2)
            && c[13] == QLatin1Char(':') && isDigits(c + 14, 2) && c[16] == QLatin1Char(':') && isDigits(c + 17, 2)) {
            format.appendTo(out, number(c, 4), number(c + 5, 2), number(c + 8, 2), number(c + 11, 2), number(c + 14, 2),
                            number(c + 17, 2));
            return;
        }
    }
    const QDateTime t = dateTimeFromDb(value);
    if (t.isValid())
        out += format.format(t);
    else
        out += value.toString();
}

// Runs the export statement and hands each row's field texts to the writer.
class RecordRows {
public:
    RecordRows(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options)
        : m_dm(dm), m_fields(chosenFields(options.fields)), m_format(options.dateTimeFormat),
          m_width(options.personNumberWidth), m_query(dm.database())
    {
        m_query.setForwardOnly(true);
        m_personColumn = m_fields.indexOf(FieldUserid);
        const bool personColumn = m_personColumn < 0 && options.encoding != ExportEncoding::Utf8;
        if (personColumn)
            m_personColumn = m_fields.size();
        m_ok = m_query.prepare(statementFor(options.fields, personColumn));
        for (const QVariant &b : bounds(from, to))
            m_query.addBindValue(b);
        m_ok = m_ok && m_query.exec();
        if (!m_ok)
            m_error = dm.explain(m_query.lastError());
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    const QList<int> &fields() const { return m_fields; }

    // False after the last row, or when the database could not read on (error() then says why).
    bool next()
    {
        if (m_query.next())
            return true;
        if (m_query.lastError().isValid()) {
            m_ok = false;
            m_error = m_dm.explain(m_query.lastError());
        }
        return false;
    }

    // The text of the i-th chosen field of the current row.
    void appendField(QString &out, int i) const
    {
        const QVariant v = m_query.value(i);
        switch (m_fields[i]) {
        case FieldUserid: out += PersonNumberText(v.isNull() ? QString() : v.toString(), m_width); break;
        case FieldCheckTime: appendCheckTime(out, v, m_format); break;
        default:
            if (!v.isNull())
                out += v.toString();
        }
    }

    QString field(int i) const
    {
        QString text;
        appendField(text, i);
        return text;
    }

    // The current row's person number as stored; empty when the statement does not read it.
    QString personNumber() const { return m_personColumn < 0 ? QString() : m_query.value(m_personColumn).toString(); }

private:
    const TDM &m_dm;
    QList<int> m_fields;
    DateTimeFormat m_format;
    QString m_width;
    qsizetype m_personColumn = -1;
    QSqlQuery m_query;
    bool m_ok = false;
    QString m_error;
};

bool countRecords(const TDM &dm, const QDate &from, const QDate &to, qint64 *count, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Select count(*) from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2"),
                         bounds(from, to));
    if (!q.isActive() || !q.next()) {
        *error = dm.explain(q.lastError());
        return false;
    }
    *count = q.value(0).toLongLong();
    return true;
}

// Between rows: progress now and then, and whether Stop was pressed.
class Pace {
public:
    Pace(const ExportHooks &hooks, qint64 maximum) : m_hooks(hooks), m_maximum(maximum)
    {
        if (m_hooks.progress)
            m_hooks.progress(m_maximum, 0);
    }
    bool stopAfter(qint64 written)
    {
        if (written % RowsBetweenHooks != 0)
            return false;
        if (m_hooks.progress)
            m_hooks.progress(m_maximum, qMin(written, m_maximum));
        return m_hooks.stopRequested && m_hooks.stopRequested();
    }
    void finish(qint64 written)
    {
        if (m_hooks.progress)
            m_hooks.progress(m_maximum, qMin(written, m_maximum));
    }

private:
    const ExportHooks &m_hooks;
    qint64 m_maximum;
};

QString writeError(const QIODevice &out)
{
    const QString reason = out.errorString();
    if (const auto *file = qobject_cast<const QFileDevice *>(&out))
        return ExportWriteFailed(QFileInfo(file->fileName()).absoluteFilePath(), reason);
    return ExportWriteFailed(QStringLiteral("-"), reason);
}

// The message for a row that holds a character the encoding lacks: the
// person, the field, its text and the character.
QString unencodableInRow(const RecordRows &rows, const ExportTextEncoder &encoder, const QString &line)
{
    const QString encoding = ExportEncodingLabel(encoder.encoding());
    for (int i = 0; i < rows.fields().size(); ++i) {
        const QString value = rows.field(i);
        const QString missing = encoder.firstUnencodable(value);
        if (!missing.isEmpty())
            return NoEncodingForm(rows.personNumber(), ExportFieldDescription(rows.fields()[i]), value, missing, encoding);
    }
    // Not in a value as read (the separators are ASCII): name the whole line.
    return NoEncodingForm(rows.personNumber(), QString(), line.trimmed(), encoder.firstUnencodable(line), encoding);
}

ExportOutcome writeLines(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options, QIODevice &out,
                         const ExportHooks &hooks)
{
    ExportOutcome outcome;
    qint64 total = 0;
    if (hooks.progress && !countRecords(dm, from, to, &total, &outcome.error))
        return outcome;
    RecordRows rows(dm, from, to, options);
    if (!rows.ok()) {
        outcome.error = rows.error();
        return outcome;
    }
    ExportTextEncoder encoder(options.encoding);
    if (!encoder.isAvailable()) {
        outcome.error = EncodingUnavailable(ExportEncodingLabel(options.encoding));
        return outcome;
    }
    const bool csv = options.format == ExportFormat::Csv;
    const QString separator = RecordSeparator(options);
    const int n = static_cast<int>(rows.fields().size());
    QByteArray pending;
    pending.reserve(FlushBytes + 4096);
    auto flush = [&]() {
        if (pending.isEmpty())
            return true;
        const bool written = out.write(pending) == pending.size();
        pending.clear();
        return written;
    };
    if (csv) {
        // A byte-order mark tells spreadsheets the file is UTF-8, which they
        // would otherwise read in the computer's own code page. The other
        // encodings are that code page: the tools that want them expect none.
        if (options.encoding == ExportEncoding::Utf8)
            pending += "\xEF\xBB\xBF";
        QStringList header;
        for (int field : rows.fields()) {
            const QString description = ExportFieldHeader(field, options.encoding);
            const QString missing = encoder.firstUnencodable(description);
            if (!missing.isEmpty()) {
                outcome.error = HeaderNoEncodingForm(description, missing, ExportEncodingLabel(options.encoding));
                return outcome;
            }
            header << CsvValue(description);
        }
        encoder.append(header.join(QLatin1Char(',')) + QLatin1String("\r\n"), &pending);
    }
    Pace pace(hooks, total);
    QString line;
    QString value;
    while (rows.next()) {
        line.clear();
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                line += separator;
            if (csv) {
                value.clear();
                rows.appendField(value, i);
                if (options.showControls)
                    line += CsvValue(VisibleControls(options.rawText ? value : GuardedCellText(value)));
                else
                    line += CsvValue(options.rawText ? value : GuardedCellText(value));
            } else if (options.showControls) {
                line += VisibleControls(rows.field(i));
            } else {
                rows.appendField(line, i);
            }
        }
        line += QLatin1String("\r\n");
        if (!encoder.append(line, &pending)) {
            outcome.error = unencodableInRow(rows, encoder, line);
            return outcome;
        }
        ++outcome.rows;
        if (pending.size() >= FlushBytes && !flush()) {
            outcome.error = writeError(out);
            return outcome;
        }
        if (pace.stopAfter(outcome.rows)) {
            outcome.stopped = true;
            break;
        }
    }
    if (!rows.ok()) {
        outcome.error = rows.error();
        return outcome;
    }
    if (!flush()) {
        outcome.error = writeError(out);
        return outcome;
    }
    pace.finish(outcome.rows);
    outcome.ok = true;
    return outcome;
}

bool copyInto(QIODevice &in, QIODevice &out, QString *error)
{
    QByteArray chunk;
    while (!(chunk = in.read(FlushBytes)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *error = writeError(out);
            return false;
        }
    }
    return true;
}

bool copyInto(const QString &path, QIODevice &out, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    return copyInto(in, out, error);
}

// Lines in an encoding that may lack a character are written to a file on the
// side first, so that out gets every line or none: a refused character ends
// the export before anything reaches out.
ExportOutcome writeLinesWhole(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                              QIODevice &out, const ExportHooks &hooks)
{
    QTemporaryFile side;
    if (!side.open()) {
        ExportOutcome outcome;
        outcome.error = ExportWriteFailed(side.fileName(), side.errorString());
        return outcome;
    }
    ExportOutcome outcome = writeLines(dm, from, to, options, side, hooks);
    if (!outcome.ok)
        return outcome;
    QString reason;
    if (!side.seek(0) || !copyInto(side, out, &reason)) {
        outcome.ok = false;
        outcome.error = reason.isEmpty() ? ExportWriteFailed(side.fileName(), side.errorString()) : reason;
    }
    return outcome;
}

ExportOutcome writeSpreadsheet(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                               QIODevice &out, const ExportHooks &hooks);

// outHoldsWhole: out shows nothing of a failed export (a file kept aside until complete).
ExportOutcome exportInto(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options, QIODevice &out,
                         const ExportHooks &hooks, bool outHoldsWhole)
{
    if ((options.fields & AllExportFields) == 0) {
        ExportOutcome outcome;
        outcome.error = MessageText(ExportMsg::NoFieldChosen);
        return outcome;
    }
    if (options.format == ExportFormat::Xls || options.format == ExportFormat::Xlsx)
        return writeSpreadsheet(dm, from, to, options, out, hooks);
    if (options.encoding != ExportEncoding::Utf8 && !outHoldsWhole)
        return writeLinesWhole(dm, from, to, options, out, hooks);
    return writeLines(dm, from, to, options, out, hooks);
}

ExportOutcome writeSpreadsheet(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                               QIODevice &out, const ExportHooks &hooks)
{
    ExportOutcome outcome;
    const bool xls = options.format == ExportFormat::Xls;
    QString converter;
    if (xls) {
        converter = FindSpreadsheetConverter(options.converterProgram);
        if (converter.isEmpty()) {
            outcome.error = NoSpreadsheetConverter();
            return outcome;
        }
    }
    qint64 total = 0;
    if (!countRecords(dm, from, to, &total, &outcome.error))
        return outcome;
    // A sheet holds only so many rows, the header among them; cutting the
    // records short without a word would lose them.
    const qint64 rowLimit = xls ? XlsMaxRows : XlsxMaxRows;
    if (total + 1 > rowLimit) {
        outcome.error = TooManyRowsForSheet(total, rowLimit);
        return outcome;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        outcome.error = ExportWriteFailed(work.path(), work.errorString());
        return outcome;
    }
    const QString xlsxPath = work.filePath(QStringLiteral("records.xlsx"));
    RecordRows rows(dm, from, to, options);
    if (!rows.ok()) {
        outcome.error = rows.error();
        return outcome;
    }
    QList<int> textColumns;
    // The person number keeps its leading zeros only as text; column B is
    // text and 20 wide as well, whatever field lands in it, as the station always had it.
    const qsizetype useridColumn = rows.fields().indexOf(FieldUserid);
    if (useridColumn >= 0)
        textColumns << static_cast<int>(useridColumn);
    if (!textColumns.contains(1))
        textColumns << 1;
    XlsxSheet sheet(xlsxPath, textColumns);
    QStringList header;
    for (int field : rows.fields())
        header << ExportFieldDescription(field);
    if (!sheet.isOpen() || !sheet.addRow(header)) {
        QString reason;
        sheet.close(&reason);
        outcome.error = ExportWriteFailed(xlsxPath, reason);
        return outcome;
    }
    Pace pace(hooks, total);
    const int n = static_cast<int>(rows.fields().size());
    QStringList cells;
    while (rows.next()) {
        cells.clear();
        for (int i = 0; i < n; ++i)
            cells << (options.rawText ? rows.field(i) : GuardedCellText(rows.field(i)));
        if (!sheet.addRow(cells))
            break;
        ++outcome.rows;
        if (pace.stopAfter(outcome.rows)) {
            outcome.stopped = true;
            break;
        }
    }
    QString reason;
    if (!sheet.close(&reason)) {
        outcome.error = ExportWriteFailed(xlsxPath, reason);
        return outcome;
    }
    if (!rows.ok()) {
        outcome.error = rows.error();
        return outcome;
    }
    QString finished = xlsxPath;
    if (xls) {
        finished = work.filePath(QStringLiteral("records.xls"));
        if (!ConvertToXls(converter, xlsxPath, finished, &reason)) {
            outcome.error = NoSpreadsheetConverter() + QStringLiteral("\n") + reason;
            return outcome;
        }
    }
    if (!copyInto(finished, out, &reason)) {
        outcome.error = reason;
        return outcome;
    }
    pace.finish(outcome.rows);
    outcome.ok = true;
    return outcome;
}

} // namespace

QString ExportStatement(int fields)
{
    return statementFor(fields, false);
}

ExportOutcome ExportRecords(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                            QIODevice &out, const ExportHooks &hooks)
{
    return exportInto(dm, from, to, options, out, hooks, false);
}

ExportOutcome ExportRecordsToFile(const TDM &dm, const QDate &from, const QDate &to, const ExportOptions &options,
                                  const QString &path, const ExportHooks &hooks)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ExportOutcome outcome;
        outcome.error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
        return outcome;
    }
    ExportOutcome outcome = exportInto(dm, from, to, options, file, hooks, true);
    if (!outcome.ok) {
        file.cancelWriting();
        return outcome;
    }
    if (!file.commit()) {
        outcome.ok = false;
        outcome.error = ExportWriteFailed(QFileInfo(path).absoluteFilePath(), file.errorString());
    }
    return outcome;
}

} // namespace velora
