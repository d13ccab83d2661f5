#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace velora {

// A small in-memory table with typed fields, an auto-numbered field and named
// non-unique indexes, shown to views as a table model (one column per field,
// the field names as headers). Rows stay in the order they were added until
// sortByIndex reorders them.
class MemTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class FieldType { AutoInc, Text, Integer };
    struct Field {
        QString name;
        FieldType type = FieldType::Text;
        int size = 0;  // texts only: the longest text kept
    };
    struct Index {
        QString name;
        QString field;
    };

    MemTable(const QString &tableName, const QList<Field> &fields, const QList<Index> &indexes,
             QObject *parent = nullptr);

    const QString &tableName() const { return m_tableName; }
    const QList<Field> &fields() const { return m_fields; }
    // Field names are case-insensitive; -1 when there is no such field.
    int fieldIndex(const QString &name) const;

    // Appends a row from field values (all optional); the auto-numbered field
    // takes the next number, texts are cut to their size. Returns the new row,
    // or -1 when a name is not a field of the table (nothing is added then).
    int append(const QVariantMap &values);
    QVariant value(int row, const QString &field) const;
    bool setValue(int row, const QString &field, const QVariant &value);
    // Empties the table; numbering starts again at 1.
    void clear();

    // Rows whose index field equals key, in row order; empty for an unknown index.
    QList<int> find(const QString &indexName, const QVariant &key) const;
    // Orders the rows by the index field (stable: equal keys keep their order).
    bool sortByIndex(const QString &indexName);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    QVariant normalised(int column, const QVariant &value) const;
    int indexField(const QString &indexName) const;
    void invalidateLookups() { m_lookups.clear(); }

    QString m_tableName;
    QList<Field> m_fields;
    QList<Index> m_indexes;
    QList<QList<QVariant>> m_rows;
    int m_nextNumber = 1;
    // Per index field: key text -> rows, rebuilt after a change on first use.
    mutable QHash<int, QHash<QString, QList<int>>> m_lookups;
};

} // namespace velora
