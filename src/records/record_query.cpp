#include "records/record_query.h"

#include "text/lang_text.h"

#include "records/att_flag.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace velora {

namespace {

// V_Record leaves out the work code and AttFlag; they come from the record itself.
const QString RecordQuerySql = QStringLiteral(
    "Select V_Record.*, Checkinout.WorkType, Checkinout.AttFlag from V_Record "
    "left join Checkinout on V_Record.Logid = Checkinout.Logid "
    "Where V_Record.Checktime>=:Rq1 and V_Record.Checktime<=:Rq2 order by V_Record.Userid, V_Record.CheckTime");
const QString PlainRecordQuerySql = QStringLiteral(
    "Select * from V_Record Where Checktime>=:Rq1 and Checktime<=:Rq2 order by Userid, CheckTime");

QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QString dateTimeText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text(v);
}

bool runQuery(const TDM &dm, const QString &sql, const QVariantList &bounds, std::vector<RecordQueryRow> *rows,
              QString *error)
{
    QSqlQuery q(dm.database());
    // Rows are read once, front to back: no cache of the whole result on the side.
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant &b : bounds)
        q.addBindValue(b);
    ok = ok && q.exec();
    if (!ok) {
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    const QSqlRecord columns = q.record();
    auto at = [&columns](const char *name) { return columns.indexOf(QLatin1String(name)); };
    const int userid = at("Userid"), name = at("Name"), checkTime = at("CheckTime"), checkType = at("CheckType"),
              statusText = at("StatusText"), sensorid = at("Sensorid"), clientid = at("Clientid"),
              clientName = at("ClientName"), deptName = at("DeptName"), duty = at("Duty"), workType = at("WorkType"),
              attFlag = at("AttFlag");
    auto value = [&q](int column) { return column >= 0 ? q.value(column) : QVariant(); };
    rows->clear();
    while (q.next()) {
        RecordQueryRow r;
        r.userid = text(value(userid));
        r.name = text(value(name));
        r.checkTime = dateTimeText(value(checkTime));
        r.checkType = text(value(checkType));
        r.statusText = text(value(statusText));
        r.sensorid = text(value(sensorid));
        r.clientid = text(value(clientid));
        r.clientName = text(value(clientName));
        r.deptName = text(value(deptName));
        r.duty = text(value(duty));
        r.workType = value(workType);
        r.attFlag = value(attFlag);
        rows->push_back(std::move(r));
    }
    // The rows stop early when the database cannot read on (a damaged page):
    // a part of the answer must never pass for all of it.
    if (q.lastError().isValid()) {
        rows->clear();
        if (error)
            *error = dm.explain(q.lastError());
        return false;
    }
    return true;
}

} // namespace

QString RecordQueryStatement()
{
    return RecordQuerySql;
}

bool QueryRecords(const TDM &dm, const QDate &from, const QDate &to, std::vector<RecordQueryRow> *rows, QString *error)
{
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // The day after the last one bounds the query; past the year 9999 it would
    // no longer compare as a date text, so the last moment of that year stands in.
    const QString upper = to.addDays(1).year() > 9999 ? QStringLiteral("9999-12-31 23:59:59.999")
                                                       : to.addDays(1).toString(dateFormat);
    const QVariantList bounds{dateParam(from.toString(dateFormat)), dateParam(upper)};
    if (runQuery(dm, RecordQuerySql, bounds, rows, error))
        return true;
    // A database whose records lack the auto-number still shows its records, without the two columns.
    return runQuery(dm, PlainRecordQuerySql, bounds, rows, error);
}

RecordQueryModel::RecordQueryModel(QObject *parent) : QAbstractTableModel(parent) {}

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

bool RecordQueryModel::reload(const TDM &dm, const QDate &from, const QDate &to, QString *error)
{
    beginResetModel();
    const AttFlagNames names;
    m_attFlagNames.clear();
    for (int flag = 0; flag < 16; ++flag)
        m_attFlagNames.push_back(names.name(flag));
    const bool ok = QueryRecords(dm, from, to, &m_rows, error);
    if (!ok)
        m_rows.clear();
    endResetModel();
    return ok;
}

void RecordQueryModel::clear()
{
    beginResetModel();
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

QVariant RecordQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return columnCaptions().at(section);
}

} // namespace velora
