#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace velora {

// "输入部门名称": one name of at most 50 characters.
class DeptNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeptNameDialog(const QString &initial, QWidget *parent = nullptr);
    QString name() const;
    QLineEdit &edit() const { return *m_edit; }

    // The name as typed, or nothing when cancelled (or OK on an empty edit).
    static std::optional<QString> ask(QWidget *parent, const QString &initial = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit;
};

} // namespace velora
