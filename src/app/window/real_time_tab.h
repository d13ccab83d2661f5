#pragma once

#include "app/window/ribbon_tab.h"

#include <memory>

class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace velora {

class PopupNotifier;
class RealTimeMonitor;
class Ribbon;
class VoiceWorker;

// "实时监控": starts and ends monitoring, shows its counters, polls the ticked
// terminals while the tab is shown, and shows what arrives in the real-time
// grid, in popups and by voice.
class RealTimeTab : public RibbonTab {
    Q_OBJECT
public:
    RealTimeTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);
    ~RealTimeTab() override;

    QWidget *workArea() const override;
    void started() override;
    void firstShown() override;
    void shown() override;
    void hidden() override;
    void shutDown() override;

    void startMonitoring();
    void stopMonitoring();
    // One polling tick; the next comes a full interval after it ended.
    void monitorTick();
    // EnableTTS was switched: the speech worker starts, or stops and ends.
    void speechSettingChanged();
    bool speaking() const { return m_voice != nullptr; }

    RealTimeMonitor *monitor() const { return m_monitor.get(); }
    QTimer &pollTimer() const { return *m_pollTimer; }
    QTableView *grid() const { return m_grid; }
    int popupCount() const;
    PopupNotifier &popups() const { return *m_popups; }

private:
    void updateCounters();
    void setUpGrid();

    QTableView *m_grid;
    QTimer *m_pollTimer;
    QToolButton *m_startButton;
    QToolButton *m_endButton;
    QLineEdit *m_counterFields[6] = {};
    PopupNotifier *m_popups;
    std::unique_ptr<RealTimeMonitor> m_monitor;
    std::unique_ptr<VoiceWorker> m_voice;
};

} // namespace velora
