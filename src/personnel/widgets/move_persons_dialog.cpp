/*
 * Lets the operator pick a target department from the whole department tree. The tree is built in
 * the constructor from the database, with the company-name text passed to BuildDeptTree.
 * chosenDeptId() reads the Deptid of the selected item, and OK closes the dialog only once an item
 * is selected.
 */
#include "personnel/widgets/move_persons_dialog.h"

#include "personnel/departments.h"
#include "personnel/widgets/dept_tree_view.h"
#include "text/lang_text.h"
#include "text/resources.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velora {

MovePersonsDialog::MovePersonsDialog(const TDM &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSdept"));
    setWindowTitle(QStringLiteral("员工调动"));
    auto *label = new QLabel(QStringLiteral("请选择要调动到的部门："), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        // OK without a department does nothing.
        if (chosenDeptId() >= 0)
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons.row);
    resize(320, 380);

    DeptTree depts;
    // When the tree cannot be built the dialog stays empty, and the error is shown from the event
    // loop once the dialog runs, not from inside the constructor.
    if (BuildDeptTree(dm, ResourceText(Res::CompanyName), &depts))
        FillDeptTree(m_tree, depts);
    else
        QTimer::singleShot(0, this, [this] {
            ShowNotice(this, ResourceText(Res::DepartmentListError));
        });
}

int MovePersonsDialog::chosenDeptId() const
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    // Only the first selected item counts.
    return selected.isEmpty() ? -1 : DeptIdOf(selected.first());
}

void MovePersonsDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

} // namespace velora
