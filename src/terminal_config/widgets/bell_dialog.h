#pragma once

#include "terminal_config/bell_schedule.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

namespace velora {

class MachineInfoFile;
class TerminalSession;

// "设置打铃时间(适用于RK866)" (TFrmSetRing, object and language section FrmSetRing): the bell list of MachineInfo.dat,
// edited, sent to every ticked terminal and saved on OK.
class BellDialog : public QDialog {
    Q_OBJECT
public:
    BellDialog(TerminalSession &session, MachineInfoFile &file, QWidget *parent = nullptr);

    QList<BellEntry> entries() const { return m_entries; }
    int firstEmptySlot() const { return m_firstEmptySlot; }
    // S_Add with the time and weekdays shown.
    void addEntry();
    // S_Del on the selected entry (asks first).
    void deleteSelected();
    // S_OK: sends, saves whatever the terminals did, closes.
    void apply();
    void setTime(const QTime &time);
    void setWeekdays(int mask);
    void select(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshList();
    void entryClicked();
    int weekdays() const;

    TerminalSession &m_session;
    MachineInfoFile &m_file;
    QList<BellEntry> m_entries;
    int m_firstEmptySlot = 1;
    QTreeWidget *m_list;
    QTimeEdit *m_time;
    QCheckBox *m_days[7];
    QPushButton *m_ok;
};

} // namespace velora
