#pragma once

#include "app/core/download_schedule.h"

#include <QObject>

class QAction;
class QTimer;

namespace velora {

class WindowFrame;

// "定时下载记录": the download times set in the application menu, and the
// download of every terminal's new records when one is due.
class ScheduledDownload : public QObject {
    Q_OBJECT
public:
    ScheduledDownload(WindowFrame &frame, QObject *parent);

    // The menu command S_AutoDown.
    QAction &settingsAction() const { return *m_settingsAction; }
    void editSettings();

    // Arms the timer for the next stored time (off without a database or times).
    void scheduleNext();
    // The timer's check: the download when its time has come.
    void tick();
    // The download of every terminal, or the Msg111 line while something else runs.
    void run();
    void stop();

    const DownloadSchedule &schedule() const { return m_schedule; }
    QTimer &timer() const { return *m_timer; }

private:
    WindowFrame &m_frame;
    QAction *m_settingsAction;
    QTimer *m_timer;
    DownloadSchedule m_schedule;
};

} // namespace velora
