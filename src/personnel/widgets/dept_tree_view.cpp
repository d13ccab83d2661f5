/*
 * Fills a tree widget from a flat DeptTree and reads a Deptid back from an item; nodes are visited
 * in order and each hangs under the item made for its parent.
 */
#include "personnel/widgets/dept_tree_view.h"

#include <QTreeWidget>

namespace velora {

void FillDeptTree(QTreeWidget *view, const DeptTree &tree)
{
    view->clear();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < tree.nodes.size(); ++i) {
        const DeptNode &node = tree.nodes[i];
        // node.parent indexes items already made, so every parent must come before its children; a
        // negative parent makes a top-level item.
        auto *item = node.parent < 0 ? new QTreeWidgetItem(view) : new QTreeWidgetItem(items[node.parent]);
        item->setText(0, node.name);
        item->setData(0, Qt::UserRole, node.deptId);
        item->setData(0, DeptNodeRole, i);
        items << item;
    }
    view->expandAll();
    // A negative selection leaves no current item.
    if (tree.selected >= 0)
        view->setCurrentItem(items[tree.selected]);
}

int DeptIdOf(const QTreeWidgetItem *item)
{
    // A null item gives -1; an item without UserRole data gives 0 from toInt().
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

} // namespace velora
