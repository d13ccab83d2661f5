#pragma once

#include "personnel/departments.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace velora {

// Shows a department tree in a tree widget, fully expanded, with the tree's
// selected node current. Each item keeps its Deptid (Qt::UserRole) and its
// node index (DeptNodeRole).
inline constexpr int DeptNodeRole = 0x0101;
void FillDeptTree(QTreeWidget *view, const DeptTree &tree);

// The Deptid of an item, or -1 without one.
int DeptIdOf(const QTreeWidgetItem *item);

} // namespace velora
