#pragma once

#include <QList>
#include <QString>

namespace velora {

class TDM;

// One node of the department tree: a Dept row placed under its parent.
struct DeptNode {
    int deptId = 0;
    QString name;
    int parent = -1;        // index of the parent node; -1 for a root
    QList<int> children;    // indexes of the child nodes, in creation order
};

// The department tree as BuildDeptTree makes it: nodes in creation order
// (roots first, in the order the database returns them, then every other
// department under the first node of its parent).
struct DeptTree {
    QList<DeptNode> nodes;
    int selected = -1;      // the last root added

    QList<int> roots() const;
    // The node of a department, or -1.
    int indexOf(int deptId) const;
    // The node's department followed by those of every node below it, depth first.
    QList<int> subtreeIds(int node) const;
    // Only a department with a parent and without children can be deleted.
    bool canDelete(int node) const;
};

// Reads Dept into a tree. A database without a root department first gets one
// named rootName ("总公司"). A department whose parent is not placed yet is
// left out. False with the database's reason when reading fails.
bool BuildDeptTree(const TDM &dm, const QString &rootName, DeptTree *tree, QString *error = nullptr);

enum class DeptChange { Done, EmptyName, NameTaken, Failed };

// "增加部门": a name empty after trimming adds nothing; otherwise the name is
// stored as typed under parentId. The database refuses a name already used.
DeptChange AddDepartment(const TDM &dm, const QString &name, int parentId, int *newId, QString *error = nullptr);
// "修改部门": the same rules for the new name.
DeptChange RenameDepartment(const TDM &dm, int deptId, const QString &name, QString *error = nullptr);
// "删除部门": the department goes and its persons move to parentId.
bool DeleteDepartment(const TDM &dm, int deptId, int parentId, QString *error = nullptr);

// The departments by name, for the command line: the id, or -1 when no
// department or several carry the name.
int DepartmentIdByName(const TDM &dm, const QString &name);

} // namespace velora
