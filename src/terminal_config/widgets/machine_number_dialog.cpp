/*
 * Builds a small dialog that edits a terminal's machine number, filled in with the last number
 * read. When the OK button is clicked, it passes the typed text, the session, the row and the
 * model to WriteMachineNumberCommand. The dialog closes only if that call reports the link opened;
 * otherwise it stays up so the user can try again or cancel.
 */
#include "terminal_config/widgets/machine_number_dialog.h"

#include "terminal_config/machine_number.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velora {

MachineNumberDialog::MachineNumberDialog(TerminalSession &session, int row, const QString &model,
                                         std::uint32_t lastNumber, QWidget *parent)
    : QDialog(parent), m_session(session), m_row(row), m_model(model)
{
    setObjectName(QStringLiteral("FrmSetMachineNumber"));
    setWindowTitle(QStringLiteral("设置机器号"));
    m_number = new QLineEdit(QString::number(lastNumber), this);
    m_number->setObjectName(QStringLiteral("Edit1"));
    // The length cap and the validator together allow at most eight digits, which matches the
    // upper bound in the hint, but empty text and 0 also pass the validator.
    m_number->setMaxLength(8);
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));
    auto *label = new QLabel(QStringLiteral("机器号："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setBuddy(m_number);
    auto *hint = new QLabel(QStringLiteral("(1-99999999)"), this);
    hint->setObjectName(QStringLiteral("Label2"));
    const DialogButtons buttons =
        MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("Button1"),
                          QStringLiteral("Button2"));
    connect(buttons.ok, &QPushButton::clicked, this, &MachineNumberDialog::confirm);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(label);
    row1->addWidget(m_number);
    row1->addWidget(hint);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row1);
    layout->addLayout(buttons.row);
}

void MachineNumberDialog::showEvent(QShowEvent *event)
{
    // Localizing on every show, not once in the constructor, applies whatever language is current
    // each time the dialog opens.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void MachineNumberDialog::confirm()
{
    bool opened = false;
    // opened stays false unless the command sets it, so a link that does not open leaves the
    // dialog open with the typed number intact.
    WriteMachineNumberCommand(m_session, m_row, m_model, m_number->text(), &opened);
    if (opened)
        accept();
}

} // namespace velora
