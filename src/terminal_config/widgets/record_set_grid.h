#pragma once

#include <QIdentityProxyModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace velora {

// A read-only, multi-select grid over an in-memory record set, showing the
// chosen fields in the chosen order under their captions. The view's columns
// carry the field names, so the language file relabels them as grid columns.
struct GridColumn {
    QString field;    // a field of the record set
    QString caption;  // the built-in caption
    // A drawn column: what the grid shows in it instead of the field's value.
    std::function<QVariant(int row, int role)> drawn = {};
};

class RecordSetColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    RecordSetColumns(QAbstractItemModel *source, QList<GridColumn> columns, QObject *parent);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    QVariant data(const QModelIndex &index, int role) const override;
    int columnOf(const QString &field) const;
    // The drawn columns' cells are asked again (their files changed).
    void redraw();

private:
    QList<GridColumn> m_columns;
};

// The view (named objectName) with every source column hidden but the chosen ones.
QTableView *NewRecordSetGrid(const QString &objectName, QAbstractItemModel *source, const QList<GridColumn> &columns,
                             QWidget *parent);

} // namespace velora
