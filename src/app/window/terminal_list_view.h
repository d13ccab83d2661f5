#pragma once

#include <QIdentityProxyModel>

namespace velora {

// Draws the terminal list's state numbers as icons: 0 reachable (green),
// 1 not reachable (grey), 2 reachable with the status bit set (orange).
class TerminalStateIcons : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override;

    static QIcon iconFor(int state);
};

} // namespace velora
