// The main window's record commands, terminal commands, real-time monitoring
// and scheduled download.

#include "app/core/real_time_monitor.h"
#include "text/messages.h"
#include "app/core/voice_worker.h"
#include "text/lang_text.h"
#include "ui/message_box.h"
#include "app/window/download_schedule_dialog.h"
#include "app/window/main_window.h"
#include "app/window/popup_notice.h"
#include "app/window/ribbon.h"
#include "session/batch_run.h"
#include "records/record_batches.h"
#include "records/record_query.h"
#include "records/record_store.h"
#include "store/db/mem_table.h"
#include "store/device_family.h"
#include "terminal_config/terminal_commands.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace velora {

namespace {

// The real-time grid's captions over MemRecord's fields, in the grid's order;
// the first "比对方式" (the number) stays hidden.
const QList<QPair<const char *, QString>> kRealTimeColumns{
    {"Ucode", QStringLiteral("编号")},          {"Uname", QStringLiteral("姓名")},
    {"Udate", QStringLiteral("日期/时间")},     {"UStatusText", QStringLiteral("状态说明")},
    {"Sensorid", QStringLiteral("机器号")},     {"SensorNumber", QStringLiteral("机器序列号")},
    {"SensorName", QStringLiteral("机器名称")}, {"Udept", QStringLiteral("部门")},
    {"Uduty", QStringLiteral("职务")},          {"UWorktype", QStringLiteral("工作码")},
    {"UAttFlag", QStringLiteral("比对方式")},   {"UAttFlagName", QStringLiteral("比对方式")},
};

// A proxy that only renames the horizontal captions. It takes the source's field name and returns
// the caption paired with it in kRealTimeColumns; it filters no rows and no columns, so proxy
// columns match source columns one for one.
class RealTimeColumns : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // For example, a source header "Uname" shows as "姓名". A field missing from the table, and
        // any other role or orientation, falls through to the source's own header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString field = sourceModel()->headerData(section, orientation, role).toString();
            for (const auto &[name, caption] : kRealTimeColumns)
                if (field == QLatin1String(name))
                    return caption;
        }
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

// Adds a caption and a read-only, 130-pixel-wide field to the group, with the label as the field's
// buddy and named "L_" plus the field's name. It returns the field so the caller can fill it in
// later.
QLineEdit *readOnlyField(const char *name, RibbonGroup *group, const QString &caption)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setProperty("localizeKind", QStringLiteral("editField"));
    field->setReadOnly(true);
    field->setFixedWidth(130);
    auto *label = new QLabel(caption);
    label->setObjectName(QStringLiteral("L_") + QString::fromLatin1(name));
    label->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(field);
    group->addWidget(label);
    group->addWidget(field);
    return field;
}

} // namespace

// Adds the terminal management group to the first ribbon page and wires each of its large buttons
// to its command. It then builds the monitoring and record pages, puts the scheduled-download
// action first in the application menu and connects the two timers, which start only in
// startMonitoring and scheduleNext.
void MainWindow::buildRecordCommands()
{
    QStyle *st = style();
    auto *terminalTab = m_ribbon->page(QStringLiteral("RibbonTab1"));
    auto *group = terminalTab->addGroup(QStringLiteral("RibbonGroup2"), QStringLiteral("考勤机管理"));
    connect(group->addLargeButton(QStringLiteral("S_SyncTime"), QStringLiteral("同步时间"), st->standardIcon(QStyle::SP_BrowserReload)),
            &QToolButton::clicked, this, &MainWindow::syncTime);
    connect(group->addLargeButton(QStringLiteral("S_Init"), QStringLiteral("初始化设备"), st->standardIcon(QStyle::SP_DialogResetButton)),
            &QToolButton::clicked, this, &MainWindow::initTerminals);
    connect(group->addLargeButton(QStringLiteral("S_ReadNewRec"), QStringLiteral("读取  新记录"), st->standardIcon(QStyle::SP_ArrowDown)),
            &QToolButton::clicked, this, &MainWindow::readNewRecords);
    connect(group->addLargeButton(QStringLiteral("S_ReadRec"), QStringLiteral("读取   全部记录"), st->standardIcon(QStyle::SP_DriveHDIcon)),
            &QToolButton::clicked, this, &MainWindow::readAllRecords);
    connect(group->addLargeButton(QStringLiteral("S_DelRec"), QStringLiteral("清除记录"), st->standardIcon(QStyle::SP_DialogDiscardButton)),
            &QToolButton::clicked, this, &MainWindow::clearRecords);
    buildMonitorTab();
    buildRecordTab();

    QAction *autoDown = new QAction(QStringLiteral("定时下载记录"), this);
    autoDown->setObjectName(QStringLiteral("S_AutoDown"));
    autoDown->setProperty("localizeKind", QStringLiteral("caption"));
    connect(autoDown, &QAction::triggered, this, &MainWindow::autoDownSettings);
    QMenu *menu = m_ribbon->applicationMenu();
    // value(0) gives a null action on an empty menu, and insertAction then appends, so the action
    // lands first in either case.
    menu->insertAction(menu->actions().value(0), autoDown);

    connect(m_pollTimer, &QTimer::timeout, this, &MainWindow::monitorTick);
    connect(m_scheduleTimer, &QTimer::timeout, this, &MainWindow::scheduleTick);
    m_popups = new PopupNotifier(this);
}

// The start and end buttons act as one toggle: exactly one is checked and disabled at any time.
// Monitoring begins off, so End starts checked and disabled.
void MainWindow::buildMonitorTab()
{
    QStyle *st = style();
    auto *page = m_ribbon->page(QStringLiteral("RibbonTab2"));
    auto *control = page->addGroup(QStringLiteral("RibbonGroup3"), QStringLiteral("实时管理"));
    m_startButton = control->addLargeButton(QStringLiteral("S_Start"), QStringLiteral("启用实时"), st->standardIcon(QStyle::SP_MediaPlay));
    m_endButton = control->addLargeButton(QStringLiteral("S_End"), QStringLiteral("禁用实时"), st->standardIcon(QStyle::SP_MediaStop));
    m_startButton->setCheckable(true);
    m_endButton->setCheckable(true);
    m_endButton->setChecked(true);
    m_endButton->setEnabled(false);
    connect(m_startButton, &QToolButton::clicked, this, &MainWindow::startMonitoring);
    connect(m_endButton, &QToolButton::clicked, this, &MainWindow::stopMonitoring);

    auto *info = page->addGroup(QStringLiteral("RibbonGroup4"), QStringLiteral("实时监控记录信息"));
    const char *names[6] = {"E_Start", "E_End", "E_UserCount", "E_IN", "E_Out", "E_Other"};
    const QString captions[6] = {QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("员工总数"),
                                 QStringLiteral("签到次数"), QStringLiteral("签退次数"), QStringLiteral("其它状态次数")};
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(1);
    // Six fields go in a grid of three rows and two columns: row i % 3, column i / 3. For example,
    // i = 4 (E_Out) goes to row 1, column 1, and the first three fields fill column 0.
    for (int i = 0; i < 6; ++i) {
        // readOnlyField needs a group, so each field gets a flat, borderless holder of its own.
        auto *holder = new RibbonGroup(QString(), QString());
        holder->setFlat(true);
        holder->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
        // The index order here is the order updateMonitorFields writes to: start, end, persons,
        // in, out, other.
        m_monitorFields[i] = readOnlyField(names[i], holder, captions[i]);
        layout->addWidget(holder, i % 3, i / 3);
    }
    info->addWidget(grid);
}

void MainWindow::buildRecordTab()
{
    QStyle *st = style();
    auto *page = m_ribbon->page(QStringLiteral("RibbonTab4"));
    auto *query = page->addGroup(QStringLiteral("RibbonGroup5"), QStringLiteral("记录查询"));
    // Each date picker starts at today's date, shows yyyy-MM-dd with a calendar popup, and sits
    // under its label in its own column of the query group.
    auto dateField = [&](const char *name, const QString &caption) {
        auto *edit = new QDateEdit(QDate::currentDate());
        edit->setObjectName(QString::fromLatin1(name));
        edit->setProperty("localizeKind", QStringLiteral("datePicker"));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        auto *label = new QLabel(caption);
        label->setObjectName(QStringLiteral("L_") + QString::fromLatin1(name));
        label->setProperty("localizeKind", QStringLiteral("none"));
        label->setBuddy(edit);
        auto *column = new QWidget;
        auto *rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->addWidget(label);
        rows->addWidget(edit);
        query->addWidget(column);
        return edit;
    };
    m_from = dateField("E_From", QStringLiteral("开始日期"));
    m_to = dateField("E_To", QStringLiteral("结束日期"));
    connect(query->addLargeButton(QStringLiteral("S_Search"), QStringLiteral("查询记录"), st->standardIcon(QStyle::SP_FileDialogContentsView)),
            &QToolButton::clicked, this, &MainWindow::searchRecords);
    auto *exportGroup = page->addGroup(QStringLiteral("RibbonGroup6"), QStringLiteral("导出记录"));
    m_exportButton = exportGroup->addLargeButton(QStringLiteral("S_Export"), QStringLiteral("导出记录"), st->standardIcon(QStyle::SP_DialogSaveButton));
    // Export starts disabled, and searchRecords disables it again after every search.
    m_exportButton->setEnabled(false);

    m_recordModel = new RecordQueryModel(this);
    m_recordGrid->setModel(m_recordModel);
    m_recordGrid->setProperty("localizeKind", QStringLiteral("none"));
    m_recordGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_recordGrid->verticalHeader()->setDefaultSectionSize(20);
}

// Hides every MemRecord column. It then walks kRealTimeColumns in order, shows each matching field
// and moves it to the next visual slot, so the grid follows the table's order whatever MemRecord's
// own order is. Fields that are not in the table stay hidden. For example, with Ucode at source
// column 2 and Uname at 0, Ucode moves to visual 0 and Uname to visual 1.
void MainWindow::setUpRealTimeGrid()
{
    auto *columns = new RealTimeColumns(m_realTimeGrid);
    MemTable &records = m_station->tdm.MemRecord();
    columns->setSourceModel(&records);
    m_realTimeGrid->setModel(columns);
    QHeaderView *header = m_realTimeGrid->horizontalHeader();
    // MemRecord keeps its own field order; the grid shows its columns in its order.
    for (int i = 0; i < records.columnCount(); ++i)
        m_realTimeGrid->setColumnHidden(i, true);
    int visual = 0;
    for (const auto &[name, caption] : kRealTimeColumns) {
        for (int i = 0; i < records.columnCount(); ++i) {
            if (records.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() != QLatin1String(name))
                continue;
            // UAttFlag stays hidden but still takes a visual slot (10), so UAttFlagName lands at
            // 11.
            m_realTimeGrid->setColumnHidden(i, QLatin1String(name) == QLatin1String("UAttFlag"));
            // The move starts from the section's current visual index, because earlier moves have
            // shifted the positions.
            header->moveSection(header->visualIndex(i), visual++);
        }
    }
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_realTimeGrid->verticalHeader()->setDefaultSectionSize(20);
    // The rows are sorted by Udate, oldest first. Without a Udate column they stay unsorted.
    for (int i = 0; i < records.columnCount(); ++i)
        if (records.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == QLatin1String("Udate"))
            columns->sort(i, Qt::AscendingOrder);
}

int MainWindow::popupCount() const
{
    return m_popups->openCount();
}

// Does nothing without a record store. The result of the batch is dropped.
void MainWindow::runBatch(const BatchPlan &plan)
{
    if (!m_store)
        return;
    BatchRun(m_station->session, plan);
}

void MainWindow::readNewRecords()
{
    // Reads only new records and passes the AutoDelRec setting on to the batch.
    if (m_store)
        runBatch(ReadNewRecordsBatch(*m_store, m_station->settings.AutoDelRec));
}

void MainWindow::readAllRecords()
{
    if (m_store)
        runBatch(ReadAllRecordsBatch(*m_store, m_station->settings.AutoDelRec));
}

void MainWindow::clearRecords()
{
    // The plan is built even without a store; runBatch then drops it.
    runBatch(ClearRecordsBatch());
}

void MainWindow::syncTime()
{
    if (!m_store)
        return;
    // The device family is detected again only when the time sync batch reports success.
    if (BatchRun(m_station->session, SyncTimeBatch()))
        DetectDeviceFamily();
}

void MainWindow::initTerminals()
{
    runBatch(InitialiseBatch());
}

int MainWindow::selectedRow() const
{
    const QModelIndex current = m_terminalView->currentIndex();
    // Gives -1 when no terminal row is current; the door and administrator commands then do
    // nothing.
    return current.isValid() ? current.row() : -1;
}

void MainWindow::openDoor()
{
    if (selectedRow() >= 0)
        OpenDoorCommand(m_station->session, selectedRow());
}

void MainWindow::clearAdministrators()
{
    if (selectedRow() >= 0)
        ClearAdministratorsCommand(m_station->session, selectedRow());
}

void MainWindow::terminalMenu(const QPoint &at)
{
    // A right-click on a row makes it current first, so the door and administrator commands act on
    // the row under the cursor. A click on empty space keeps the previous current row.
    const QModelIndex index = m_terminalView->indexAt(at);
    if (index.isValid())
        m_terminalView->setCurrentIndex(index);
    QMenu menu(this);
    const QString section = QStringLiteral("FrmMain");
    auto add = [&](const char *name, const QString &caption) {
        QAction *a = menu.addAction(LangText(section, QString::fromLatin1(name) + QStringLiteral(".Caption"), caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction *all = add("S_All", QStringLiteral("全选"));
    QAction *other = add("S_Other", QStringLiteral("反选"));
    menu.addSeparator();
    QAction *door = add("S_OpenDoor", QStringLiteral("软件开门"));
    QAction *admins = add("S_ClearMG", QStringLiteral("清除管理员"));
    const FamilyVisibility v = FamilyVisibility::forFamily(m_station->settings.DeviceType);
    for (QAction *a : {door, admins}) {
        // Door and administrator commands are enabled only with a current row and a store. They
        // are hidden when the family's hiddenCommands list names them, which is why each action
        // carries its object name.
        a->setEnabled(selectedRow() >= 0 && m_store);
        a->setVisible(!v.hiddenCommands.contains(a->objectName()));
    }
    // exec blocks until the menu closes. A dismissed menu gives null, which matches no branch.
    QAction *chosen = menu.exec(m_terminalView->viewport()->mapToGlobal(at));
    if (chosen == all)
        m_station->list.tickAll();
    else if (chosen == other)
        m_station->list.invertTicks();
    else if (chosen == door)
        openDoor();
    else if (chosen == admins)
        clearAdministrators();
}

void MainWindow::searchRecords()
{
    if (!m_station->databaseConnected)
        return;
    QString error;
    // A failed reload shows the model's error text as a notice. The export button is disabled
    // either way.
    if (!m_recordModel->reload(m_station->tdm, m_from->date(), m_to->date(), &error))
        ShowNotice(this, error);
    m_exportButton->setEnabled(false);  // the export arrives with its own command
}

void MainWindow::startMonitoring()
{
    // The click has already toggled Start to checked, so a failed or missing monitor unchecks it
    // again.
    if (!m_monitor || !m_monitor->start()) {
        m_startButton->setChecked(false);
        return;
    }
    m_startButton->setEnabled(false);
    m_startButton->setChecked(true);
    m_endButton->setEnabled(true);
    m_endButton->setChecked(false);
    updateMonitorFields();
    m_pollTimer->start();
}

void MainWindow::stopMonitoring()
{
    // Does nothing unless monitoring is on. The button states are the reverse of
    // startMonitoring's.
    if (!m_monitor || !m_monitor->isOn())
        return;
    m_monitor->stop();
    m_startButton->setEnabled(true);
    m_startButton->setChecked(false);
    m_endButton->setEnabled(false);
    m_endButton->setChecked(true);
    m_pollTimer->stop();
    updateMonitorFields();
}

void MainWindow::monitorTick()
{
    // The timer is stopped first so that a slow tick cannot queue another timeout behind it.
    m_pollTimer->stop();
    if (!m_monitor)
        return;
    m_monitor->tick();
    updateMonitorFields();
    // The next tick comes a full interval after this one ended.
    if (m_monitor->isOn() && m_ribbon->currentIndex() == MonitorTab)
        m_pollTimer->start();
}

void MainWindow::updateMonitorFields()
{
    if (!m_monitor)
        return;
    const auto &c = m_monitor->counters();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    m_monitorFields[0]->setText(c.start.isValid() ? c.start.toString(format) : QString());
    // The end time stays blank while monitoring runs. For a run from 09:00 to 10:30 that has
    // ended, the first two fields read "… 09:00:00" and "… 10:30:00".
    m_monitorFields[1]->setText(m_monitor->isOn() || !c.end.isValid() ? QString() : c.end.toString(format));
    m_monitorFields[2]->setText(QString::number(c.persons));
    m_monitorFields[3]->setText(QString::number(c.in));
    m_monitorFields[4]->setText(QString::number(c.out));
    m_monitorFields[5]->setText(QString::number(c.other));
}

void MainWindow::autoDownSettings()
{
    if (!m_station->databaseConnected)
        return;
    DownloadScheduleDialog dialog(m_station->tdm, this);
    // The schedule is recomputed only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        scheduleNext();
}

void MainWindow::scheduleNext()
{
    // The old timer is stopped first, so a cancelled slot never fires. The download times are read
    // again from the database on each call.
    m_scheduleTimer->stop();
    if (!m_station->databaseConnected)
        return;
    m_schedule.ScheduleNext(DownloadTimes::load(m_station->tdm), QDateTime::currentDateTime());
    if (m_schedule.armed())
        m_scheduleTimer->start();
}

void MainWindow::scheduleTick()
{
    // The timer fires repeatedly; a download happens only once the scheduled moment is due.
    if (m_schedule.due(QDateTime::currentDateTime()))
        scheduledDownload();
}

void MainWindow::scheduledDownload()
{
    TerminalSession &session = m_station->session;
    // A busy session, active monitoring or a missing store skips this slot and only logs the
    // reason.
    if (session.busy() || session.monitoring || !m_store) {
        addInfoLog(MessageText(Msg::OtherOperationRunning));
    } else {
        // The timer is stopped so that it cannot fire again while the batch runs.
        m_scheduleTimer->stop();
        BatchPlan plan = ReadNewRecordsBatch(*m_store, m_station->settings.AutoDelRec);
        // The scheduled run reads new records from every terminal without asking, logs its end
        // text and starts with the reading message.
        plan.askConfirmation = false;
        plan.everyTerminal = true;
        plan.logEndText = true;
        plan.startText = MessageText(Msg::ReadingRecords);
        BatchRun(session, plan);
    }
    // On either path the next slot is armed from the current time.
    scheduleNext();
}

} // namespace velora
