#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

namespace velora {

class TDM;

// One row of the records grid.
struct RecordQueryRow {
    QString userid;
    QString name;
    QString checkTime;  // "yyyy-MM-dd HH:mm:ss"
    QString checkType;
    QString statusText;
    QString sensorid;
    QString clientid;
    QString clientName;
    QString deptName;
    QString duty;
    QVariant workType;  // null where the database has no such column
    QVariant attFlag;
};

// S_Search ("查询记录"): the records from the start of `from` up to and including
// 00:00:00 of the day after `to`, as V_Record shows them, with the work code and
// AttFlag of each record, sorted by Userid. False when the database refused.
bool QueryRecords(const TDM &dm, const QDate &from, const QDate &to, std::vector<RecordQueryRow> *rows,
                  QString *error = nullptr);

// The statement QueryRecords runs; its two bounds are bound in order as
// "yyyy-MM-dd HH:mm:ss" texts (tools that time it elsewhere run the same text).
QString RecordQueryStatement();

// The rows of a record query one at a time, as the database delivers them:
// nothing is held but the row being read, so a year of records costs no more
// memory than a day. Ordered by one column of the grid (RecordQueryModel::Column)
// in the database, or by the query's own order (Userid, then time) with -1.
class RecordQueryCursor {
public:
    RecordQueryCursor();
    ~RecordQueryCursor();
    RecordQueryCursor(const RecordQueryCursor &) = delete;
    RecordQueryCursor &operator=(const RecordQueryCursor &) = delete;

    bool open(const TDM &dm, const QDate &from, const QDate &to, int sortColumn = -1,
              Qt::SortOrder order = Qt::AscendingOrder, QString *error = nullptr);
    // The next row; false at the end, and when the database could not read on
    // (failed() and error() tell: a part of the answer must never pass for all of it).
    bool next(RecordQueryRow *row);
    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    void close();

private:
    bool run(const TDM &dm, const QString &sql, const QVariantList &bounds);
    QSqlDatabase connection(const TDM &dm);

    const TDM *m_dm = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_connectionName;  // a connection of the cursor's own, where the engine needs one
    QString m_error;
    int m_columns[12];
};

// The rows of a record query in its own order as the command line prints them:
// `captions` as the first line, then one line per row, the grid's twelve fields
// separated by tabs (the AttFlag as its name), in UTF-8, handed to `write` in
// pieces as the database delivers the rows. The captions wait for the first
// row (a database that cannot read prints nothing) and stand alone when no row
// comes. On SQLite this reads through the library itself, without a value
// object per field; Unavailable where it cannot (another engine, a database
// whose records lack the auto-number), and RecordQueryCursor serves then.
enum class RecordLinesResult { Done, Failed, Unavailable };
RecordLinesResult WriteRecordQueryLines(const TDM &dm, const QDate &from, const QDate &to, const QByteArray &captions,
                                        const std::function<void(const char *data, qsizetype size)> &write,
                                        QString *error = nullptr);

// The number of rows a record query finds, counted by the database.
std::optional<qint64> CountRecords(const TDM &dm, const QDate &from, const QDate &to, QString *error = nullptr);

// The records grid: "编号", "姓名", "日期/时间", "状态", "状态说明", "机器号",
// "机器序列号", "机器名称", "部门", "职务", "工作码" and "比对方式" (the name of
// the AttFlag; its number under Qt::EditRole).
class RecordQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Userid, Name, CheckTime, CheckType, StatusText, Sensorid, Clientid, ClientName, DeptName, Duty, WorkType,
        AttFlag, ColumnCount
    };

    explicit RecordQueryModel(QObject *parent = nullptr);

    static QStringList columnCaptions();

    // Rows are taken from the database a batch at a time: reload takes the
    // first, and a view asks for more as the operator scrolls (canFetchMore,
    // fetchMore).
    static constexpr int FetchBatch = 256;

    // Runs the query again in the current sort order; the model is empty when it fails.
    bool reload(const TDM &dm, const QDate &from, const QDate &to, QString *error = nullptr);
    // Lets go of the rows of the last query.
    void clear();
    // Takes every remaining row (for a caller that needs the whole result).
    bool fetchAll(QString *error = nullptr);
    const RecordQueryRow &record(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    // The rows the query finds in all, counted by the database; -1 when unknown.
    qint64 totalRows();
    // The last failure of reading on (empty when none).
    const QString &lastError() const { return m_error; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;
    // A header click: the database sorts and the rows are taken again from the
    // top; column -1 returns to the query's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool fetchBatch(int rows, std::vector<RecordQueryRow> *into);

    std::vector<RecordQueryRow> m_rows;
    std::vector<QString> m_attFlagNames;
    RecordQueryCursor m_cursor;
    bool m_more = false;
    const TDM *m_dm = nullptr;
    QDate m_from;
    QDate m_to;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    qint64 m_total = -1;
    QString m_error;
};

} // namespace velora
