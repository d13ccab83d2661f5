/*
 * Builds the change-password dialog and checks what is typed into it. confirm() first verifies the
 * old password against the stored value (passing the legacy scrambler for values kept in the older
 * form), then requires the new password to equal its repeat, hashes it and hands the hash to the
 * Save callback. Only after all of that succeeds does it keep the hash for newStored(), say the
 * password changed and accept. Any failure shows a notice and leaves the dialog open.
 */
#include "app/window/password_dialog.h"
#include "text/messages.h"

#include "text/lang_text.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"
#include "store/admin_password.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// Each password field masks its input and takes at most AdminPassword::MaxLength characters.
QLineEdit *passwordEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(AdminPassword::MaxLength);
    return e;
}
QLabel *label(const char *name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}
} // namespace

PasswordDialog::PasswordDialog(QString storedPassword, QWidget *parent) : QDialog(parent), m_stored(std::move(storedPassword))
{
    setObjectName(QStringLiteral("FrmSetPwd"));
    setWindowTitle(QStringLiteral("修改管理密码"));
    m_old = passwordEdit("E_OldPwd", this);
    m_new = passwordEdit("E_NewPwd", this);
    m_repeat = passwordEdit("E_NewPwd2", this);
    auto *form = new QFormLayout;
    form->addRow(label("Label1", QStringLiteral("旧密码:"), m_old, this), m_old);
    form->addRow(label("Label2", QStringLiteral("新密码:"), m_new, this), m_new);
    form->addRow(label("Label3", QStringLiteral("重复新密码:"), m_repeat, this), m_repeat);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    // OK goes through confirm(), which accepts only on success, so a wrong old password or a
    // mismatch keeps the dialog open for another try.
    connect(buttons.ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons.row);
}

void PasswordDialog::showEvent(QShowEvent *event)
{
    // The form is localised each time it is shown, before the base class shows it.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void PasswordDialog::setFields(const QString &old, const QString &fresh, const QString &repeated)
{
    m_old->setText(old);
    m_new->setText(fresh);
    m_repeat->setText(repeated);
}

bool PasswordDialog::confirm()
{
    if (!AdminPassword::verify(m_stored, m_old->text(), m_legacy)) {
        ShowNotice(this, MessageText(Msg::WrongOldPassword));
        m_old->setFocus();
        return false;
    }
    if (m_new->text() != m_repeat->text()) {
        ShowNotice(this, MessageText(Msg::PasswordsDiffer));
        m_new->setFocus();
        return false;
    }
    QString stored, error;
    // A failed hash and a failed save both end up as an error text. A Save that fails without
    // saying why gets a generic text. Without a Save callback the hash is only kept, and the
    // change still counts as a success.
    if (!AdminPassword::hashInto(m_new->text(), &stored))
        error = QStringLiteral("the password could not be hashed");
    else if (m_save && !m_save(stored, &error) && error.isEmpty())
        error = QStringLiteral("the settings file could not be written");
    if (!error.isEmpty()) {
        // The error text replaces the "%s" in the message.
        ShowNotice(this, MessageText(Msg::PasswordNotSaved).replace(QStringLiteral("%s"), error));
        return false;
    }
    m_newStored = stored;
    ShowNotice(this, MessageText(Msg::PasswordChanged));
    accept();
    return true;
}

} // namespace velora
