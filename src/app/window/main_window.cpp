#include "app/window/main_window.h"
#include "text/messages.h"

#include "text/apply_language.h"
#include "text/gb_big5.h"
#include "text/lang_text.h"
#include "text/language_list.h"
#include "ui/apply_language_window.h"
#include "ui/localize_main_form.h"
#include "ui/message_box.h"
#include "app/window/login_dialog.h"
#include "app/window/password_dialog.h"
#include "app/window/ribbon.h"
#include "app/core/real_time_monitor.h"
#include "app/core/voice_worker.h"
#include "app/window/popup_notice.h"
#include "records/record_store.h"
#include "app/window/terminal_list_view.h"
#include "link/comm_log.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "link/tcp_client_link.h"
#include "link/terminal_server.h"
#include "store/db/schema_upgrade.h"
#include "store/admin_password.h"
#include "store/device_family.h"
#include "common/ini_file.h"
#include "store/terminal_list.h"
#include "store/terminal_registry.h"
#include "store/widgets/terminal_dialog.h"
#include "terminal_config/probe.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace velora {

namespace {

const QString kMessage = QStringLiteral("Message");
const QString kResource = QStringLiteral("Resource");

struct SchemeColours {
    QColor ribbon;
    QColor stopPanel;
    QColor text;  // the ribbon's third font colour
};

SchemeColours coloursOf(MainWindow::Scheme scheme)
{
    switch (scheme) {
    case MainWindow::Scheme::Black:
        return {QColor(68, 68, 70), QColor(51, 50, 52), QColor(235, 235, 235)};
    case MainWindow::Scheme::Silver:
        return {QColor(221, 224, 227), QColor(181, 186, 190), QColor(30, 30, 30)};
    case MainWindow::Scheme::Blue:
    default:
        return {QColor(221, 233, 250), QColor(194, 217, 251), QColor(21, 66, 139)};
    }
}

QString schemeName(MainWindow::Scheme scheme)
{
    switch (scheme) {
    case MainWindow::Scheme::Black:
        return QStringLiteral("Black");
    case MainWindow::Scheme::Silver:
        return QStringLiteral("Silver");
    default:
        return QStringLiteral("Blue");
    }
}

} // namespace

MainWindow::MainWindow(const AppDir &appDir, QWidget *parent)
    : QMainWindow(parent), m_appDir(appDir), m_station(std::make_unique<Station>(appDir, *this))
{
    // Exchanges never fail for the log's sake, but the operator should know it stopped.
    m_station->commLog.setFailureHandler([this](const QString &file) {
        addInfoLog(LangText(kMessage, QStringLiteral("LogWriteError"), QStringLiteral("通讯日志无法写入：")) + file);
    });
    // A fault inside the server ends the running operation as Stop does.
    connect(&m_station->list, &TerminalList::serverFaulted, this, [this] { m_station->session.operationRunning = false; });
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("通讯软件") + StationVersionSuffix);
    buildRibbon();
    buildBand();
    buildWorkArea();
    buildStatusBar();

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
    split->setSizes({125, 600});
    column->addWidget(split, 1);
    setCentralWidget(central);

    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("Timer1"));
    m_pollTimer->setInterval(3000);
    m_scheduleTimer = new QTimer(this);
    m_scheduleTimer->setObjectName(QStringLiteral("Timer3"));
    m_scheduleTimer->setInterval(1000);
    buildRecordCommands();
    setScheme(Scheme::Blue);
}

MainWindow::~MainWindow()
{
    m_station->server.stop();
}

void MainWindow::buildRibbon()
{
    m_ribbon = new Ribbon(this);
    auto *terminalTab = m_ribbon->addPage(QStringLiteral("RibbonTab1"), QStringLiteral("考勤机管理"));
    m_ribbon->addPage(QStringLiteral("RibbonTab2"), QStringLiteral("实时监控"));
    m_ribbon->addPage(QStringLiteral("RibbonTab3"), QStringLiteral("人员管理"));
    m_ribbon->addPage(QStringLiteral("RibbonTab4"), QStringLiteral("记录管理"));
    m_ribbon->addPage(QStringLiteral("RibbonTab5"), QStringLiteral("U 盘管理"));

    QStyle *st = style();
    auto *registry = terminalTab->addGroup(QStringLiteral("RibbonGroup1"), QStringLiteral("终端管理"));
    connect(registry->addLargeButton(QStringLiteral("S_AddC"), QStringLiteral("增加终端"), st->standardIcon(QStyle::SP_FileDialogNewFolder)),
            &QToolButton::clicked, this, &MainWindow::addTerminal);
    connect(registry->addLargeButton(QStringLiteral("S_ModifyC"), QStringLiteral("修改终端"), st->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QToolButton::clicked, this, &MainWindow::modifyTerminal);
    connect(registry->addLargeButton(QStringLiteral("S_DelC"), QStringLiteral("删除终端"), st->standardIcon(QStyle::SP_TrashIcon)),
            &QToolButton::clicked, this, &MainWindow::deleteTerminals);

    QMenu *menu = m_ribbon->applicationMenu();
    QAction *password = menu->addAction(QStringLiteral("设置管理密码"), this, &MainWindow::changePassword);
    password->setObjectName(QStringLiteral("S_OP"));
    password->setProperty("localizeKind", QStringLiteral("caption"));
    menu->addSeparator();
    QAction *exit = menu->addAction(QStringLiteral("退出系统"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("S_Exit"));
    exit->setProperty("localizeKind", QStringLiteral("caption"));

    auto *schemes = new QButtonGroup(this);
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
    connect(m_language, &QComboBox::currentIndexChanged, this, &MainWindow::languageChosen);
    connect(m_ribbon, &QTabWidget::currentChanged, this, &MainWindow::tabChanged);
}

void MainWindow::buildBand()
{
    auto *band = m_band = new QSplitter(Qt::Horizontal, this);
    band->setObjectName(QStringLiteral("BandSplitter"));
    band->setMinimumHeight(80);
    m_groupTree = new QTreeWidget(band);
    m_groupTree->setObjectName(QStringLiteral("cxTreeView2"));
    m_groupTree->setProperty("localizeKind", QStringLiteral("tree"));
    m_groupTree->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(m_groupTree, {QStringLiteral("所有组")});
    for (int k = 1; k <= 5; ++k)
        new QTreeWidgetItem(root, {QStringLiteral("第%1组").arg(k)});
    connect(m_groupTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int index = item->parent() ? item->parent()->indexOfChild(item) : -1;
        LoadTerminalList(index < 0 ? std::nullopt : std::optional<int>(index));
    });

    m_terminalView = new QTreeView(band);
    m_terminalView->setObjectName(QStringLiteral("cxTerminalList"));
    m_terminalView->setProperty("localizeKind", QStringLiteral("none"));
    m_terminalView->setModel(new TerminalStateIcons(m_terminalView));
    static_cast<TerminalStateIcons *>(m_terminalView->model())->setSourceModel(&m_station->list);
    m_terminalView->setRootIsDecorated(false);
    m_terminalView->setUniformRowHeights(true);
    m_terminalView->setAlternatingRowColors(true);
    m_terminalView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_terminalView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_terminalView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_terminalView, &QTreeView::clicked, this, &MainWindow::rowClicked);
    connect(m_terminalView, &QWidget::customContextMenuRequested, this, &MainWindow::terminalMenu);
    connect(m_terminalView, &QTreeView::doubleClicked, this, [this] {
        // Double-clicking a terminal opens its door, on families that have doors.
        if (m_station->settings.DeviceType != 0 && m_station->settings.DeviceType != 1)
            openDoor();
    });
    band->setStretchFactor(1, 1);
    band->setSizes({150, 950});
}

void MainWindow::buildWorkArea()
{
    m_work = new QStackedWidget(this);
    m_work->setObjectName(QStringLiteral("WorkArea"));
    m_infoLog = new QPlainTextEdit(m_work);
    m_infoLog->setObjectName(QStringLiteral("InfoLog"));
    m_infoLog->setReadOnly(true);
    m_infoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_infoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_infoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_realTimeGrid = new QTableView(m_work);
    m_realTimeGrid->setObjectName(QStringLiteral("cxGrid2"));
    m_personPanel = new QWidget(m_work);
    m_personPanel->setObjectName(QStringLiteral("PersonPanel"));
    m_recordGrid = new QTableView(m_work);
    m_recordGrid->setObjectName(QStringLiteral("cxGrid1"));
    for (QTableView *grid : {m_realTimeGrid, m_recordGrid}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    m_work->addWidget(m_infoLog);
    m_work->addWidget(m_realTimeGrid);
    m_work->addWidget(m_personPanel);
    m_work->addWidget(m_recordGrid);
}

void MainWindow::buildStatusBar()
{
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    m_statusText->setProperty("localizeKind", QStringLiteral("none"));
    m_statusText->setFixedWidth(250);
    m_stopPanel = new QWidget(this);
    m_stopPanel->setObjectName(QStringLiteral("StopPanel"));
    m_stopPanel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_stopPanel);
    row->setContentsMargins(4, 1, 4, 1);
    m_progress = new QProgressBar(m_stopPanel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_stop = new QPushButton(QStringLiteral("停止"), m_stopPanel);
    m_stop->setObjectName(QStringLiteral("BtnStop"));
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, [this] { StopOperation(m_station->session); });
    row->addWidget(m_progress, 1);
    row->addWidget(m_stop);
    statusBar()->addWidget(m_statusText);
    statusBar()->addWidget(m_stopPanel, 1);
}

void MainWindow::setScheme(Scheme scheme)
{
    m_scheme = scheme;
    const SchemeColours c = coloursOf(scheme);
    m_schemeButtons[static_cast<int>(scheme)]->setChecked(true);
    m_ribbon->setStyleSheet(QStringLiteral("QTabWidget#dxRibbon1 > QWidget { background: %1; }"
                                           "QGroupBox { color: %2; border: 1px solid %3; border-radius: 3px;"
                                           " margin-bottom: 1.4em; padding: 2px; }"
                                           "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: bottom center; }"
                                           "QToolButton { color: %2; }")
                                .arg(c.ribbon.name(), c.text.name(), c.stopPanel.darker(115).name()));
    QPalette panel = m_stopPanel->palette();
    panel.setColor(QPalette::Window, c.stopPanel);
    m_stopPanel->setPalette(panel);
    QPalette stop = m_stop->palette();
    stop.setColor(QPalette::ButtonText, c.text);
    m_stop->setPalette(stop);
    statusBar()->update();
}

void MainWindow::addInfoLog(const QString &text)
{
    m_infoLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss]")) + text);
}

void MainWindow::infoLogPlain(const QString &text)
{
    m_infoLog->appendPlainText(text);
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
    m_ribbon->setEnabled(enabled);
    m_terminalView->setEnabled(enabled);
    m_groupTree->setEnabled(enabled);
}

void MainWindow::setStopEnabled(bool enabled)
{
    m_stop->setEnabled(enabled);
}

MainWindow::View MainWindow::frontView() const
{
    return static_cast<View>(m_work->currentIndex());
}

void MainWindow::tabChanged(int index)
{
    // Monitoring runs only while its tab is shown.
    if (index != MonitorTab)
        stopMonitoring();
    switch (index) {
    case MonitorTab:
        m_work->setCurrentWidget(m_realTimeGrid);
        if (m_monitor && m_monitor->isOn())
            m_pollTimer->start();
        break;
    case PersonTab:
        m_work->setCurrentWidget(m_personPanel);
        m_pollTimer->stop();
        break;
    case RecordTab:
        m_work->setCurrentWidget(m_recordGrid);
        m_pollTimer->stop();
        break;
    default:
        m_work->setCurrentWidget(m_infoLog);
        m_pollTimer->stop();
        break;
    }
}

void MainWindow::fillLanguageList()
{
    const QSignalBlocker block(m_language);
    m_language->clear();
    m_language->addItems(LanguageList(m_appDir.path()));
}

void MainWindow::languageChosen(int index)
{
    if (index < 0)
        return;
    QStringList rejected;
    if (!ApplyLanguage(this, m_appDir.path(), m_language->itemText(index), &rejected))
        ShowNotice(this, QStringLiteral("%1: %2").arg(m_language->itemText(index), rejected.join(QStringLiteral(", "))));
}

void MainWindow::applyLoadedSettings()
{
    if (m_station->settings.Style == QLatin1String("Black"))
        setScheme(Scheme::Black);
    else if (m_station->settings.Style == QLatin1String("Silver"))
        setScheme(Scheme::Silver);
    else
        setScheme(Scheme::Blue);

    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    int width = m_station->settings.FormWidth > 0 ? m_station->settings.FormWidth : screen.width();
    int height = m_station->settings.FormHeight > 0 ? m_station->settings.FormHeight : screen.height() - 30;
    width = std::min(width, screen.width());
    height = std::min(height, screen.height() - 30);
    resize(width, height);
    move(screen.topLeft());

    const int language = LanguageIndex(LanguageList(m_appDir.path()), m_station->settings.Language);
    if (language >= 0) {
        m_language->setCurrentIndex(language);
        languageChosen(language);
    } else {
        ApplyBuiltInLanguage(this, m_appDir.path());
    }
}

bool MainWindow::login()
{
    if (!AdminPassword::isSet(m_station->settings.AdminPwd))
        return true;
    const SchemeColours c = coloursOf(m_scheme);
    LoginDialog dialog(m_station->settings.AdminPwd, c.stopPanel, c.text, this);
    dialog.exec();
    return dialog.succeeded();
}

bool MainWindow::startUp()
{
    fillLanguageList();
    m_station->loadSettings();
    applyLoadedSettings();
    QString error;
    if (!m_appDir.prepare(&error))
        ShowNotice(this, error);
    GbToBig5TableSize();  // the conversion tables are built now, not during an operation
    if (!login())
        return false;

    m_stop->setEnabled(false);
    if (m_station->openDatabase()) {
        m_store = std::make_unique<RecordStore>(m_station->tdm, m_station->statusCache);
        m_monitor = std::make_unique<RealTimeMonitor>(*m_station, *m_store);
        m_monitor->announce = [this](const Announcement &a) {
            m_popups->show(a.popupText, a.picturePath.isEmpty() ? QPixmap() : QPixmap(a.picturePath));
            if (!a.voiceText.isEmpty() && m_voice)
                m_voice->say(a.voiceText);
        };
        scheduleNext();
        m_groupTree->expandAll();
        m_station->startServer();  // a busy port only keeps dialing terminals out
    } else {
        ShowNotice(this, LangText(kResource, QStringLiteral("LinkDBError"), QStringLiteral("数据库连接失败，请重新配置数据库！")));
    }
    if (m_station->settings.EnableTTS) {
        m_voice = std::make_unique<VoiceWorker>();
        m_voice->start();
    }
    if (m_station->settings.scrubbedDbPassword)
        addInfoLog(QStringLiteral("DBConnection: the password was removed from ZADeriz.dat; the database client reads it from ~/.pgpass or PGPASSWORD."));
    return true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    ApplyFamilyVisibility();
    if (m_station->databaseConnected) {
        EnsureUserCtrlLog(m_station->tdm);
        setUpRealTimeGrid();
        m_store->reloadTerminalStatus();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!AskOkCancel(this, LangText(kResource, QStringLiteral("ExitSystem"), QStringLiteral("确定要退出通讯软件吗？")))) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}

void MainWindow::shutDown()
{
    stopMonitoring();
    m_scheduleTimer->stop();
    if (m_voice)
        m_voice->stop();
    IniFile file(m_appDir.settingsFile());
    const QString system = QStringLiteral("System");
    file.setValue(system, QStringLiteral("LastRunTime"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (m_language->currentIndex() >= 0)
        file.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("Language"), m_language->currentText());
    file.setValue(system, QStringLiteral("FormWidth"), QString::number(width()));
    file.setValue(system, QStringLiteral("FormHeight"), QString::number(height()));
    file.setValue(system, QStringLiteral("Style"), schemeName(m_scheme));
    m_station->server.stop();
}

void MainWindow::LoadTerminalList(std::optional<int> group)
{
    m_station->loadTerminalList(group);
}

void MainWindow::DetectDeviceFamily()
{
    const int family = velora::DetectDeviceFamily(m_station->list.models());
    if (family == m_station->settings.DeviceType)
        return;
    m_station->settings.DeviceType = family;
    IniFile(m_appDir.settingsFile()).setValue(QStringLiteral("System"), QStringLiteral("DeviceType"), QString::number(family));
    ApplyFamilyVisibility();
}

void MainWindow::ApplyFamilyVisibility()
{
    const FamilyVisibility v = FamilyVisibility::forFamily(m_station->settings.DeviceType);
    for (const QString &name : FamilyVisibility::familyCommands()) {
        for (QToolButton *button : findChildren<QToolButton *>(name))
            button->setVisible(!v.hiddenCommands.contains(name));
        for (QAction *action : findChildren<QAction *>(name))
            action->setVisible(!v.hiddenCommands.contains(name));
    }
    m_ribbon->setPageVisible(m_ribbon->page(QStringLiteral("RibbonTab5")), !v.hiddenTabs.contains(QStringLiteral("U 盘管理")));
}

QString MainWindow::terminalHint(int row) const
{
    if (row < 0 || row >= m_station->list.rowCount())
        return {};
    const TerminalRow &r = m_station->list.row(row);
    QStringList lines{LangText(kResource, QStringLiteral("MachineID"), QStringLiteral("机器编号：")) + r.clientNumber,
                      LangText(kResource, QStringLiteral("MachineName"), QStringLiteral("机器名称：")) + r.clientName,
                      LangText(kResource, QStringLiteral("MachineSID"), QStringLiteral("机器序列号：")) + r.clientId};
    if (r.linkMode == QLatin1String("0")) {
        lines << LangText(kResource, QStringLiteral("MachineFlag10"), QStringLiteral("连接方式：串口"));
    } else if (r.linkMode == QLatin1String("1")) {
        lines << LangText(kResource, QStringLiteral("MachineFlag20"), QStringLiteral("连接方式：网络"))
              << LangText(kResource, QStringLiteral("MachineFlag21"), QStringLiteral("IP地址：")) + r.address;
    } else if (r.linkMode == QLatin1String("2")) {
        lines << LangText(kResource, QStringLiteral("MachineFlag22"), QStringLiteral("连接方式：RS485"))
              << LangText(kResource, QStringLiteral("MachineFlag11"), QStringLiteral("串口号：")) + r.address;
    } else if (r.linkMode == QLatin1String("3")) {
        lines << LangText(kResource, QStringLiteral("MachineFlag23"), QStringLiteral("连接方式：USB"));
    } else if (r.linkMode == QLatin1String("4")) {
        lines << LangText(kResource, QStringLiteral("MachineFlag24"), QStringLiteral("连接方式：网络（客户端）"));
    }
    lines << (r.connected != QLatin1String("0") ? LangText(kResource, QStringLiteral("MachineLink2"), QStringLiteral("连接状态：正常"))
                                                 : LangText(kResource, QStringLiteral("MachineLink1"), QStringLiteral("连接状态：异常")));
    return lines.join(QLatin1Char('\n'));
}

void MainWindow::rowClicked()
{
    const QModelIndex current = m_terminalView->currentIndex();
    m_terminalView->setToolTip(current.isValid() ? terminalHint(current.row()) : QString());
}

void MainWindow::addTerminal()
{
    if (!m_station->databaseConnected)
        return;
    TerminalRegistry registry(m_station->tdm.database());
    TerminalDialog dialog(TerminalDialog::Mode::Add, registry, this);
    dialog.setForm(registry.proposal());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto row = registry.loadRow(dialog.saved().number);
    if (!row)
        return;
    m_station->list.appendRow(*row);
    const int added = m_station->list.rowCount() - 1;
    m_terminalView->setCurrentIndex(m_station->list.index(added, 0));
    // A terminal that dials in needs a moment to find the station.
    if (dialog.saved().linkMode == int(LinkMode::NetClient)) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    QCoreApplication::processEvents();
    if (ProbeSelectedTerminal(m_station->session, added))
        DetectDeviceFamily();
}

void MainWindow::modifyTerminal()
{
    const QList<int> ticked = m_station->list.tickedRows();
    if (ticked.size() != 1) {
        ShowNotice(this, MessageText(Msg::TickOneTerminalOnly));
        return;
    }
    if (!m_station->databaseConnected)
        return;
    TerminalRegistry registry(m_station->tdm.database());
    TerminalDialog dialog(TerminalDialog::Mode::Modify, registry, this);
    const int rowIndex = ticked.first();
    dialog.setForm(TerminalRegistry::formFor(m_station->list.row(rowIndex)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto stored = registry.loadRow(dialog.saved().number);
    if (!stored)
        return;
    // The caches of what the terminal told stay; the registry's cells change.
    TerminalRow row = m_station->list.row(rowIndex);
    row.clientName = stored->clientName;
    row.clientId = stored->clientId;
    row.linkMode = stored->linkMode;
    row.address = stored->address;
    row.baudrate = stored->baudrate;
    row.recStatus = stored->recStatus;
    row.floorId = stored->floorId;
    m_station->list.updateRow(rowIndex, row);
}

void MainWindow::deleteTerminals()
{
    const QList<int> ticked = m_station->list.tickedRows();
    if (ticked.isEmpty()) {
        ShowNotice(this, MessageText(Msg::NoTerminalTicked));
        return;
    }
    QString list = QStringLiteral("\r\n");
    for (int row : ticked)
        list += m_station->list.row(row).caption() + QStringLiteral("\r\n");
    const QString question = MessageText(Msg::ConfirmBatch)
                                 .replace(QStringLiteral("%s"), list);
    if (!AskOkCancel(this, question) || !m_station->databaseConnected)
        return;
    TerminalRegistry registry(m_station->tdm.database());
    for (int row = m_station->list.rowCount() - 1; row >= 0; --row) {
        QCoreApplication::processEvents();
        if (!m_station->list.row(row).ticked)
            continue;
        registry.remove(m_station->list.row(row).clientNumber);
        m_station->list.removeRowAt(row);
    }
}

void MainWindow::changePassword()
{
    PasswordDialog dialog(m_station->settings.AdminPwd, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_station->settings.AdminPwd = dialog.newStored();
    if (!IniFile(m_appDir.settingsFile()).setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("AdminPwd"), m_station->settings.AdminPwd))
        ShowNotice(this, m_appDir.settingsFile());
}

} // namespace velora
