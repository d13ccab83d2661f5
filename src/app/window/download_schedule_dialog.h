#pragma once

#include "app/core/download_schedule.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTimeEdit;

namespace velora {

class TDM;

// "定时下载考勤记录": switches the scheduled download on or off and keeps up
// to five times of day, in the order they were added.
class DownloadScheduleDialog : public QDialog {
    Q_OBJECT
public:
    DownloadScheduleDialog(const TDM &db, QWidget *parent = nullptr);

    // S_Add with the picker's time; S_Clear; S_OK (false: stays open).
    void addTime(const QTime &time);
    void clearTimes();
    bool confirm();

    DownloadTimes times() const;
    void setEnabledBox(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    const TDM &m_db;
    QCheckBox *m_enabled;
    QGroupBox *m_group;
    QLineEdit *m_times;
    QTimeEdit *m_picker;
};

} // namespace velora
