/*
 * Shows the terminals of every device group as a checkable tree, while the ticks themselves live
 * in a PermissionTicks model, which is what OK saves. Ticks are loaded from the database; with
 * exactly one person, that person's terminal numbers are ticked. A click goes through
 * itemChanged() to toggle(), which changes the model and then redraws every box with showTicks().
 * m_showing keeps those redraws from being taken as new clicks.
 */
#include "personnel/widgets/permission_dialog.h"

#include "store/db/tdm.h"
#include "text/lang_text.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velora {

namespace {
// Each item keeps its group index and terminal index, so a click maps back to the same entry in
// the model.
constexpr int GroupRole = Qt::UserRole;
constexpr int TerminalRole = Qt::UserRole + 1;  // index in the group; -1 on a group node
} // namespace

PermissionDialog::PermissionDialog(const TDM &dm, const QStringList &userids, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_userids(userids)
{
    setObjectName(QStringLiteral("FrmSetPower"));
    setWindowTitle(QStringLiteral("设置权限"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("cxTreeView1"));
    m_tree->setHeaderHidden(true);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons.row);
    resize(340, 440);

    QString error;
    m_ticks = PermissionTicks::load(dm, &error);
    // With several persons nothing is pre-ticked.
    if (m_userids.size() == 1)
        m_ticks.tickNumbers(PersonTerminalNumbers(dm, m_userids.first()));
    build();
    connect(m_tree, &QTreeWidget::itemChanged, this, &PermissionDialog::itemChanged);
}

PermissionDialog *PermissionDialog::viewOnly(const TDM &dm, const QString &userid, QWidget *parent)
{
    auto *dialog = new PermissionDialog(dm, {userid}, parent);
    // The caller owns the returned dialog; only OK is disabled, so the boxes still toggle but
    // nothing can be saved.
    dialog->m_ok->setEnabled(false);
    return dialog;
}

void PermissionDialog::build()
{
    const QString section = objectName();
    for (int g = 0; g < PermissionTicks::GroupCount; ++g) {
        auto *group = new QTreeWidgetItem(m_tree);
        // Group captions come from the language file under this dialog's section, falling back to
        // "第n组" with n counted from 1.
        group->setText(0, LangText(section, QStringLiteral("cxTreeView1.Items[%1].Text").arg(g),
                                   QStringLiteral("第%1组").arg(g + 1)));
        group->setData(0, GroupRole, g);
        group->setData(0, TerminalRole, -1);
        // Groups get their own tick box, so a whole group can be toggled at once.
        group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
        const auto &terminals = m_ticks.group(g).terminals;
        for (int t = 0; t < terminals.size(); ++t) {
            auto *item = new QTreeWidgetItem(group);
            item->setText(0, terminals[t].number + QLatin1Char('[') + terminals[t].name + QLatin1Char(']'));
            item->setData(0, GroupRole, g);
            item->setData(0, TerminalRole, t);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    m_tree->expandAll();
    showTicks();
}

void PermissionDialog::showTicks()
{
    // setCheckState emits itemChanged; the flag makes itemChanged() ignore those signals.
    m_showing = true;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        // Tree order matches model order, so g and t address the same group and terminal in both.
        group->setCheckState(0, m_ticks.group(g).ticked ? Qt::Checked : Qt::Unchecked);
        for (int t = 0; t < group->childCount(); ++t)
            group->child(t)->setCheckState(0, m_ticks.group(g).terminals[t].ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

void PermissionDialog::itemChanged(QTreeWidgetItem *item)
{
    if (m_showing)
        return;
    // TerminalRole is -1 on a group node, which toggles the whole group.
    toggle(item->data(0, GroupRole).toInt(), item->data(0, TerminalRole).toInt());
}

void PermissionDialog::toggle(int g, int t)
{
    if (t < 0)
        m_ticks.toggleGroup(g);
    else
        m_ticks.toggleTerminal(g, t);
    // Every box is redrawn from the model, so the tree shows whatever the toggle changed, not only
    // the clicked box.
    showTicks();
}

bool PermissionDialog::save()
{
    QString error;
    // Every person gets exactly the ticked numbers; on refusal the error is shown and the dialog
    // stays open.
    if (SetPermissions(m_dm, m_userids, m_ticks.tickedNumbers(), &error))
        return true;
    ShowNotice(this, error);
    return false;
}

void PermissionDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

} // namespace velora
