#pragma once

#include "terminal_config/status_list.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTimeEdit;

namespace velora {

class StatusCache;
class TerminalSession;

// "考勤状态自动切换设置" (TFrmSetStatus, object and language section FrmSetStatus): one of the 16 switch settings, read
// from the first ticked terminal and written to every ticked one.
class StatusSwitchDialog : public QDialog {
    Q_OBJECT
public:
    StatusSwitchDialog(TerminalSession &session, const StatusCache &statuses, QWidget *parent = nullptr);

    void chooseSetting(int setting);  // 1-16
    void chooseStatus(int status);    // 0-15
    void setDay(int day, const QTime &start, const QTime &end);
    StatusSwitch setting() const;
    // S_Get and S_Set.
    void read();
    void write();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void show(const StatusSwitch &s);

    TerminalSession &m_session;
    QComboBox *m_status;
    QComboBox *m_setting;
    QTimeEdit *m_start[7];
    QTimeEdit *m_end[7];
    QPushButton *m_get;
    QPushButton *m_set;
};

} // namespace velora
