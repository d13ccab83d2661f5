#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace velora {

class TDM;

// "复制功能权限": the selected persons take the door group, verification
// mode and terminals of the person whose number is typed.
class CopyPermissionsDialog : public QDialog {
    Q_OBJECT
public:
    CopyPermissionsDialog(const TDM &dm, const QStringList &targetIds, QWidget *parent = nullptr);

    QLineEdit &sourceEdit() const { return *m_source; }
    // The magnifier: the source's terminals in the permission dialog, OK disabled.
    void showSource();
    // OK: checks the number, asks, copies, tells; true when it copied.
    bool copy();
    // Whether a copy was started, even one the database stopped halfway.
    bool copyStarted() const { return m_copyStarted; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    const TDM &m_dm;
    QStringList m_targets;
    QLineEdit *m_source;
    QProgressBar *m_progress;
    QPushButton *m_ok;
    bool m_copyStarted = false;
};

} // namespace velora
