/*
 * Runs record downloads at stored times. The settings action opens the schedule dialog, and
 * accepting it rearms the schedule. scheduleNext loads the stored times into the DownloadSchedule
 * from the current clock and starts a one-second timer only when the schedule is armed. Each tick
 * asks the schedule whether a time is due and then calls run, which either starts a worker batch
 * or logs that other work is running, and in both cases rearms.
 */
#include "app/window/scheduled_download.h"

#include "app/core/station.h"
#include "app/window/download_schedule_dialog.h"
#include "app/window/ribbon_tab.h"
#include "session/operator_surface.h"
#include "text/messages.h"

#include <QAction>
#include <QTimer>

namespace velora {

ScheduledDownload::ScheduledDownload(WindowFrame &frame, QObject *parent)
    : QObject(parent), m_frame(frame), m_settingsAction(new QAction(QStringLiteral("定时下载记录"), this)), m_timer(new QTimer(this))
{
    m_settingsAction->setObjectName(QStringLiteral("S_AutoDown"));
    m_settingsAction->setProperty("localizeKind", QStringLiteral("caption"));
    connect(m_settingsAction, &QAction::triggered, this, &ScheduledDownload::editSettings);
    m_timer->setObjectName(QStringLiteral("Timer3"));
    // A one-second poll: the schedule, not the timer, decides when a time has come.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ScheduledDownload::tick);
}

void ScheduledDownload::editSettings()
{
    if (!m_frame.station().databaseConnected)
        return;
    DownloadScheduleDialog dialog(m_frame.station().tdm, m_frame.dialogParent());
    if (dialog.exec() == QDialog::Accepted)
        scheduleNext();
}

void ScheduledDownload::scheduleNext()
{
    // Stopped first, so a missing database or an empty schedule leaves the timer off.
    m_timer->stop();
    Station &station = m_frame.station();
    if (!station.databaseConnected)
        return;
    m_schedule.ScheduleNext(DownloadTimes::load(station.tdm), station.clock.now());
    if (m_schedule.armed())
        m_timer->start();
}

void ScheduledDownload::tick()
{
    if (m_schedule.due(m_frame.station().clock.now()))
        run();
}

void ScheduledDownload::run()
{
    Station &station = m_frame.station();
    TerminalSession &session = station.session;
    if (session.busy() || session.monitoring || !m_frame.recordStore()) {
        session.surface().infoLog(MessageText(Msg::OtherOperationRunning));
    } else {
        // The batch starts with the timer stopped; scheduleNext below restarts it only if the
        // schedule is armed again.
        m_timer->stop();
        station.workerBatch.start(station.scheduledDownloadPlan(station.settings.TerminalsAtOnce));
    }
    scheduleNext();
}

void ScheduledDownload::stop()
{
    m_timer->stop();
}

} // namespace velora
