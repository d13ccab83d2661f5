/*
 * Supplies the terminal list's state icons: the proxy passes every role through unchanged except
 * the decoration of column 0, which it builds from the state number in Qt::UserRole.
 */
#include "app/window/terminal_list_view.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace velora {

QIcon TerminalStateIcons::iconFor(int state)
{
    static const QColor colours[3] = {QColor(40, 160, 60), QColor(150, 150, 150), QColor(240, 140, 20)};
    static QIcon icons[3];
    // States outside 0 to 2 fall back to index 1, so state 7 shows the same icon as state 1.
    const int i = state >= 0 && state < 3 ? state : 1;
    // Each icon is painted once, on first request, and shared by every caller afterwards.
    if (icons[i].isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colours[i]);
        p.setPen(colours[i].darker(140));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        icons[i] = QIcon(pixmap);
    }
    return icons[i];
}

QVariant TerminalStateIcons::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0)
        return iconFor(QIdentityProxyModel::data(index, Qt::UserRole).toInt());
    return QIdentityProxyModel::data(index, role);
}

} // namespace velora
