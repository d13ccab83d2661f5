#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QVariant>

#include <vector>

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

    // Runs the query again; the model is empty when it fails.
    bool reload(const TDM &dm, const QDate &from, const QDate &to, QString *error = nullptr);
    // Lets go of the rows of the last query.
    void clear();
    const RecordQueryRow &record(int row) const { return m_rows.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<RecordQueryRow> m_rows;
    std::vector<QString> m_attFlagNames;
};

} // namespace velora
