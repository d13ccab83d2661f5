/*
 * A modal prompt for one department name of at most 50 characters, started with an optional
 * initial text. ask() runs it and returns the text on OK or nothing on cancel. OK on an empty edit
 * keeps the dialog open, so an accepted name is never empty.
 */
#include "personnel/widgets/dept_name_dialog.h"

#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

DeptNameDialog::DeptNameDialog(const QString &initial, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInputDept"));
    setWindowTitle(QStringLiteral("输入部门名称"));
    auto *label = new QLabel(QStringLiteral("请输入部门名称："), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_edit = new QLineEdit(initial, this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setMaxLength(50);
    label->setBuddy(m_edit);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    // OK accepts only a text; an empty edit keeps the dialog open.
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        if (!m_edit->text().isEmpty())
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addLayout(buttons.row);
    setMinimumWidth(320);
}

QString DeptNameDialog::name() const
{
    return m_edit->text();
}

void DeptNameDialog::showEvent(QShowEvent *event)
{
    // Texts are put into the current language each time the dialog appears.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

std::optional<QString> DeptNameDialog::ask(QWidget *parent, const QString &initial)
{
    DeptNameDialog dialog(initial, parent);
    // Any result but Accepted, including closing the window, gives nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}

} // namespace velora
