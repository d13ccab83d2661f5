#pragma once

#include <QDialog>

class QLineEdit;

namespace velora {

// "修改管理密码": the old password, the new one twice. An empty new password
// switches the login off.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(QString storedPassword, QWidget *parent = nullptr);

    // OK: checks the fields; on success the new stored value is newStored().
    bool confirm();
    QString newStored() const { return m_newStored; }
    void setFields(const QString &old, const QString &fresh, const QString &repeated);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_stored;
    QString m_newStored;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
};

} // namespace velora
