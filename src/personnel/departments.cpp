/*
 * Builds an in-memory tree of departments from the Dept table and applies the changes made to that
 * table: add, rename, delete with the department's persons moved to its parent, and look up a
 * department by name. DeptTree nodes refer to each other by list index, and the DeptTree queries
 * walk those indexes. The change functions put the database's explanation into *error when one is
 * given, and a failed insert or rename is then checked for a clash with an existing name.
 */
#include "personnel/departments.h"

#include "store/db/tdm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velora {

// Collects the nodes that have no parent, in node order; BuildDeptTree appends every root before
// any child, so these are the lowest indexes.
QList<int> DeptTree::roots() const
{
    QList<int> out;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent < 0)
            out << i;
    return out;
}

// Scans linearly and returns the first node with that id; BuildDeptTree calls it once per non-root
// row.
int DeptTree::indexOf(int deptId) const
{
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].deptId == deptId)
            return i;
    return -1;
}

// The node's own id comes first, then each child's whole subtree in child order; an index out of
// range gives an empty list.
QList<int> DeptTree::subtreeIds(int node) const
{
    QList<int> ids;
    if (node < 0 || node >= nodes.size())
        return ids;
    ids << nodes[node].deptId;
    for (int child : nodes[node].children)
        ids << subtreeIds(child);
    return ids;
}

// Node 0 and every other root are refused, as is any node with children; the bounds are checked
// before nodes is read.
bool DeptTree::canDelete(int node) const
{
    return node > 0 && node < nodes.size() && nodes[node].parent >= 0 && nodes[node].children.isEmpty();
}

namespace {

// Always returns false, so a caller can report the error and return in one statement; error may be
// null.
bool failed(const TDM &dm, const QSqlQuery &query, QString *error)
{
    if (error)
        *error = dm.explain(query.lastError());
    return false;
}

// Looks for another row with this name, skipping the row whose Deptid is exceptId;
// RenameDepartment passes the department being renamed, so its own current name does not count.
bool nameTaken(const TDM &dm, const QString &name, int exceptId)
{
    QSqlQuery q = dm.run(QStringLiteral("Select Deptid from Dept where DeptName=:DeptName and Deptid<>:Deptid"),
                         {name, exceptId});
    return q.next();
}

} // namespace

// The tree is reset first, so a failed read leaves it empty or partly filled. Example: rows (3
// under 12) and (12 under 20) come back ordered by SupDeptid, so 3 is read before 12 is placed and
// is left out.
bool BuildDeptTree(const TDM &dm, const QString &rootName, DeptTree *tree, QString *error)
{
    *tree = DeptTree();
    const QString rootsSql = QStringLiteral("Select Deptid, DeptName From Dept where SupDeptid = 0 order by Deptid");
    QSqlQuery roots = dm.run(rootsSql);
    if (!roots.isActive())
        return failed(dm, roots, error);
    // With no root yet, the default root is inserted and the roots are read again; if none come
    // back even then, the tree stays empty and the call still succeeds.
    if (!roots.next()) {
        roots.finish();
        QSqlQuery insert = dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) Values(:DeptName,:SupDeptid)"),
                                  {rootName, 0});
        if (!insert.isActive())
            return failed(dm, insert, error);
        roots = dm.run(rootsSql);
        if (!roots.isActive())
            return failed(dm, roots, error);
        if (!roots.next())
            return true;
    }
    do {
        tree->nodes.append(DeptNode{roots.value(0).toInt(), roots.value(1).toString(), -1, {}});
        tree->selected = static_cast<int>(tree->nodes.size()) - 1;
    } while (roots.next());

    QSqlQuery rest = dm.run(QStringLiteral("Select Deptid, DeptName, SupDeptid From Dept where SupDeptid <> 0 "
                                           "order by SupDeptid,Deptid "));
    if (!rest.isActive())
        return failed(dm, rest, error);
    while (rest.next()) {
        const int parent = tree->indexOf(rest.value(2).toInt());
        if (parent < 0)
            continue;  // its parent comes later in the order, or is gone
        tree->nodes.append(DeptNode{rest.value(0).toInt(), rest.value(1).toString(), parent, {}});
        tree->nodes[parent].children << static_cast<int>(tree->nodes.size()) - 1;
    }
    return true;
}

DeptChange AddDepartment(const TDM &dm, const QString &name, int parentId, int *newId, QString *error)
{
    if (name.trimmed().isEmpty())
        return DeptChange::EmptyName;
    QSqlQuery insert = dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) Values(:DeptName,:SupDeptid)"),
                              {name, parentId});
    if (!insert.isActive()) {
        failed(dm, insert, error);
        insert.finish();
        // *error keeps the database's explanation; a row that already carries the name turns the
        // result into NameTaken.
        return nameTaken(dm, name, 0) ? DeptChange::NameTaken : DeptChange::Failed;
    }
    insert.finish();
    if (newId)
        *newId = dm.lastInsertKey(QStringLiteral("Dept"), QStringLiteral("Deptid")).toInt();
    return DeptChange::Done;
}

DeptChange RenameDepartment(const TDM &dm, int deptId, const QString &name, QString *error)
{
    if (name.trimmed().isEmpty())
        return DeptChange::EmptyName;
    QSqlQuery update = dm.run(QStringLiteral("Update Dept Set DeptName=:DeptName where Deptid=:Deptid"), {name, deptId});
    if (update.isActive())
        return DeptChange::Done;
    failed(dm, update, error);
    update.finish();
    return nameTaken(dm, name, deptId) ? DeptChange::NameTaken : DeptChange::Failed;
}

bool DeleteDepartment(const TDM &dm, int deptId, int parentId, QString *error)
{
    QSqlDatabase db = dm.database();
    // A department gone with its persons still pointing at it would hide them from every branch.
    if (!db.transaction()) {
        if (error)
            *error = dm.explain(db.lastError());
        return false;
    }
    // The department row goes first, then its persons are pointed at parentId; both happen or
    // neither does.
    for (const auto &[sql, values] :
         {std::pair{QStringLiteral("delete from Dept where Deptid=:Deptid"), QVariantList{deptId}},
          std::pair{QStringLiteral("Update Userinfo Set Deptid=:Deptid1 where Deptid=:Deptid2"), QVariantList{parentId, deptId}}}) {
        QSqlQuery q = dm.run(sql, values);
        if (!q.isActive()) {
            failed(dm, q, error);
            // Drops the failed query so that no statement is still open on the connection when it
            // rolls back.
            q = QSqlQuery();
            db.rollback();
            return false;
        }
    }
    if (db.commit())
        return true;
    if (error)
        *error = dm.explain(db.lastError());
    db.rollback();
    return false;
}

int DepartmentIdByName(const TDM &dm, const QString &name)
{
    QSqlQuery q = dm.run(QStringLiteral("Select Deptid from Dept where DeptName=:DeptName"), {name});
    // No row, or a second row, gives -1, so only a unique name yields an id.
    if (!q.next())
        return -1;
    const int id = q.value(0).toInt();
    return q.next() ? -1 : id;
}

} // namespace velora
