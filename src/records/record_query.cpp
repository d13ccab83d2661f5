/*
 * Reads attendance records from V_Record between two days, for the record grid and for export.
 * RecordQueryCursor streams rows from a forward-only query. RecordQueryModel opens that cursor
 * with the chosen sort and pulls rows in batches as the view asks for them (reload, then
 * fetchMore). A new sort re-runs the query. WriteRecordQueryLines reads straight from the SQLite
 * handle and writes tab-separated lines in chunks; CountRecords and QueryRecords serve callers
 * that need the total or every row. A read that fails partway never leaves a partial result that
 * passes for the whole.
 */
#include "records/record_query.h"

#include "text/lang_text.h"

#include "records/att_flag.h"
#include "store/db/db_values.h"
#include "store/db/sqlite_native.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <array>
#include <atomic>
#include <charconv>
#include <iterator>
#include <string>

#include <sqlite3.h>

namespace velora {

namespace {

// V_Record leaves out the work code and AttFlag; they come from the record itself.
const QString RecordQuerySelect = QStringLiteral(
    "Select V_Record.*, Checkinout.WorkType, Checkinout.AttFlag from V_Record "
    "left join Checkinout on V_Record.Logid = Checkinout.Logid "
    "Where V_Record.Checktime>=:Rq1 and V_Record.Checktime<=:Rq2 order by ");
// Person numbers are stored as text; digits without their leading zeros,
// shorter first, sort them as numbers (2 before 10) on SQLite and PostgreSQL
// alike, and the text itself orders "007" next to "7".
const QString RecordQueryOwnOrder = QStringLiteral(
    "length(ltrim(V_Record.Userid, '0')), ltrim(V_Record.Userid, '0'), V_Record.Userid, V_Record.CheckTime");
// The full query in its own order, used for the text export and returned by RecordQueryStatement.
const QString RecordQuerySql = RecordQuerySelect + RecordQueryOwnOrder;
// The fallback without the Checkinout join, used when the joined query fails.
const QString PlainRecordQuerySelect = QStringLiteral(
    "Select * from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2 order by ");
const QString PlainOwnOrder =
    QStringLiteral("length(ltrim(Userid, '0')), ltrim(Userid, '0'), Userid, CheckTime");

// What a header click sorts by, per grid column; the query's own order breaks ties.
// The person number sorts as a number, as above; " %1" marks where the
// direction goes inside an expression of several keys.
const char *const SortExpressions[] = {
    "length(ltrim(V_Record.Userid, '0')) %1, ltrim(V_Record.Userid, '0')",
    "V_Record.Name", "V_Record.CheckTime", "V_Record.CheckType", "V_Record.StatusText",
    "V_Record.Sensorid", "V_Record.Clientid", "V_Record.ClientName", "V_Record.DeptName", "V_Record.Duty",
    "Checkinout.WorkType", "Checkinout.AttFlag"};
// Entry i must be the expression of grid column i, in the order of RecordQueryModel::Column.
static_assert(std::size(SortExpressions) == RecordQueryModel::ColumnCount);

// Column 0 descending gives "length(ltrim(V_Record.Userid, '0')) DESC, ltrim(V_Record.Userid, '0')
// DESC, " followed by the own order. Column 2 ascending gives "V_Record.CheckTime ASC, " followed
// by it. An out-of-range column such as -1 gives the own order alone.
QString orderBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= RecordQueryModel::ColumnCount)
        return RecordQueryOwnOrder;
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    return QString::fromLatin1(SortExpressions[column]).replace(QStringLiteral(" %1"), direction) + direction +
        QStringLiteral(", ") + RecordQueryOwnOrder;
}

// NULL becomes a null QString, so an empty field stays empty whatever the column's type.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// A value the driver delivers as a date-time is printed to the second; any other type passes
// through as its text.
QString dateTimeText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text(v);
}

// The lower bound is the first day as yyyy-MM-dd; the upper bound is the day after the last one,
// in the same format.
QVariantList queryBounds(const QDate &from, const QDate &to)
{
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // The day after the last one bounds the query; past the year 9999 it would
    // no longer compare as a date text, so the last moment of that year stands in.
    const QString upper = to.addDays(1).year() > 9999 ? QStringLiteral("9999-12-31 23:59:59.999")
                                                       : to.addDays(1).toString(dateFormat);
    return {dateParam(from.toString(dateFormat)), dateParam(upper)};
}

} // namespace

QString RecordQueryStatement()
{
    return RecordQuerySql;
}

RecordQueryCursor::RecordQueryCursor() = default;

RecordQueryCursor::~RecordQueryCursor()
{
    close();
}

// The query is dropped before its connection is removed, so no query still uses it. With no
// connection of its own, only the query and the TDM pointer are cleared, so a second call does
// nothing more.
void RecordQueryCursor::close()
{
    m_query.reset();
    m_dm = nullptr;
    if (!m_connectionName.isEmpty()) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
    }
}

// The counter gives each cursor's clone its own name across every cursor of the process. If the
// clone fails to open, run() reports the error of the closed connection it gets back.
QSqlDatabase RecordQueryCursor::connection(const TDM &dm)
{
    if (dm.engine() != SqlEngine::Postgres)
        return dm.database();
    // A PostgreSQL connection delivers one result at a time: a cursor left
    // open while the station downloads or counts would lose its rows, so it
    // reads on a connection of its own.
    if (m_connectionName.isEmpty()) {
        static std::atomic<int> counter{0};
        m_connectionName = QStringLiteral("velora_record_cursor_%1").arg(counter++);
        QSqlDatabase own = QSqlDatabase::cloneDatabase(dm.database(), m_connectionName);
        own.open();
    }
    return QSqlDatabase::database(m_connectionName, false);
}

// The bounds are bound in their order, lower first, onto the placeholders.
bool RecordQueryCursor::run(const TDM &dm, const QString &sql, const QVariantList &bounds)
{
    QSqlDatabase db = connection(dm);
    if (!db.isOpen()) {
        m_error = dm.explain(db.lastError());
        return false;
    }
    m_query = std::make_unique<QSqlQuery>(db);
    // Rows are read once, front to back: no cache of the whole result on the side.
    m_query->setForwardOnly(true);
    bool ok = m_query->prepare(sql);
    for (const QVariant &b : bounds)
        m_query->addBindValue(b);
    ok = ok && m_query->exec();
    if (!ok) {
        m_error = dm.explain(m_query->lastError());
        m_query.reset();
        return false;
    }
    // Columns are found by name. A column the result lacks gets -1 and reads as NULL in next(), as
    // WorkType and AttFlag do with the fallback query.
    const QSqlRecord columns = m_query->record();
    const char *const names[] = {"Userid", "Name", "CheckTime", "CheckType", "StatusText", "Sensorid",
                                 "Clientid", "ClientName", "DeptName", "Duty", "WorkType", "AttFlag"};
    for (int i = 0; i < RecordQueryModel::ColumnCount; ++i)
        m_columns[i] = columns.indexOf(QLatin1String(names[i]));
    return true;
}

// Closing first drops any earlier query and its connection. The first attempt's error is thrown
// away, so only the fallback's error reaches the caller.
bool RecordQueryCursor::open(const TDM &dm, const QDate &from, const QDate &to, int sortColumn, Qt::SortOrder order,
                             QString *error)
{
    close();
    m_error.clear();
    m_dm = &dm;
    const QVariantList bounds = queryBounds(from, to);
    if (!run(dm, RecordQuerySelect + orderBy(sortColumn, order), bounds)) {
        // A database whose records lack the auto-number still shows its records,
        // without the two columns and in the query's own order.
        m_error.clear();
        if (!run(dm, PlainRecordQuerySelect + PlainOwnOrder, bounds)) {
            if (error)
                *error = m_error;
            return false;
        }
    }
    return true;
}

// It returns false both at the end of the rows and on a read error; m_error is set only for the
// error, which is what tells the two apart.
bool RecordQueryCursor::next(RecordQueryRow *r)
{
    if (!m_query)
        return false;
    if (!m_query->next()) {
        // The rows stop early when the database cannot read on (a damaged page).
        if (m_query->lastError().isValid())
            m_error = m_dm->explain(m_query->lastError());
        m_query.reset();
        return false;
    }
    auto value = [this](int field) { return m_columns[field] >= 0 ? m_query->value(m_columns[field]) : QVariant(); };
    using C = RecordQueryModel::Column;
    r->userid = text(value(C::Userid));
    r->name = text(value(C::Name));
    r->checkTime = dateTimeText(value(C::CheckTime));
    r->checkType = text(value(C::CheckType));
    // A new database seeds each status's description with its bare number
    // (the record keeps the status character); it reads as a word until the
    // status list names it.
    r->statusText = text(value(C::StatusText));
    // A statusText of "3" or " 3 " is read as status 3 and described; a word, or a number outside
    // the status range, stays as stored.
    bool bareNumber = false;
    const int status = r->statusText.trimmed().toInt(&bareNumber);
    if (bareNumber && status >= 0 && status < StatusCache::Size)
        r->statusText = StatusCache::describe(status, r->statusText);
    r->sensorid = text(value(C::Sensorid));
    r->clientid = text(value(C::Clientid));
    r->clientName = text(value(C::ClientName));
    r->deptName = text(value(C::DeptName));
    r->duty = text(value(C::Duty));
    r->workType = value(C::WorkType);
    r->attFlag = value(C::AttFlag);
    return true;
}

namespace {

// A field as the Qt driver would show it: text as stored, whole numbers in
// decimal, real numbers in their shortest form, nothing for NULL.
void appendField(std::string &line, sqlite3_stmt *statement, int column)
{
    // A missing column appends nothing, so the line keeps its tab but leaves the field empty.
    if (column < 0)
        return;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, column)).ptr;
        line.append(digits, static_cast<size_t>(end - digits));
        return;
    }
    case SQLITE_FLOAT:
        line += QString::number(sqlite3_column_double(statement, column), 'g', QLocale::FloatingPointShortest)
                    .toStdString();
        return;
    // TEXT and BLOB values are appended as their raw bytes.
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        if (text)
            line.append(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        return;
    }
    }
}

QByteArray fieldText(sqlite3_stmt *statement, int column)
{
    std::string text;
    appendField(text, statement, column);
    return QByteArray::fromStdString(text);
}

} // namespace

// Works only on SQLite with a native handle. It returns Unavailable, having written nothing, when
// there is no handle or the joined query cannot be prepared, so the caller can take another path.
// Rows always come in the own order. The output is a caption line, then one line of 12
// tab-separated fields per row.
RecordLinesResult WriteRecordQueryLines(const TDM &dm, const QDate &from, const QDate &to, const QByteArray &captions,
                                        const std::function<void(const char *data, qsizetype size)> &write,
                                        QString *error)
{
    sqlite3 *db = dm.engine() == SqlEngine::Sqlite ? SqliteHandle(dm.database()) : nullptr;
    if (!db)
        return RecordLinesResult::Unavailable;
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = RecordQuerySql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return RecordLinesResult::Unavailable;
    }
    // The statement is finalized on every return from here on.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, sqlite3_finalize);
    const QVariantList bounds = queryBounds(from, to);
    for (int i = 0; i < bounds.size(); ++i) {
        // SQLITE_TRANSIENT makes SQLite copy the text, because `bound` is gone after each pass.
        const QByteArray bound = bounds.at(i).toString().toUtf8();
        sqlite3_bind_text(statement, i + 1, bound.constData(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    }
    // The columns by name, as the grid finds them.
    const char *const names[] = {"Userid", "Name", "CheckTime", "CheckType", "StatusText", "Sensorid",
                                 "Clientid", "ClientName", "DeptName", "Duty", "WorkType", "AttFlag"};
    std::array<int, RecordQueryModel::ColumnCount> columns;
    columns.fill(-1);
    // The first result column matching each name wins, compared without regard to case.
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        for (int i = 0; i < RecordQueryModel::ColumnCount; ++i)
            if (columns[i] < 0 && qstricmp(sqlite3_column_name(statement, c), names[i]) == 0)
                columns[i] = c;
    using C = RecordQueryModel::Column;
    const AttFlagNames attFlagNames;
    // Status descriptions and AttFlag names repeat: each is turned into UTF-8 once.
    QHash<QByteArray, QByteArray> statusTexts;
    QHash<qint64, QByteArray> attFlags;
    std::string chunk;
    constexpr size_t ChunkBytes = 1 << 16;
    chunk.reserve(ChunkBytes + 4096);
    // The captions open the first chunk only once a row has arrived. That way a query failing at
    // its first step writes nothing, and an empty result still gets its caption line at the end.
    bool captionsWritten = false;
    const auto writeCaptions = [&] {
        chunk.append(captions.constData(), static_cast<size_t>(captions.size()));
        chunk += '\n';
        captionsWritten = true;
    };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!captionsWritten)
            writeCaptions();
        for (const C field : {C::Userid, C::Name, C::CheckTime, C::CheckType}) {
            appendField(chunk, statement, columns[field]);
            chunk += '\t';
        }
        // A status the status list has not named is described in words, as the grid does.
        const QByteArray stored = fieldText(statement, columns[C::StatusText]);
        auto described = statusTexts.constFind(stored);
        if (described == statusTexts.cend()) {
            QString text = QString::fromUtf8(stored);
            bool bareNumber = false;
            const int status = text.trimmed().toInt(&bareNumber);
            if (bareNumber && status >= 0 && status < StatusCache::Size)
                text = StatusCache::describe(status, text);
            described = statusTexts.insert(stored, text.toUtf8());
        }
        chunk.append(described->constData(), static_cast<size_t>(described->size()));
        chunk += '\t';
        for (const C field : {C::Sensorid, C::Clientid, C::ClientName, C::DeptName, C::Duty, C::WorkType}) {
            appendField(chunk, statement, columns[field]);
            chunk += '\t';
        }
        // AttFlag is the last field, so the line has no trailing tab. A NULL or missing AttFlag
        // leaves it empty. Otherwise the value goes through its text to a number, so 3 and "3"
        // both give the name of flag 3.
        if (columns[C::AttFlag] >= 0 && sqlite3_column_type(statement, columns[C::AttFlag]) != SQLITE_NULL) {
            const qint64 flag = QString::fromUtf8(fieldText(statement, columns[C::AttFlag])).toLongLong();
            auto name = attFlags.constFind(flag);
            if (name == attFlags.cend())
                name = attFlags.insert(flag, attFlagNames.name(static_cast<int>(flag)).toUtf8());
            chunk.append(name->constData(), static_cast<size_t>(name->size()));
        }
        chunk += '\n';
        // A chunk goes out once it reaches 64 KiB. The extra 4096 reserved bytes let the line that
        // crosses that mark be appended, usually without reallocating.
        if (chunk.size() >= ChunkBytes) {
            write(chunk.data(), static_cast<qsizetype>(chunk.size()));
            chunk.clear();
        }
    }
    if (rc != SQLITE_DONE) {
        // The rows stop early when the database cannot read on: what was
        // printed goes out, and the failure is told, never passed for the whole.
        if (!chunk.empty())
            write(chunk.data(), static_cast<qsizetype>(chunk.size()));
        if (error)
            *error = dm.explain(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                          QString::number(rc)));
        return RecordLinesResult::Failed;
    }
    if (!captionsWritten)
        writeCaptions();
    // This write always carries at least the caption line.
    write(chunk.data(), static_cast<qsizetype>(chunk.size()));
    return RecordLinesResult::Done;
}

// A count query returns one row whenever it runs, so a missing row means the query failed.
std::optional<qint64> CountRecords(const TDM &dm, const QDate &from, const QDate &to, QString *error)
{
    QSqlQuery q = dm.run(QStringLiteral("Select count(*) from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2"),
                         queryBounds(from, to));
    if (!q.next()) {
        if (error)
            *error = dm.explain(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Every row of the range is read in the own order. A read that stops early leaves the vector empty
// and returns false.
bool QueryRecords(const TDM &dm, const QDate &from, const QDate &to, std::vector<RecordQueryRow> *rows, QString *error)
{
    rows->clear();
    RecordQueryCursor cursor;
    if (!cursor.open(dm, from, to, -1, Qt::AscendingOrder, error))
        return false;
    RecordQueryRow row;
    while (cursor.next(&row))
        rows->push_back(row);
    if (cursor.failed()) {
        rows->clear();
        if (error)
            *error = cursor.error();
        return false;
    }
    return true;
}

RecordQueryModel::RecordQueryModel(QObject *parent) : QAbstractTableModel(parent) {}

// The list is rebuilt on every call. Each language text falls back to the built-in caption when
// the language file has none.
QStringList RecordQueryModel::columnCaptions()
{
    // The language file names each column in the main window's section as
    // its grid column's name + ".Caption".
    static const QPair<const char *, const char16_t *> columns[] = {
        {"RecordGridUserid", u"编号"},       {"RecordGridName", u"姓名"},         {"RecordGridCheckTime", u"日期/时间"},
        {"RecordGridCheckType", u"状态"},    {"RecordGridStatusText", u"状态说明"}, {"RecordGridSensorid", u"机器号"},
        {"RecordGridClientid", u"机器序列号"}, {"RecordGridClientName", u"机器名称"}, {"RecordGridDeptName", u"部门"},
        {"RecordGridDuty", u"职务"},         {"RecordGridWorkType", u"工作码"},   {"RecordGridAttFlagName", u"比对方式"}};
    QStringList captions;
    for (const auto &[name, builtIn] : columns)
        captions << LangText(QStringLiteral("FrmMain"), QLatin1String(name) + QStringLiteral(".Caption"),
                             QString::fromUtf16(builtIn));
    return captions;
}

// AttFlag names 0 to 15 are kept for data(), and any other flag shows as empty. A failed open or
// first batch leaves an empty grid with nothing more to fetch, and the message stays in m_error.
bool RecordQueryModel::reload(const TDM &dm, const QDate &from, const QDate &to, QString *error)
{
    beginResetModel();
    const AttFlagNames names;
    m_attFlagNames.clear();
    for (int flag = 0; flag < 16; ++flag)
        m_attFlagNames.push_back(names.name(flag));
    m_rows.clear();
    m_dm = &dm;
    m_from = from;
    m_to = to;
    m_total = -1;
    m_error.clear();
    bool ok = m_cursor.open(dm, from, to, m_sortColumn, m_sortOrder, &m_error);
    m_more = ok;
    ok = ok && fetchBatch(FetchBatch, &m_rows);
    if (!ok) {
        m_rows.clear();
        m_more = false;
        if (error)
            *error = m_error;
    }
    endResetModel();
    return ok;
}

// Reaching the end clears m_more; the return is false only for a read error.
bool RecordQueryModel::fetchBatch(int count, std::vector<RecordQueryRow> *into)
{
    RecordQueryRow row;
    for (int i = 0; i < count; ++i) {
        if (!m_cursor.next(&row)) {
            m_more = false;
            if (m_cursor.failed()) {
                m_error = m_cursor.error();
                return false;
            }
            return true;
        }
        into->push_back(std::move(row));
    }
    return true;
}

bool RecordQueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

// On a read error the rows already shown are cleared as well, and m_more is already false, so the
// view fetches no further.
void RecordQueryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_more)
        return;
    std::vector<RecordQueryRow> batch;
    const int first = static_cast<int>(m_rows.size());
    if (!fetchBatch(FetchBatch, &batch)) {
        // A part of the answer must never pass for all of it.
        beginResetModel();
        m_rows.clear();
        endResetModel();
        return;
    }
    if (batch.empty())
        return;
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    for (RecordQueryRow &r : batch)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

// fetchMore() reports a failure only through m_error, which reload() clears, so the loop checks it
// after each batch.
bool RecordQueryModel::fetchAll(QString *error)
{
    while (m_more) {
        fetchMore();
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return false;
        }
    }
    return true;
}

// The sort is kept even with no data loaded, so the next reload() uses it.
void RecordQueryModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_dm)
        reload(*m_dm, m_from, m_to);
}

// With every row fetched, the total is the row count; otherwise a count query gives it. A failed
// count leaves -1, so the next call tries again, and the total is kept until reload() or clear().
qint64 RecordQueryModel::totalRows()
{
    if (m_total < 0 && m_dm) {
        if (!m_more)
            m_total = static_cast<qint64>(m_rows.size());
        else if (const std::optional<qint64> n = CountRecords(*m_dm, m_from, m_to))
            m_total = *n;
    }
    return m_total;
}

// Clearing m_dm makes a later sort() keep the column without querying, and shrink_to_fit gives the
// rows' memory back.
void RecordQueryModel::clear()
{
    beginResetModel();
    m_cursor.close();
    m_more = false;
    m_dm = nullptr;
    m_total = -1;
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

int RecordQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// For AttFlag, EditRole gives the stored number and DisplayRole its name.
QVariant RecordQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const RecordQueryRow &r = record(index.row());
    switch (index.column()) {
    case Userid: return r.userid;
    case Name: return r.name;
    case CheckTime: return r.checkTime;
    case CheckType: return r.checkType;
    case StatusText: return r.statusText;
    case Sensorid: return r.sensorid;
    case Clientid: return r.clientid;
    case ClientName: return r.clientName;
    case DeptName: return r.deptName;
    case Duty: return r.duty;
    case WorkType: return r.workType;
    case AttFlag: {
        if (role == Qt::EditRole || r.attFlag.isNull())
            return r.attFlag;
        const int flag = r.attFlag.toInt();
        return flag >= 0 && flag < static_cast<int>(m_attFlagNames.size()) ? m_attFlagNames[static_cast<size_t>(flag)]
                                                                            : QString();
    }
    default: return {};
    }
}

// The captions are looked up anew for each header section.
QVariant RecordQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return columnCaptions().at(section);
}

} // namespace velora
