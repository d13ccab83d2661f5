/*
 * An in-memory table exposed through Qt's table model. Each row is a list of values in field
 * order. Rows are written by append, setData and setValue, and read by value and data. Every
 * stored value passes through normalised, which checks integers and cuts text to the field size.
 * find builds a per-column hash from key text to row numbers on first use. Any insert, edit, sort,
 * removal or clear drops all of these hashes. Sorting and removing renumber the rows, so row
 * numbers returned by find are only valid until then.
 */
#include "store/db/mem_table.h"

#include <algorithm>

namespace velora {

MemTable::MemTable(const QString &tableName, const QList<Field> &fields, const QList<Index> &indexes,
                   QObject *parent)
    : QAbstractTableModel(parent), m_tableName(tableName), m_fields(fields), m_indexes(indexes)
{
}

int MemTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // Field names match without regard to case, so "ucode" finds Ucode; the first match wins.
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant MemTable::normalised(int column, const QVariant &value) const
{
    const Field &field = m_fields.at(column);
    // Null or invalid input stays null, whatever the field type.
    if (value.isNull() || !value.isValid())
        return {};
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        // A value that does not convert to int becomes null rather than 0; for example, "12a" is
        // stored as null.
        const int n = value.toInt(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case FieldType::Text: {
        const QString text = value.toString();
        // A size of 0 means the text is not cut.
        return field.size > 0 ? text.left(field.size) : text;
    }
    }
    return {};
}

int MemTable::append(const QVariantMap &values)
{
    QList<QVariant> row(m_fields.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An unknown field name rejects the whole row before anything is inserted, and append
        // returns -1.
        const int column = fieldIndex(it.key());
        if (column < 0)
            return -1;
        row[column] = normalised(column, it.value());
    }
    for (int column = 0; column < m_fields.size(); ++column) {
        // Any value given for the auto-number field is overwritten. On a fresh table, the fourth
        // append gets Lsh 4.
        if (m_fields.at(column).type == FieldType::AutoInc)
            row[column] = m_nextNumber;
    }
    // The counter advances even when the table has no AutoInc field. Removing rows never moves it
    // back; only clear resets it to 1.
    ++m_nextNumber;

    const int at = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    invalidateLookups();
    endInsertRows();
    return at;
}

QVariant MemTable::value(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    return m_rows.at(row).at(column);
}

bool MemTable::setValue(int row, const QString &field, const QVariant &value)
{
    const int column = fieldIndex(field);
    return column >= 0 && setData(this->index(row, column), value, Qt::EditRole);
}

void MemTable::clear()
{
    beginResetModel();
    m_rows.clear();
    m_nextNumber = 1;
    invalidateLookups();
    endResetModel();
}

int MemTable::indexField(const QString &indexName) const
{
    for (const Index &index : m_indexes) {
        if (index.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return fieldIndex(index.field);
    }
    return -1;
}

QList<int> MemTable::find(const QString &indexName, const QVariant &key) const
{
    const int column = indexField(indexName);
    if (column < 0)
        return {};
    // The hash keys are the stored values as text, with null values left out. The hash for a
    // column is built on the first find for it and reused until the next change.
    auto lookup = m_lookups.find(column);
    if (lookup == m_lookups.end()) {
        QHash<QString, QList<int>> rowsByKey;
        for (int row = 0; row < m_rows.size(); ++row) {
            const QVariant &v = m_rows.at(row).at(column);
            if (!v.isNull())
                rowsByKey[v.toString()].append(row);
        }
        lookup = m_lookups.insert(column, rowsByKey);
    }
    // The key is normalised the same way stored values are. An integer key 5 and a text key "5"
    // therefore find the same rows, and text keys are cut to the field size before matching.
    const QVariant wanted = normalised(column, key);
    return wanted.isNull() ? QList<int>() : lookup->value(wanted.toString());
}

bool MemTable::sortByIndex(const QString &indexName)
{
    const int column = indexField(indexName);
    if (column < 0)
        return false;
    // Integer and AutoInc columns compare as numbers and text columns as strings. So 10 sorts
    // after 9 numerically but before 9 as text.
    const bool numeric = m_fields.at(column).type != FieldType::Text;
    emit layoutAboutToBeChanged();
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, numeric](const QList<QVariant> &a, const QList<QVariant> &b) {
        const QVariant &x = a.at(column);
        const QVariant &y = b.at(column);
        // Null values sort first. stable_sort keeps rows with equal keys in their previous order.
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        return numeric ? x.toInt() < y.toInt() : x.toString() < y.toString();
    });
    // Row positions have changed, so every cached lookup is dropped.
    invalidateLookups();
    emit layoutChanged();
    return true;
}

int MemTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MemTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant MemTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_rows.at(index.row()).at(index.column());
}

bool MemTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return false;
    // The row number is the table's own.
    if (m_fields.at(index.column()).type == FieldType::AutoInc)
        return false;
    // Edits also pass through normalised, so text is cut to size and unconvertible integers become
    // null.
    m_rows[index.row()][index.column()] = normalised(index.column(), value);
    invalidateLookups();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags MemTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Every column except the auto-number one is marked editable, which matches what setData
    // accepts.
    if (index.isValid() && index.column() < m_fields.size() && m_fields.at(index.column()).type != FieldType::AutoInc)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant MemTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool MemTable::removeRows(int row, int count, const QModelIndex &parent)
{
    // A range that runs past the last row is refused as a whole rather than clipped.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    invalidateLookups();
    endRemoveRows();
    return true;
}

} // namespace velora
