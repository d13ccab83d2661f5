#pragma once

#include "app/core/download_schedule.h"
#include "app/core/station.h"
#include "session/operator_surface.h"

#include <QMainWindow>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace velora {

class CommLog;
class PopupNotifier;
class RealTimeMonitor;
class RecordQueryModel;
class RecordStore;
class Ribbon;
class VoiceWorker;
struct BatchPlan;
class RibbonPage;
class TDM;
class TerminalList;
class TerminalServer;
class TerminalSession;

// The main window: the ribbon, the device-group tree and the terminal list,
// the work area (message pane, real-time grid, person panel, record grid) and
// the status bar with progress and Stop. It owns everything that lives for the
// whole run.
class MainWindow : public QMainWindow, public OperatorSurface {
    Q_OBJECT
public:
    enum class Scheme { Blue, Black, Silver };
    enum class View { Messages, RealTime, Persons, Records };
    enum TabIndex { TerminalTab = 0, MonitorTab, PersonTab, RecordTab, UsbDiskTab };

    explicit MainWindow(const AppDir &appDir, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up after the window exists: settings, language, folders, login,
    // database, terminal list, server. False when the login failed and the
    // program must end.
    bool startUp();
    // The exit sequence without the confirmation (the close event asks).
    void shutDown();

    // The message pane: "[yyyy-MM-dd HH:mm:ss]" followed by the text.
    void addInfoLog(const QString &text);

    // What terminal operations need of the window.
    void infoLog(const QString &text) override { addInfoLog(text); }
    void infoLogPlain(const QString &text) override;
    void setStatusText(const QString &text) override;
    void setProgress(int maximum, int position) override;
    bool confirm(const QString &text, bool cancelIsDefault) override;
    void notice(const QString &text) override;
    void setCommandsEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;

    void setScheme(Scheme scheme);
    Scheme scheme() const { return m_scheme; }
    View frontView() const;

    // Loads the terminal list: every terminal, or one device group 0 to 4.
    void LoadTerminalList(std::optional<int> group = std::nullopt);
    // Recomputes the station-wide family from the list's models and applies it.
    void DetectDeviceFamily();
    void ApplyFamilyVisibility();
    // The hint of the terminal list for a row (empty without a row).
    QString terminalHint(int row) const;

    // Commands of the terminal tab and the list's menu.
    void addTerminal();
    void modifyTerminal();
    void deleteTerminals();
    void changePassword();

    // The record commands, the terminal commands and monitoring.
    void readNewRecords();
    void readAllRecords();
    void clearRecords();
    void syncTime();
    void initTerminals();
    void openDoor();
    void clearAdministrators();
    void searchRecords();
    void startMonitoring();
    void stopMonitoring();
    void monitorTick();
    void autoDownSettings();
    void scheduleNext();
    void scheduleTick();
    // What a due schedule tick does: the download of every terminal, or the
    // Msg111 line while something else runs.
    void scheduledDownload();

    RealTimeMonitor *monitor() { return m_monitor.get(); }
    RecordQueryModel &recordModel() { return *m_recordModel; }
    const DownloadSchedule &schedule() const { return m_schedule; }
    QTimer &pollTimer() { return *m_pollTimer; }
    QTimer &scheduleTimer() { return *m_scheduleTimer; }
    int popupCount() const;

    Station &station() { return *m_station; }
    Settings &settings() { return m_station->settings; }
    TerminalList &terminalList() { return m_station->list; }
    TDM &database() { return m_station->tdm; }
    TerminalServer &server() { return m_station->server; }
    TerminalSession &session() { return m_station->session; }
    QPushButton &stopButton() { return *m_stop; }
    QString statusText() const;
    Ribbon &ribbon() { return *m_ribbon; }
    QTreeView &terminalView() { return *m_terminalView; }
    QPlainTextEdit &infoLog() { return *m_infoLog; }
    bool databaseConnected() const { return m_station->databaseConnected; }
    const StatusCache &statusCache() const { return m_station->statusCache; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildRibbon();
    void buildRecordCommands();
    void buildMonitorTab();
    void buildRecordTab();
    void runBatch(const BatchPlan &plan);
    void updateMonitorFields();
    void setUpRealTimeGrid();
    void terminalMenu(const QPoint &at);
    int selectedRow() const;
    void buildBand();
    void buildWorkArea();
    void buildStatusBar();
    void tabChanged(int index);
    void rowClicked();
    void fillLanguageList();
    void languageChosen(int index);
    void applyLoadedSettings();
    bool login();

    AppDir m_appDir;
    std::unique_ptr<Station> m_station;
    Scheme m_scheme = Scheme::Blue;
    bool m_firstShow = true;


    Ribbon *m_ribbon;
    QSplitter *m_band;
    QComboBox *m_language;
    QToolButton *m_schemeButtons[3];
    QTreeWidget *m_groupTree;
    QTreeView *m_terminalView;
    QStackedWidget *m_work;
    QPlainTextEdit *m_infoLog;
    QTableView *m_realTimeGrid;
    QWidget *m_personPanel;
    QTableView *m_recordGrid;
    QLabel *m_statusText;
    QProgressBar *m_progress;
    QPushButton *m_stop;
    QWidget *m_stopPanel;
    QTimer *m_pollTimer;
    QTimer *m_scheduleTimer;

    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<RealTimeMonitor> m_monitor;
    std::unique_ptr<VoiceWorker> m_voice;
    PopupNotifier *m_popups;
    DownloadSchedule m_schedule;
    RecordQueryModel *m_recordModel;
    QToolButton *m_startButton = nullptr;
    QToolButton *m_endButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QLineEdit *m_monitorFields[6] = {};
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
};

} // namespace velora
