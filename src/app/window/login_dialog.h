#pragma once

#include "store/admin_password.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace velora {

// "系统登录": asks the administrator password at start-up. Three wrong
// passwords end the program; so does closing the dialog without success.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Success, TryAgain, Exhausted };

    LoginDialog(QString storedPassword, const QColor &background, const QColor &text, QWidget *parent = nullptr);
    // The older stations' scrambler, for an AdminPwd still in that form.
    void setLegacyScrambler(const AdminPassword::LegacyScrambler &legacy) { m_legacy = legacy; }

    // Checks a typed password; shows the message of a failure.
    Outcome submit(const QString &typed);
    // The password that let the operator in.
    QString typed() const { return m_typed; }
    bool succeeded() const { return m_success; }
    int failures() const { return m_failures; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_stored;
    AdminPassword::LegacyScrambler m_legacy;
    QLineEdit *m_password;
    QString m_typed;
    QLabel *m_title;
    int m_failures = 0;
    bool m_success = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace velora
