/*
 * Builds the station's main window: the ribbon and its tabs, the terminal band, a stacked work
 * area with the message pane, and a status bar with progress and Stop. startUp loads the settings,
 * applies scheme, size and language, and asks for the login. It then opens the database, which
 * brings in the record store, the scheduled download, the change watch and the server; the first
 * show applies the family view. Database changes, terminal-model changes and the settings dialogs
 * come back through databaseChanged, terminalModelsChanged and tellNotices, which move the
 * station's queued notices to the message pane. shutDown stores the window settings and stops the
 * server.
 */
#include "app/window/main_window.h"

#include "app/core/unreachable_advice.h"
#include "app/window/about_dialog.h"
#include "app/window/command_shortcuts.h"
#include "app/window/configuration_commands.h"
#include "app/window/family_view.h"
#include "app/window/login_dialog.h"
#include "app/window/password_dialog.h"
#include "app/window/person_transfer_commands.h"
#include "app/window/persons_tab.h"
#include "app/window/popup_notice.h"
#include "app/window/real_time_tab.h"
#include "app/window/records_tab.h"
#include "app/window/ribbon.h"
#include "app/window/scheduled_download.h"
#include "app/window/terminal_band.h"
#include "app/window/terminals_tab.h"
#include "app/window/station_icon.h"
#include "app/window/usb_disk_tab.h"
#include "records/record_store.h"
#include "session/batch_run.h"
#include "store/admin_password.h"
#include "store/db/connection_check.h"
#include "store/db/schema_upgrade.h"
#include "store/widgets/base_parameters_dialog.h"
#include "store/widgets/database_dialog.h"
#include "text/apply_language.h"
#include "text/gb_big5.h"
#include "text/lang_text.h"
#include "text/resources.h"
#include "text/language_list.h"
#include "text/messages.h"
#include "ui/apply_language_window.h"
#include "ui/localize_main_form.h"
#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace velora {

namespace {
// Texts of [Resource] are best read through the table of text/resources.h.
const QString kResource = QStringLiteral("Resource");
} // namespace

// The station is created before anything else and is given this window as its host; every widget
// built below refers to it.
MainWindow::MainWindow(const AppDir &appDir, QWidget *parent, const Clock &clock)
    : QMainWindow(parent), m_station(std::make_unique<Station>(appDir, *this, clock))
{
    // Exchanges never fail for the log's sake, but the operator should know it stopped.
    m_station->commLog.setFailureHandler([this](const QString &file) {
        // The name of the file that could not be written follows the message text.
        addInfoLog(MessageText(Msg::LogWriteFailed) + file);
    });
    // A fault inside the server ends the running operation as Stop does.
    connect(&m_station->list, &TerminalList::serverFaulted, this, [this] { m_station->session.operationRunning = false; });
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("通讯软件") + StationVersionSuffix);
    setWindowIcon(StationIcon());
    // The ribbon must come first: it creates the tabs, m_terminalsTab is used by the band's menu,
    // buildWorkArea adds the tabs' work areas, and m_realTimeTab's popups are set below.
    buildRibbon();
    m_band = new TerminalBand(*m_station, this);
    connect(m_band, &TerminalBand::menuRequested, this, [this](const QPoint &at) {
        // The band reports the point in its viewport's coordinates; it is mapped to global
        // coordinates for the terminals tab's menu.
        m_terminalsTab->showTerminalMenu(m_band->terminalView().viewport()->mapToGlobal(at));
    });
    connect(m_band, &TerminalBand::rowDoubleClicked, this, [this] {
        // Double-clicking a terminal opens its door, on families that have doors.
        if (CapabilitiesOfFamily(m_station->settings.DeviceType).testFlag(FamilyCapability::RemoteDoor))
            m_terminalsTab->openDoor();
    });
    buildWorkArea();
    buildStatusBar();
    // The watch is only created here; startUp starts it once the database is open.
    m_changeWatch = new DatabaseChangeWatch(m_station->tdm, this);
    // Nothing is reloaded under a running operation (it walks the list's rows)
    // or under a dialog, whose edits stay the operator's; it comes afterwards.
    m_changeWatch->setHold([this] {
        // While this returns true the watch holds back its changes and delivers them afterwards.
        return m_station->session.operationRunning || QApplication::activeModalWidget() ||
               QApplication::activePopupWidget();
    });
    connect(m_changeWatch, &DatabaseChangeWatch::changed, this, &MainWindow::databaseChanged);
    // Popups of the real-time tab stay above the status bar, where Stop and the progress are.
    m_realTimeTab->popups().setKeepClear([this] {
        const QStatusBar *bar = statusBar();
        // A hidden status bar gives an empty rectangle, so the popups then keep nothing clear.
        return bar->isVisible() ? QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()) : QRect();
    });

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ribbon);
    auto *split = new QSplitter(Qt::Vertical, central);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(m_band);
    split->addWidget(m_work);
    split->setStretchFactor(1, 1);
    // Starting heights are 125 pixels for the band and 600 for the work area; the stretch factor
    // gives any extra height to the work area.
    split->setSizes({125, 600});
    column->addWidget(split, 1);
    setCentralWidget(central);
    // Blue is only the starting scheme; applyLoadedSettings replaces it with the stored one.
    // setScheme uses the stop panel and the Stop button, so buildStatusBar must run before this.
    setScheme(Scheme::Blue);
    // Shortcuts and tooltips are installed once every tab has put its commands on the ribbon.
    InstallCommandShortcuts(this, m_ribbon);
    ApplyCommandToolTips(m_ribbon);
}

MainWindow::~MainWindow()
{
    // The server stops first, so no exchange reaches a tab while the tabs are being deleted.
    m_station->server.stop();
    // The tabs work on the station and the record store, which go before the
    // window's children would.
    qDeleteAll(m_tabs);
    delete m_scheduledDownload;
    delete m_changeWatch;
}

void MainWindow::buildRibbon()
{
    m_ribbon = new Ribbon(this);
    m_terminalsTab = new TerminalsTab(*this, *m_ribbon, this);
    m_realTimeTab = new RealTimeTab(*this, *m_ribbon, this);
    m_personsTab = new PersonsTab(*this, *m_ribbon, this);
    (new PersonTransferCommands(*this, this))->attach(*m_personsTab);
    m_recordsTab = new RecordsTab(*this, *m_ribbon, this);
    m_usbDiskTab = new UsbDiskTab(*this, *m_ribbon, this);
    // tabChanged reads the ribbon's current index as a position in this list. An index past its
    // end gives null, and the message pane is shown.
    m_tabs = {m_terminalsTab, m_realTimeTab, m_personsTab, m_recordsTab, m_usbDiskTab};
    // The scheduled download exists before the application menu is built, because the menu adds
    // its settings action.
    m_scheduledDownload = new ScheduledDownload(*this, this);
    buildApplicationMenu();
    buildQuickAccess();
    connect(m_ribbon, &QTabWidget::currentChanged, this, &MainWindow::tabChanged);
}

void MainWindow::buildApplicationMenu()
{
    QMenu *menu = m_ribbon->applicationMenu();
    // Each entry gets an object name, so shortcuts, localization and applyFamilyView can find it
    // by that name. The localizeKind property marks its text as a caption.
    auto entry = [menu](const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("localizeKind", QStringLiteral("caption"));
        return action;
    };
    connect(entry("S_BaseSet", QStringLiteral("基本参数设置")), &QAction::triggered, this, &MainWindow::editBaseParameters);
    connect(entry("S_State", QStringLiteral("设置考勤状态")), &QAction::triggered, this, [this] { OpenStatusListDialog(*this); });
    menu->addAction(&m_scheduledDownload->settingsAction());
    menu->addSeparator();
    connect(entry("S_OP", QStringLiteral("设置管理密码")), &QAction::triggered, this, &MainWindow::changePassword);
    connect(entry("S_DB", QStringLiteral("设置数据库连接")), &QAction::triggered, this, &MainWindow::changeDatabase);
    menu->addSeparator();
    connect(entry("S_About", QStringLiteral("关于")), &QAction::triggered, this, &MainWindow::showAbout);
    // Exit goes through close, so closeEvent's question and shutDown run as for any other close.
    connect(entry("S_Exit", QStringLiteral("退出系统")), &QAction::triggered, this, &QWidget::close);
}

void MainWindow::buildQuickAccess()
{
    auto *schemes = new QButtonGroup(this);
    // A button's id is cast to Scheme when clicked, and setScheme indexes m_schemeButtons by the
    // scheme's integer. This order must therefore match the enum's order.
    const char *names[3] = {"S_blue", "S_Black", "S_Silver"};
    const char *captions[3] = {"Blue", "Black", "Silver"};
    for (int i = 0; i < 3; ++i) {
        m_schemeButtons[i] = new QToolButton;
        m_schemeButtons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_schemeButtons[i]->setProperty("localizeKind", QStringLiteral("smallButton"));
        m_schemeButtons[i]->setText(QString::fromLatin1(captions[i]));
        m_schemeButtons[i]->setCheckable(true);
        m_schemeButtons[i]->setAutoRaise(true);
        schemes->addButton(m_schemeButtons[i], i);
        m_ribbon->addQuickAccess(m_schemeButtons[i]);
    }
    connect(schemes, &QButtonGroup::idClicked, this, [this](int id) { setScheme(static_cast<Scheme>(id)); });
    auto *languageLabel = new QLabel(QStringLiteral("语言"));
    languageLabel->setObjectName(QStringLiteral("L_Language"));
    languageLabel->setProperty("localizeKind", QStringLiteral("none"));
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("C_Language"));
    m_language->setProperty("localizeKind", QStringLiteral("editField"));
    m_language->setMinimumWidth(90);
    languageLabel->setBuddy(m_language);
    m_ribbon->addQuickAccess(languageLabel);
    m_ribbon->addQuickAccess(m_language);
    // fillLanguageList and applyLoadedSettings block this signal while they set the list, so only
    // the operator's choice reaches languageChosen through it.
    connect(m_language, &QComboBox::currentIndexChanged, this, &MainWindow::languageChosen);
}

void MainWindow::buildWorkArea()
{
    m_work = new QStackedWidget(this);
    m_work->setObjectName(QStringLiteral("WorkArea"));
    // The message pane is the stack's first widget. frontView casts the stack's current index to
    // View, so the order of adding here fixes which View each index means.
    m_messagePane = new QPlainTextEdit(m_work);
    m_messagePane->setObjectName(QStringLiteral("InfoLog"));
    m_messagePane->setReadOnly(true);
    m_messagePane->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_messagePane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messagePane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_work->addWidget(m_messagePane);
    // A tab without a work area adds nothing; when it is current, tabChanged falls back to the
    // message pane.
    for (RibbonTab *tab : m_tabs)
        if (tab->workArea())
            m_work->addWidget(tab->workArea());
}

void MainWindow::buildStatusBar()
{
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    m_statusText->setProperty("localizeKind", QStringLiteral("none"));
    // 250 pixels at least; a longer final text ("..., see the message pane")
    // widens the panel instead of losing its end.
    m_statusText->setMinimumWidth(250);
    m_stopPanel = new QWidget(this);
    m_stopPanel->setObjectName(QStringLiteral("StopPanel"));
    m_stopPanel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_stopPanel);
    row->setContentsMargins(4, 1, 4, 1);
    m_progress = new QProgressBar(m_stopPanel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 1 at value 0 shows an empty bar until setProgress gives a real range.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_stop = new QPushButton(QStringLiteral("停止"), m_stopPanel);
    m_stop->setObjectName(QStringLiteral("BtnStop"));
    // Stop stays disabled until setStopEnabled turns it on for an operation.
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, [this] { StopOperation(m_station->session); });
    row->addWidget(m_progress, 1);
    row->addWidget(m_stop);
    statusBar()->addWidget(m_statusText);
    // A stretch of 1 gives the stop panel all the width the status text leaves.
    statusBar()->addWidget(m_stopPanel, 1);
}

namespace {
// Halfway between two colours: a label's colour dimmed toward its background.
QColor midway(const QColor &a, const QColor &b)
{
    // Takes the integer average of each channel, so white and black give (127, 127, 127). The
    // inputs' alpha is not carried over.
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}
} // namespace

void MainWindow::setScheme(Scheme scheme)
{
    m_scheme = scheme;
    const SchemeColours c = SchemeColours::of(scheme);
    // The matching quick-access button is checked, so the group also shows the scheme when it
    // comes from the settings rather than a click.
    m_schemeButtons[static_cast<int>(scheme)]->setChecked(true);
    // Every text sits on a colour of its scheme: the ribbon's, or the control face
    // under pressed toggles (the style's own light face left the Black scheme's
    // light text unreadable).
    m_ribbon->setStyleSheet(QStringLiteral("QTabWidget#dxRibbon1 > QWidget { background: %1; }"
                                           "QGroupBox { color: %2; border: 1px solid %3; border-radius: 3px;"
                                           " margin-bottom: 1.4em; padding: 2px; }"
                                           "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: bottom center; }"
                                           "QLabel { color: %2; }"
                                           "QToolButton { color: %2; }"
                                           "QToolButton:checked { background: %5; border: 1px solid %3; border-radius: 3px; }"
                                           // A command that cannot run greys its label with its icon.
                                           "QToolButton:disabled { color: %4; }")
                                .arg(c.ribbon.name(), c.text.name(), c.stopPanel.darker(115).name(),
                                     midway(c.text, c.ribbon).name(), c.control.name()));
    // The stop panel fills its own background, so its palette's Window colour is what shows behind
    // the progress bar and Stop.
    QPalette panel = m_stopPanel->palette();
    panel.setColor(QPalette::Window, c.stopPanel);
    m_stopPanel->setPalette(panel);
    m_stop->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 3px; padding: 2px 14px; }"
                                         "QPushButton:disabled { color: %4; }")
                              .arg(c.text.name(), c.control.name(), c.control.darker(140).name(),
                                   midway(c.text, c.control).name()));
    statusBar()->update();
}

void MainWindow::addInfoLog(const QString &text)
{
    // Each line gets the clock's current time in front of the text.
    infoLogPlain(InfoLogLine(m_station->clock.now(), text));
    // A terminal that could not be reached gets, on the next line, what to check.
    const int row = RowOfCaptionedLine(*m_station, text, MessageText(Msg::CannotConnect));
    // A row of zero or more means the text is a cannot-connect line for that terminal. The advice
    // line then repeats the terminal's caption before what to check.
    if (row >= 0)
        infoLogPlain(InfoLogLine(m_station->clock.now(),
                                 m_station->list.row(row).caption() + UnreachableAdvice(*m_station, m_station->list.row(row))));
}

void MainWindow::infoLogPlain(const QString &text)
{
    // appendPlainText adds a new paragraph per call, so each text becomes its own line.
    m_messagePane->appendPlainText(text);
    // Lines begin with the time and the terminal: a long line must not scroll them out of sight.
    m_messagePane->horizontalScrollBar()->setValue(0);
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

QString MainWindow::statusText() const
{
    return m_statusText->text();
}

void MainWindow::setProgress(int maximum, int position)
{
    // The maximum is raised to at least 1, so a zero or negative maximum never gives the 0–0 range
    // QProgressBar draws as busy. The position is clamped into the range: setProgress(0, 5) shows
    // 1 of 1, and setProgress(10, -3) shows 0 of 10.
    m_progress->setRange(0, std::max(1, maximum));
    m_progress->setValue(std::clamp(position, 0, std::max(1, maximum)));
}

bool MainWindow::confirm(const QString &text, bool cancelIsDefault)
{
    return AskOkCancel(this, text, cancelIsDefault);
}

void MainWindow::notice(const QString &text)
{
    ShowNotice(this, text);
}

void MainWindow::setCommandsEnabled(bool enabled)
{
    // Disabling covers the ribbon and both band views, so neither a command nor a change of
    // terminal or group can start while an operation runs.
    m_ribbon->setEnabled(enabled);
    m_band->terminalView().setEnabled(enabled);
    m_band->groupTree().setEnabled(enabled);
    // An operation ended: the models it read may make another device family than the setting.
    // Asked once the command that ran it is through: after setting the clocks
    // the window takes the family from the models itself.
    if (enabled)
        QTimer::singleShot(0, this, [this] {
            // The zero-delay timer defers this until the event being handled is done.
            // familyMismatchOnce returns an empty text when there is nothing to report.
            const QString mismatch = m_station->familyMismatchOnce();
            if (!mismatch.isEmpty())
                addInfoLog(mismatch);
        });
}

void MainWindow::setStopEnabled(bool enabled)
{
    m_stop->setEnabled(enabled);
}

int MainWindow::currentTerminalRow() const
{
    return m_band->currentRow();
}

void MainWindow::setCurrentTerminalRow(int row)
{
    m_band->setCurrentRow(row);
}

MainWindow::View MainWindow::frontView() const
{
    // The cast relies on View's values following the order in which buildWorkArea added the
    // widgets.
    return static_cast<View>(m_work->currentIndex());
}

void MainWindow::tabChanged(int index)
{
    // value() gives null for an index outside the list, such as -1 when the ribbon has no current
    // page.
    RibbonTab *current = m_tabs.value(index);
    for (RibbonTab *tab : m_tabs)
        if (tab != current)
            tab->hidden();
    QWidget *view = current ? current->workArea() : nullptr;
    m_work->setCurrentWidget(view ? view : m_messagePane);
    if (current)
        current->shown();
}

void MainWindow::fillLanguageList()
{
    // The blocker keeps clearing and refilling from triggering languageChosen; the list is left
    // with no current item.
    const QSignalBlocker block(m_language);
    m_language->clear();
    m_language->addItems(LanguageList(m_station->appDir.path()));
}

void MainWindow::languageChosen(int index)
{
    // An index of -1 comes from a cleared list and applies nothing.
    if (index < 0)
        return;
    QStringList rejected;
    // ApplyLanguage collects into rejected whatever it could not read; a false result names those
    // items in a notice after the rest has been applied.
    const bool allRead = ApplyLanguage(this, m_station->appDir.path(), m_language->itemText(index), &rejected);
    languageApplied();
    // The last operation's final text is in the language chosen before; its
    // lines stay in the message pane.
    m_statusText->clear();
    if (!allRead)
        ShowNotice(this, QStringLiteral("%1: %2").arg(m_language->itemText(index), rejected.join(QStringLiteral(", "))));
}

// Hints and keys follow the captions into the new language.
void MainWindow::languageApplied()
{
    ApplyCommandToolTips(m_ribbon);
    m_ribbon->fitCaptions();
    // The terminal list is told the captions changed, so its own texts follow the new language.
    m_station->list.captionsRelabelled();
}

void MainWindow::applyLoadedSettings()
{
    const Settings &settings = m_station->settings;
    setScheme(SchemeNamed(settings.Style));

    // Without a primary screen, a 1280 by 800 area at the origin stands in.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    int width = settings.FormWidth > 0 ? settings.FormWidth : screen.width();
    // A stored size of zero or less means the full available width and the height less 30 pixels.
    // Both are then capped to the screen, so a stored width of 2000 on a 1920-wide area becomes
    // 1920.
    int height = settings.FormHeight > 0 ? settings.FormHeight : screen.height() - 30;
    width = std::min(width, screen.width());
    height = std::min(height, screen.height() - 30);
    resize(width, height);
    // The window is placed at the available area's top-left, not at a stored position.
    move(screen.topLeft());

    // A negative index means the stored language is not among the files in the list.
    const int language = LanguageIndex(LanguageList(m_station->appDir.path()), settings.Language);
    if (language >= 0) {
        {
            // Applied once, here: the list's own signal would apply it a second time.
            const QSignalBlocker block(m_language);
            m_language->setCurrentIndex(language);
        }
        languageChosen(language);
    } else {
        // The program's own texts: no file of the list is in use, and none is stored at exit.
        const QSignalBlocker block(m_language);
        m_language->setCurrentIndex(-1);
        ApplyBuiltInLanguage(this, m_station->appDir.path());
        languageApplied();
    }
}

bool MainWindow::login()
{
    // Without a stored administrator password, the login passes without a dialog.
    if (!AdminPassword::isSet(m_station->settings.AdminPwd))
        return true;
    const SchemeColours c = SchemeColours::of(m_scheme);
    Settings &settings = m_station->settings;
    LoginDialog dialog(settings.AdminPwd, c.stopPanel, c.text, this);
    dialog.setLegacyScrambler(legacyScrambler());
    // Closing the dialog or three wrong tries leave succeeded false, and startUp then stops before
    // the database opens.
    dialog.exec();
    if (!dialog.succeeded())
        return false;
    // An older station's scrambled password is replaced by a salted hash on the first login with it.
    QString stored;
    // The conversion happens only when the stored form is the scrambled one and hashing the typed
    // password succeeds.
    if (AdminPassword::isScrambled(settings.AdminPwd) && AdminPassword::hashInto(dialog.typed(), &stored)) {
        const QString scrambled = settings.AdminPwd;
        settings.AdminPwd = stored;
        QString error;
        if (!settings.save(m_station->appDir, {Settings::Key::AdminPwd}, &error)) {
            // When the save fails, the scrambled value is put back in memory, so memory and file
            // agree and the next login still verifies.
            settings.AdminPwd = scrambled;
            m_station->notices << QStringLiteral("The administrator password stays in the older form in %1 (%2).")
                                      .arg(m_station->appDir.settingsFile(), error);
        }
    }
    return true;
}

AdminPassword::LegacyScrambler MainWindow::legacyScrambler() const
{
    const Settings &s = m_station->settings;
    return {static_cast<quint16>(s.LegacyPwdKey), static_cast<quint16>(s.LegacyPwdMul),
            static_cast<quint16>(s.LegacyPwdAdd)};
}

bool MainWindow::startUp()
{
    // Settings first: loading them brings the shipped language files into the station folder.
    m_station->loadSettings();
    fillLanguageList();
    applyLoadedSettings();
    QString error;
    // When the folder cannot be prepared, the error is shown at once and the settings file is not
    // created.
    if (!m_station->appDir.prepare(&error))
        ShowNotice(this, error);
    // The settings file is named in messages long before the first exit writes it.
    else if (!m_station->settings.writeWhenMissing(m_station->appDir, &error))
        m_station->notices << QStringLiteral("The settings file could not be created (%1).").arg(error);
    GbToBig5TableSize();  // the conversion tables are built now, not during an operation
    // A failed login returns false before the database opens or any tab is started.
    if (!login())
        return false;

    m_stop->setEnabled(false);
    QString databaseError;
    // The record store, the scheduled download, the change watch and the server are set up only
    // with an open database. Without one, a notice is shown, yet the tabs are still started below.
    if (m_station->openDatabase(&databaseError)) {
        m_records = std::make_unique<RecordStore>(m_station->tdm, m_station->statusCache);
        m_scheduledDownload->scheduleNext();
        m_band->groupTree().expandAll();
        m_changeWatch->start();
        // A busy port only keeps dialing terminals out, but the operator must know why they never appear.
        if (!m_station->startServer())
            addInfoLog(MessageText(Msg::ServerCannotListen)
                           .replace(QStringLiteral("%d"), QString::number(m_station->settings.NETPort))
                           .replace(QStringLiteral("%s"), m_station->serverError()));
    } else {
        ShowNotice(this, ResourceText(Res::LinkDatabaseFailed) +
                             QStringLiteral("\n\n") + databaseError);
    }
    // Tabs are started whether or not the database opened.
    for (RibbonTab *tab : m_tabs)
        tab->started();
    if (m_station->settings.scrubbedDbPassword)
        addInfoLog(QStringLiteral("DBConnection: the password was removed from ZADeriz.dat; the database client reads it from ~/.pgpass or PGPASSWORD."));
    // Notices queued by loading the settings, preparing the folder and opening the database reach
    // the message pane here, after the login.
    tellNotices();
    return true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show does the work below; m_firstShow stays false after it.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // The family view needs the widgets to exist and the settings' device family, so it waits
    // until the first show.
    applyFamilyView();
    if (m_station->databaseConnected)
        EnsureUserCtrlLog(m_station->tdm);
    for (RibbonTab *tab : m_tabs)
        tab->firstShown();
    // m_records exists only when the database opened in startUp.
    if (m_records)
        m_records->reloadTerminalStatus();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // changeDatabase clears m_askBeforeExit, so its close skips the question. An ignored event
    // keeps the window and skips shutDown.
    if (m_askBeforeExit && !AskOkCancel(this, ResourceText(Res::ExitSystem))) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}

void MainWindow::shutDown()
{
    // The watch stops first, so no reload reaches the tabs while they shut down.
    m_changeWatch->stop();
    for (RibbonTab *tab : m_tabs)
        tab->shutDown();
    m_scheduledDownload->stop();
    Settings &settings = m_station->settings;
    settings.LastRunTime = m_station->clock.now();
    settings.FormWidth = width();
    settings.FormHeight = height();
    settings.Style = SchemeName(m_scheme);
    using Key = Settings::Key;
    QString error;
    bool saved = false;
    // An index of -1 means the built-in texts are in use. Language is then left out of the keys,
    // so the stored value stays as it was.
    if (m_language->currentIndex() >= 0) {
        settings.Language = m_language->currentText();
        saved = settings.save(m_station->appDir, {Key::LastRunTime, Key::Language, Key::FormWidth, Key::FormHeight, Key::Style},
                              &error);
    } else {
        saved = settings.save(m_station->appDir, {Key::LastRunTime, Key::FormWidth, Key::FormHeight, Key::Style}, &error);
    }
    // The station is closing: a message box is the last place the operator can read it.
    if (!saved)
        ShowNotice(this, QStringLiteral("The window settings could not be written to %1 (%2).")
                             .arg(m_station->appDir.settingsFile(), error));
    // The server stops here as well as in the destructor; the call comes after the settings are
    // saved.
    m_station->server.stop();
}

void MainWindow::databaseChanged(DatabaseChangeWatch::Areas areas)
{
    // Without a database connection, every area of change is ignored.
    if (!m_station->databaseConnected)
        return;
    if (areas & DatabaseChangeWatch::Terminals) {
        // The current terminal is remembered by its number, because refreshing the list can leave
        // the band with no current row.
        const int current = m_band->currentRow();
        const QString currentNumber = current >= 0 ? m_station->list.row(current).clientNumber : QString();
        if (m_station->refreshTerminalList()) {
            // The number is looked up again only when the refresh left no row current.
            if (!currentNumber.isEmpty() && m_band->currentRow() < 0)
                m_band->setCurrentRow(m_station->rowOfNumber(currentNumber));
            m_band->terminalView().setToolTip(m_band->hint(m_band->currentRow()));
            // Records stored from now on follow the forced status the database holds.
            if (m_records)
                m_records->reloadTerminalStatus();
        }
    }
    // The persons tab learns whether departments changed as well as persons.
    if (areas & (DatabaseChangeWatch::Persons | DatabaseChangeWatch::Departments))
        m_personsTab->databaseChanged(areas.testFlag(DatabaseChangeWatch::Departments));
    if (areas & DatabaseChangeWatch::Settings) {
        // A settings change recomputes the next scheduled download and seeds the status cache from
        // the database again.
        m_scheduledDownload->scheduleNext();
        SeedStatus(m_station->tdm, m_station->statusCache);
    }
}

void MainWindow::terminalModelsChanged()
{
    // The view is redone only when detectDeviceFamily reports a result of true; the notices are
    // told either way.
    if (m_station->detectDeviceFamily())
        applyFamilyView();
    tellNotices();
}

// The station's notices (settings, database) go to the message pane once.
void MainWindow::tellNotices()
{
    for (const QString &notice : std::as_const(m_station->notices))
        addInfoLog(notice);
    // Clearing after telling means each notice reaches the message pane once.
    m_station->notices.clear();
}

void MainWindow::applyFamilyView()
{
    const FamilyView view = FamilyView::ofFamily(m_station->settings.DeviceType);
    for (const CapabilityView &capability : CapabilityViews()) {
        for (const QString &name : capability.commands) {
            // Buttons and actions are found by object name, so a command on both the ribbon and a
            // menu is shown or hidden in both places.
            for (QToolButton *button : findChildren<QToolButton *>(name))
                button->setVisible(view.shows(name));
            for (QAction *action : findChildren<QAction *>(name))
                action->setVisible(view.shows(name));
        }
        for (const QString &name : capability.tabs)
            m_ribbon->setPageVisible(m_ribbon->page(name), !view.hiddenTabs.contains(name));
    }
    // The persons tab shows a transfer command only while something runs it.
    m_personsTab->applyFamilyView(view);
    // Fewer or more commands: the pages fit their groups anew.
    m_ribbon->fitCaptions();
}

void MainWindow::changePassword()
{
    Settings &settings = m_station->settings;
    // The dialog gets the stored form of the password, which may be a hash or the older scrambled
    // form; the scrambler is set for the latter.
    PasswordDialog dialog(settings.AdminPwd, this);
    dialog.setLegacyScrambler(legacyScrambler());
    // Written first, told afterwards: a file that cannot be written keeps the old password.
    dialog.setSave([this, &settings](const QString &stored, QString *error) {
        const QString before = settings.AdminPwd;
        settings.AdminPwd = stored;
        if (settings.save(m_station->appDir, {Settings::Key::AdminPwd}, error))
            return true;
        settings.AdminPwd = before;
        return false;
    });
    dialog.exec();
}

void MainWindow::editBaseParameters()
{
    // The dialog's callback applies and saves the wanted parameters through the station; a change
    // to speech is passed on to the real-time tab.
    BaseParametersDialog dialog(BaseParameters::of(m_station->settings),
                                [this](const BaseParameters &wanted, QString *error) {
                                    BaseParameterChanges changes;
                                    const bool saved = m_station->applyBaseParameters(wanted, &changes, error);
                                    if (changes.speech)
                                        m_realTimeTab->speechSettingChanged();
                                    return saved;
                                },
                                this);
    dialog.exec();
    // Applying base parameters can queue notices on the station; they reach the message pane once
    // the dialog closes.
    tellNotices();
}

void MainWindow::changeDatabase()
{
    Station &station = *m_station;
    DatabaseDialog dialog(station.settings.dbConnection(station.appDir),
                          [&station](const DbConnection &wanted, const QString &password, QString *error) {
                              return ChangeDbConnection(station.settings, station.appDir, wanted, password, error);
                          },
                          this);
    // Only an accepted dialog whose change was saved continues; cancelling or an unsaved change
    // leaves everything as it is.
    if (dialog.exec() != QDialog::Accepted || dialog.result() != DbChange::Saved)
        return;
    // The whole station (lists, queries, server) starts again on the new database.
    ShowNotice(this, LangText(kResource, QStringLiteral("LinkDB"), QStringLiteral("数据库设置成功，需要重新登录软件！")));
    // Closing then skips the exit question and runs shutDown. programEnds is emitted only when
    // close reports the window closed, and the question is turned back on afterwards.
    m_askBeforeExit = false;
    if (close())
        emit programEnds();
    m_askBeforeExit = true;
}

void MainWindow::showAbout()
{
    const DbConnection db = m_station->settings.dbConnection(m_station->appDir);
    // PostgreSQL connections show as user@host/database, with an empty host shown as localhost.
    // Any other driver is shown as SQLite with the database file.
    const QString database = db.driver == QLatin1String("QPSQL")
                                 ? QStringLiteral("PostgreSQL %1@%2/%3")
                                       .arg(EffectiveDbUser(db), db.host.isEmpty() ? QStringLiteral("localhost") : db.host,
                                            db.database)
                                 : QStringLiteral("SQLite %1").arg(db.database);
    AboutDialog dialog(m_station->appDir.path(), database, this);
    dialog.exec();
}

} // namespace velora
