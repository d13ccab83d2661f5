/*
 * A proxy that keeps the source model's data and identifies each column by its horizontal header
 * text, a field name matched against the GridColumn list ignoring case. A listed field shows the
 * GridColumn's caption as its header. If the field also has a drawn callback, its cells come from
 * that callback by row and role. NewRecordSetGrid builds a read-only, row-selecting table over the
 * proxy, hides unlisted columns and puts the listed ones in list order. After the data behind
 * drawn cells changes, redraw must be called so views ask again.
 */
#include "terminal_config/widgets/record_set_grid.h"

#include "ui/localize_kind.h"

#include <QHeaderView>
#include <QTableView>

namespace velora {

RecordSetColumns::RecordSetColumns(QAbstractItemModel *source, QList<GridColumn> columns, QObject *parent)
    : QIdentityProxyModel(parent), m_columns(std::move(columns))
{
    setSourceModel(source);
}

// Linear scan returning the first source column whose header matches, or -1 when no column does.
int RecordSetColumns::columnOf(const QString &field) const
{
    for (int c = 0; c < sourceModel()->columnCount(); ++c)
        if (sourceModel()->headerData(c, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant RecordSetColumns::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers are replaced; other roles and vertical headers come from the
    // source.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QString field = sourceModel()->headerData(section, Qt::Horizontal).toString();
        for (const GridColumn &c : m_columns)
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return c.caption;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QVariant RecordSetColumns::data(const QModelIndex &index, int role) const
{
    const QString field = sourceModel()->headerData(index.column(), Qt::Horizontal).toString();
    // The first listed entry that matches and has a callback answers every role for its cells, so
    // any role it returns empty for stays empty.
    for (const GridColumn &c : m_columns)
        if (c.drawn && c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c.drawn(index.row(), role);
    return QIdentityProxyModel::data(index, role);
}

void RecordSetColumns::redraw()
{
    for (const GridColumn &c : m_columns) {
        const int column = columnOf(c.field);
        // An empty model emits nothing, since the range would end at row -1.
        if (c.drawn && column >= 0 && rowCount() > 0)
            emit dataChanged(index(0, column), index(rowCount() - 1, column));
    }
}

bool RecordSetColumns::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only the captions of listed fields can be renamed; unlisted columns and other roles return
    // false.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const QString field = sourceModel()->headerData(section, Qt::Horizontal).toString();
    for (GridColumn &c : m_columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) {
            c.caption = value.toString();
            emit headerDataChanged(orientation, section, section);
            return true;
        }
    return false;
}

QTableView *NewRecordSetGrid(const QString &objectName, QAbstractItemModel *source, const QList<GridColumn> &columns,
                             QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(objectName);
    auto *proxy = new RecordSetColumns(source, columns, view);
    view->setModel(proxy);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are never edited in place.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    QStringList names;
    for (int c = 0; c < source->columnCount(); ++c) {
        const QString field = source->headerData(c, Qt::Horizontal).toString();
        bool shown = false;
        for (const GridColumn &g : columns)
            shown = shown || g.field.compare(field, Qt::CaseInsensitive) == 0;
        view->setColumnHidden(c, !shown);
        // Hidden columns put an empty name in the list, so positions match source columns: fields
        // Lsh, X, Ucode with X unlisted give [Lsh, "", Ucode].
        names << (shown ? field : QString());
    }
    // Shown in the order chosen.
    for (int i = 0; i < columns.size(); ++i) {
        const int c = proxy->columnOf(columns[i].field);
        if (c >= 0)
            view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(c), i);
    }
    view->setProperty(LocalizeColumnsProperty, names);
    return view;
}

} // namespace velora
