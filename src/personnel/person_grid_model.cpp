/*
 * Table model that shows the persons loaded by LoadPersons, each row's terminals from
 * LoadPersonTerminals, and per-slot fingerprint and password marks read from the shared
 * TemplateIndex. kColumns is indexed by the Column enum, so its entries must stay in enum order;
 * the header captions start from it and can be replaced through setHeaderData. reload resets rows
 * and terminals together, while reloadTerminals and templatesChanged only signal the columns they
 * affect. sort reorders the row vector in place and moves persistent indexes by person number.
 */
#include "personnel/person_grid_model.h"

#include "personnel/template_index.h"
#include "store/db/tdm.h"

#include <algorithm>

namespace velora {

namespace {

// One entry per Column value: name keys the caption in the language file, and hidden says whether
// the column starts hidden.
struct ColumnInfo {
    const char *name;
    const char16_t *caption;
    bool hidden;
};

// Entry order matches the Column enum, 26 entries; Deptid has an empty caption and starts hidden.
const ColumnInfo kColumns[PersonGridModel::ColumnCount] = {
    {"PersonGridUserid", u"编号", false},      {"PersonGridCardnum", u"卡号", false},
    {"PersonGridName", u"姓名", false},        {"PersonGridSex", u"性别", false},
    {"PersonGridPwd", u"密码", true},          {"PersonGridMgFlag", u"验证方式", true},
    {"PersonGridDuty", u"职务", false},        {"PersonGridBrithday", u"出生日期", false},
    {"PersonGridEmployDate", u"聘用日期", false}, {"PersonGridTelephone", u"联系电话", false},
    {"PersonGridAddress", u"联系地址", false}, {"PersonGridMachine", u"机器", false},
    {"PersonGridDeptid", u"", true},           {"PersonGridGroupid", u"组号", true},
    {"PersonGridUserFlag", u"比对方式", true},
    {"PersonGridFinger1", u"指纹1", false},    {"PersonGridFinger2", u"指纹2", false},
    {"PersonGridFinger3", u"指纹3", false},    {"PersonGridFinger4", u"指纹4", false},
    {"PersonGridFinger5", u"指纹5", false},    {"PersonGridFinger6", u"指纹6", false},
    {"PersonGridFinger7", u"指纹7", false},    {"PersonGridFinger8", u"指纹8", false},
    {"PersonGridFinger9", u"指纹9", false},    {"PersonGridFinger10", u"指纹10", false},
    {"PersonGridPassword", u"密码", false},
};

} // namespace

PersonGridModel::PersonGridModel(const TemplateIndex &templates, QObject *parent)
    : QAbstractTableModel(parent), m_templates(templates)
{
    // The captions are copied so setHeaderData can change them per model while columnCaption keeps
    // returning the built-in text.
    for (const ColumnInfo &c : kColumns)
        m_captions << QString::fromUtf16(c.caption);
}

QString PersonGridModel::columnCaption(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf16(kColumns[column].caption) : QString();
}

QString PersonGridModel::columnName(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kColumns[column].name) : QString();
}

bool PersonGridModel::hiddenColumn(int column)
{
    return column >= 0 && column < ColumnCount && kColumns[column].hidden;
}

bool PersonGridModel::reload(const TDM &dm, const PersonFilter &filter, QString *error)
{
    // The reset brackets the loading so attached views never read rows that are half replaced.
    beginResetModel();
    // Terminals load first; when they fail the persons are not loaded, and either failure leaves
    // the model empty.
    const bool ok = LoadPersonTerminals(dm, &m_terminals, error) && LoadPersons(dm, filter, &m_rows, error);
    if (!ok) {
        m_rows.clear();
        m_terminals.clear();
    }
    endResetModel();
    return ok;
}

bool PersonGridModel::reloadTerminals(const TDM &dm, QString *error)
{
    const bool ok = LoadPersonTerminals(dm, &m_terminals, error);
    // Only the Machines column is signalled, and it is signalled even when the reload failed.
    if (!m_rows.empty())
        emit dataChanged(index(0, Machines), index(rowCount() - 1, Machines));
    return ok;
}

void PersonGridModel::templatesChanged()
{
    // Only the ten fingerprint columns under MarkRole are signalled; the password mark depends on
    // the row's pwd, which a template change does not touch.
    if (!m_rows.empty())
        emit dataChanged(index(0, Finger1), index(rowCount() - 1, Finger10), {MarkRole});
}

void PersonGridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_terminals.clear();
    endResetModel();
}

int PersonGridModel::rowOfPerson(const QString &userid) const
{
    // Linear search over the loaded rows; -1 when the person is not among them.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].userid == userid)
            return static_cast<int>(i);
    return -1;
}

int PersonGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PersonGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PersonGridModel::text(const PersonRow &r, int column) const
{
    switch (column) {
    case Userid: return r.userid;
    case Cardnum: return r.cardnum;
    case Name: return r.name;
    case Sex: return r.sex;
    case Pwd: return r.pwd;
    case MgFlag: return r.mgFlag;
    case Duty: return r.duty;
    case Birthday: return r.birthday;
    case EmployDate: return r.employDate;
    case Telephone: return r.telephone;
    case Address: return r.address;
    // Not a PersonRow field: looked up by person number in the terminal map, empty when the person
    // has no entry.
    case Machines: return m_terminals.value(r.userid);
    case Deptid: return r.deptid;
    case Groupid: return r.groupid;
    case UserFlag: return r.userFlag;
    // Mark columns have no text.
    default: return {};
    }
}

QVariant PersonGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const PersonRow &r = person(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Mark columns give no display text, so views draw only their MarkRole value.
        return isMarkColumn(index.column()) ? QVariant() : QVariant(text(r, index.column()));
    case MarkRole:
        if (index.column() == PasswordMark)
            return !r.pwd.isEmpty();
        if (isMarkColumn(index.column()))
            return m_templates.has(r.userid, index.column() - Finger1);
        return {};
    case AdministratorRole:
        // Answered for every column of the row, not only the mark columns.
        return r.isAdministrator();
    default:
        return {};
    }
}

QVariant PersonGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return m_captions.at(section);
}

bool PersonGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= ColumnCount)
        return false;
    // Replaces the caption of this model only; the static columnCaption still returns the built-in
    // text.
    m_captions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void PersonGridModel::sort(int column, Qt::SortOrder order)
{
    // "机器" and the drawn marks are not sorted on.
    if (column < 0 || column == Machines || isMarkColumn(column) || column >= ColumnCount)
        return;
    // Each persistent index is recorded with the person number of its row before sorting, because
    // row positions change underneath them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QStringList keys;
    for (const QModelIndex &i : before)
        keys << person(i.row()).userid;
    // Person numbers are compared with PersonNumberLess; every other column compares its text
    // case-insensitively, so "bob" sorts before "Carl".
    auto less = [this, column](const PersonRow &a, const PersonRow &b) {
        if (column == Userid)
            return PersonNumberLess(a.userid, b.userid);
        return QString::compare(text(a, column), text(b, column), Qt::CaseInsensitive) < 0;
    };
    // stable_sort keeps rows that compare equal in their previous order; descending swaps the
    // arguments rather than reversing the result, so equal rows keep that order too.
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_rows.begin(), m_rows.end(), less);
    else
        std::stable_sort(m_rows.begin(), m_rows.end(), [&less](const PersonRow &a, const PersonRow &b) { return less(b, a); });
    if (!before.isEmpty()) {
        // Each person number maps to its new row; a persistent index keeps its column and moves to
        // its person's row.
        QHash<QString, int> rowOf;
        for (size_t i = 0; i < m_rows.size(); ++i)
            rowOf.insert(m_rows[i].userid, static_cast<int>(i));
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after << index(rowOf.value(keys[i]), before[i].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace velora
