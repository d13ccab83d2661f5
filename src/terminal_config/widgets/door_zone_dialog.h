#pragma once

#include "terminal_config/door_zones.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTabWidget;
class QTimeEdit;

namespace velora {

class MachineInfoFile;
class TerminalSession;

// "设置开门时间段/组" (TFrmSetGroup, object and language section FrmSetGroup): a door zone's weekly times and a group's
// zones, each loaded from MachineInfo.dat when chosen, sent to every ticked
// terminal and saved on "设置".
class DoorZoneDialog : public QDialog {
    Q_OBJECT
public:
    DoorZoneDialog(TerminalSession &session, MachineInfoFile &file, QWidget *parent = nullptr);

    void chooseZone(int zone);    // 1-32
    void chooseGroup(int group);  // 2-16
    DoorZone zone() const;
    DoorGroup group() const;
    void setDay(int day, const QTime &start, const QTime &end);  // day 0 Monday
    void setGroupZone(int slot, int zone);                      // slot 0-3, zone 0 none
    void showGroupPage();
    // S_ApplySect and S_ApplyGrp.
    void applyZone();
    void applyGroup();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void zoneChosen();
    void groupChosen();

    TerminalSession &m_session;
    MachineInfoFile &m_file;
    QTabWidget *m_pages;
    QComboBox *m_zone;
    QTimeEdit *m_start[7];
    QTimeEdit *m_end[7];
    QComboBox *m_group;
    QComboBox *m_groupZones[4];
    QPushButton *m_applyZone;
    QPushButton *m_applyGroup;
};

} // namespace velora
