#pragma once

#include "personnel/permissions.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velora {

class TDM;

// "设置权限": the terminals, by device group, that the selected persons are
// enrolled on. With one person its terminals start ticked; with several, none.
// OK gives every person exactly the ticked terminals. A dialog that only
// shows a person's terminals (copying permissions) has OK disabled.
class PermissionDialog : public QDialog {
    Q_OBJECT
public:
    PermissionDialog(const TDM &dm, const QStringList &userids, QWidget *parent = nullptr);
    static PermissionDialog *viewOnly(const TDM &dm, const QString &userid, QWidget *parent = nullptr);

    const PermissionTicks &ticks() const { return m_ticks; }
    QTreeWidget &tree() const { return *m_tree; }
    QPushButton &okButton() const { return *m_ok; }
    // A tick box clicked (or Space pressed) on a node: group g, terminal t (-1 for the group).
    void toggle(int g, int t);
    // OK: the permissions are written; false (and told) when the database refused.
    bool save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showTicks();
    void itemChanged(QTreeWidgetItem *item);

    const TDM &m_dm;
    QStringList m_userids;
    PermissionTicks m_ticks;
    QTreeWidget *m_tree;
    QPushButton *m_ok;
    bool m_showing = false;
};

} // namespace velora
