#pragma once

#include "app/core/station.h"
#include "store/admin_password.h"
#include "app/window/colour_scheme.h"
#include "app/window/ribbon_tab.h"
#include "store/db/change_watch.h"
#include "session/operator_surface.h"

#include <QMainWindow>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velora {

class PersonsTab;
class RealTimeTab;
class RecordsTab;
class Ribbon;
class ScheduledDownload;
class TerminalBand;
class TerminalsTab;
class UsbDiskTab;

// The main window, a frame around the ribbon tabs: the ribbon with the
// application menu and quick access bar, the band of device groups and
// terminals, the work area (the message pane or the current tab's view) and
// the status bar with progress and Stop. It owns the station for the whole run.
class MainWindow : public QMainWindow, public OperatorSurface, public WindowFrame {
    Q_OBJECT
public:
    using Scheme = ColourScheme;
    enum class View { Messages, RealTime, Persons, Records };
    // The ribbon's pages by index, in the order of the tabs.
    enum PageIndex { TerminalsPage = 0, RealTimePage, PersonsPage, RecordsPage, UsbDiskPage };

    explicit MainWindow(const AppDir &appDir, QWidget *parent = nullptr, const Clock &clock = Clock::system());
    ~MainWindow() override;

    // The start-up after the window exists: settings, language, folders, login,
    // database, terminal list, server. False when the login failed and the
    // program must end.
    bool startUp();
    // The exit sequence without the confirmation (the close event asks).
    void shutDown();

    // The message pane: "[yyyy-MM-dd HH:mm:ss]" followed by the text.
    void addInfoLog(const QString &text);

    // OperatorSurface: what terminal operations need of the window.
    void infoLog(const QString &text) override { addInfoLog(text); }
    void infoLogPlain(const QString &text) override;
    void setStatusText(const QString &text) override;
    void setProgress(int maximum, int position) override;
    bool confirm(const QString &text, bool cancelIsDefault) override;
    void notice(const QString &text) override;
    void setCommandsEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;

    // WindowFrame: what the ribbon tabs need of the window.
    Station &station() override { return *m_station; }
    RecordStore *recordStore() override { return m_records.get(); }
    int currentTerminalRow() const override;
    void setCurrentTerminalRow(int row) override;
    void terminalModelsChanged() override;
    QWidget *dialogParent() override { return this; }

    void setScheme(Scheme scheme);
    Scheme scheme() const { return m_scheme; }
    View frontView() const;
    // Shows and hides what stands for the capabilities of the station's family.
    void applyFamilyView();
    void changePassword();
    // The application menu's "基本参数设置", "设置数据库连接" and "关于".
    void editBaseParameters();
    void changeDatabase();
    void showAbout();

    Ribbon &ribbon() const { return *m_ribbon; }
    TerminalBand &band() const { return *m_band; }
    QPlainTextEdit &messagePane() const { return *m_messagePane; }
    QString statusText() const;
    QPushButton &stopButton() const { return *m_stop; }
    TerminalsTab &terminalsTab() const { return *m_terminalsTab; }
    RealTimeTab &realTimeTab() const { return *m_realTimeTab; }
    PersonsTab &personsTab() const { return *m_personsTab; }
    RecordsTab &recordsTab() const { return *m_recordsTab; }
    ScheduledDownload &scheduledDownload() const { return *m_scheduledDownload; }
    // What notices changes that velora-cli and other stations make in the database.
    DatabaseChangeWatch &changeWatch() const { return *m_changeWatch; }
    // Shows again what changed elsewhere: the terminal list, the persons, the settings.
    void databaseChanged(DatabaseChangeWatch::Areas areas);

signals:
    // The window closed for good, whatever other windows (popups) are still up:
    // the program ends (after a change of database, to start again on it).
    void programEnds();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildRibbon();
    void buildApplicationMenu();
    void buildQuickAccess();
    void buildWorkArea();
    void buildStatusBar();
    void tabChanged(int index);
    void fillLanguageList();
    void languageChosen(int index);
    void applyLoadedSettings();
    bool login();
    AdminPassword::LegacyScrambler legacyScrambler() const;
    void tellNotices();
    void languageApplied();

    std::unique_ptr<Station> m_station;
    std::unique_ptr<RecordStore> m_records;
    Scheme m_scheme = Scheme::Blue;
    bool m_firstShow = true;
    // The database command ends the program without asking.
    bool m_askBeforeExit = true;

    Ribbon *m_ribbon;
    TerminalBand *m_band;
    QComboBox *m_language;
    QToolButton *m_schemeButtons[3];
    QStackedWidget *m_work;
    QPlainTextEdit *m_messagePane;
    QLabel *m_statusText;
    QProgressBar *m_progress;
    QPushButton *m_stop;
    QWidget *m_stopPanel;

    TerminalsTab *m_terminalsTab;
    RealTimeTab *m_realTimeTab;
    PersonsTab *m_personsTab;
    RecordsTab *m_recordsTab;
    UsbDiskTab *m_usbDiskTab;
    QList<RibbonTab *> m_tabs;
    ScheduledDownload *m_scheduledDownload;
    DatabaseChangeWatch *m_changeWatch;
};

} // namespace velora
