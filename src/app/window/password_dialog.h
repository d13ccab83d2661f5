#pragma once

#include "store/admin_password.h"

#include <QDialog>
#include <functional>

class QLineEdit;

namespace velora {

// "修改管理密码": the old password, the new one twice. An empty new password
// switches the login off.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Writes the new stored value; false (error: why) keeps the old password.
    using Save = std::function<bool(const QString &newStored, QString *error)>;

    PasswordDialog(QString storedPassword, QWidget *parent = nullptr);

    // The older stations' scrambler, for an AdminPwd still in that form.
    void setLegacyScrambler(const AdminPassword::LegacyScrambler &legacy) { m_legacy = legacy; }
    // How the new password is written; without it nothing is written.
    void setSave(Save save) { m_save = std::move(save); }

    // OK: checks the fields, writes the new password, and only then says it
    // changed; on success the new stored value is newStored().
    bool confirm();
    QString newStored() const { return m_newStored; }
    void setFields(const QString &old, const QString &fresh, const QString &repeated);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_stored;
    QString m_newStored;
    AdminPassword::LegacyScrambler m_legacy;
    Save m_save;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
};

} // namespace velora
