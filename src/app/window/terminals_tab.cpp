/*
 * Builds the terminal management ribbon tab and carries out its commands. The constructor wires
 * each large button to a member command, to a free dialog function that takes the window frame, or
 * to PersonTransferCommands. The registry commands edit the database through TerminalRegistry and
 * then reload the record store's forced status. The record, clock and initialise commands go
 * through runBatch as worker batches over the ticked terminals. makeTerminalMenu rebuilds the
 * list's context menu for each showing: it adds its own commands first and then calls
 * AddIdentityCommands, which places its commands around the open-door and clear-administrator
 * actions.
 */
#include "app/window/terminals_tab.h"

#include "records/record_store.h"

#include "app/core/station.h"
#include "app/window/configuration_commands.h"
#include "app/window/family_view.h"
#include "app/window/person_transfer_commands.h"
#include "app/window/ribbon.h"
#include "app/window/terminal_identity_menu.h"
#include "common/event_pump.h"
#include "records/record_batches.h"
#include "session/batch_run.h"
#include "store/terminal_registry.h"
#include "store/widgets/terminal_dialog.h"
#include "terminal_config/administrator_commands.h"
#include "terminal_config/clock_commands.h"
#include "terminal_config/door_commands.h"
#include "terminal_config/initialise_commands.h"
#include "terminal_config/probe.h"
#include "text/lang_text.h"
#include "text/messages.h"
#include "ui/message_box.h"

#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace velora {

namespace {
// A terminal that dials in needs a moment to find the station after it was added.
constexpr qint64 kDialInGraceMs = 3000;

// A command's caption in the current language, for the confirmation that names it.
QString commandCaption(const char *name, const QString &builtIn)
{
    // simplified() collapses line breaks and runs of spaces, so the caption reads as one line at
    // the head of the confirmation.
    return LangText(QStringLiteral("FrmMain"), QString::fromLatin1(name) + QStringLiteral(".Caption"), builtIn).simplified();
}
} // namespace

TerminalsTab::TerminalsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab1"), QStringLiteral("考勤机管理"), parent)
{
    QStyle *st = ribbon.style();
    // Each of these buttons sends its clicked signal to a member command of this tab.
    auto button = [this, st](RibbonGroup *group, const char *name, const QString &caption, QStyle::StandardPixmap icon,
                             void (TerminalsTab::*command)()) {
        connect(group->addLargeButton(QString::fromLatin1(name), caption, st->standardIcon(icon)), &QToolButton::clicked,
                this, command);
    };
    auto *registry = m_page.addGroup(QStringLiteral("RibbonGroup1"), QStringLiteral("终端管理"));
    button(registry, "S_AddC", QStringLiteral("增加终端"), QStyle::SP_FileDialogNewFolder, &TerminalsTab::addTerminal);
    button(registry, "S_ModifyC", QStringLiteral("修改终端"), QStyle::SP_FileDialogDetailedView, &TerminalsTab::modifyTerminal);
    button(registry, "S_DelC", QStringLiteral("删除终端"), QStyle::SP_TrashIcon, &TerminalsTab::deleteTerminals);

    auto *terminals = m_page.addGroup(QStringLiteral("RibbonGroup2"), QStringLiteral("考勤机管理"));
    button(terminals, "S_SyncTime", QStringLiteral("同步时间"), QStyle::SP_BrowserReload, &TerminalsTab::syncTime);
    button(terminals, "S_Init", QStringLiteral("初始化设备"), QStyle::SP_DialogResetButton, &TerminalsTab::initTerminals);
    // These buttons call a free function with the window frame instead of a member.
    auto dialog = [this, st, terminals](const char *name, const QString &caption, QStyle::StandardPixmap icon,
                                        void (*open)(WindowFrame &)) {
        connect(terminals->addLargeButton(QString::fromLatin1(name), caption, st->standardIcon(icon)),
                &QToolButton::clicked, this, [this, open] { open(m_frame); });
    };
    dialog("S_Set", QStringLiteral("考勤机参数"), QStyle::SP_FileDialogInfoView, OpenParametersDialog);
    dialog("S_SetRing", QStringLiteral("打铃设置"), QStyle::SP_MediaVolume, OpenBellDialog);
    dialog("S_SetGroup", QStringLiteral("时段/组 设置"), QStyle::SP_FileDialogListView, OpenDoorZoneDialog);
    dialog("S_Status", QStringLiteral("状态自动切换设置"), QStyle::SP_BrowserReload, OpenStatusSwitchDialog);
    button(terminals, "S_ReadNewRec", QStringLiteral("读取  新记录"), QStyle::SP_ArrowDown, &TerminalsTab::readNewRecords);
    button(terminals, "S_ReadRec", QStringLiteral("读取   全部记录"), QStyle::SP_FileDialogContentsView, &TerminalsTab::readAllRecords);
    button(terminals, "S_DelRec", QStringLiteral("清除记录"), QStyle::SP_DialogDiscardButton, &TerminalsTab::clearRecords);
    // Parented to this tab, which deletes it.
    auto *persons = new PersonTransferCommands(frame, this);
    connect(terminals->addLargeButton(QStringLiteral("S_Backup"), QStringLiteral("备份人员"),
                                      st->standardIcon(QStyle::SP_DialogSaveButton)),
            &QToolButton::clicked, persons, &PersonTransferCommands::backup);
    connect(terminals->addLargeButton(QStringLiteral("S_Restore"), QStringLiteral("恢复人员"),
                                      st->standardIcon(QStyle::SP_DialogOpenButton)),
            &QToolButton::clicked, persons, &PersonTransferCommands::restore);
}

void TerminalsTab::addTerminal()
{
    Station &station = m_frame.station();
    // Without a database nothing opens.
    if (!station.databaseConnected)
        return;
    TerminalRegistry registry(station.tdm.database());
    TerminalDialog dialog(TerminalDialog::Mode::Add, registry, m_frame.dialogParent());
    dialog.setNetPort(station.settings.NETPort);
    // The form starts from what the registry proposes for a new terminal.
    dialog.setForm(registry.proposal());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int added = station.appendRegisteredTerminal(dialog.saved().number);
    // A negative row means the terminal did not reach the list, and nothing further happens.
    if (added < 0)
        return;
    reloadForcedStatus();
    m_frame.setCurrentTerminalRow(added);
    // A terminal that dials in is given kDialInGraceMs, 3000 ms, to reach the station before the
    // probe below.
    if (dialog.saved().linkMode == int(LinkMode::NetClient))
        station.waitForDialIn(added, kDialInGraceMs);
    pumpEvents();  // the list shows the new row before the probe holds the station
    // The family-dependent views are refreshed only when ProbeSelectedTerminal returns true.
    if (ProbeSelectedTerminal(station.session, added))
        m_frame.terminalModelsChanged();
}

void TerminalsTab::modifyTerminal()
{
    Station &station = m_frame.station();
    const QList<int> ticked = station.list.tickedRows();
    // Exactly one ticked terminal is needed: none, or two or more, give a notice and stop, before
    // the database is even checked.
    if (ticked.size() != 1) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::TickOneTerminalOnly));
        return;
    }
    if (!station.databaseConnected)
        return;
    TerminalRegistry registry(station.tdm.database());
    TerminalDialog dialog(TerminalDialog::Mode::Modify, registry, m_frame.dialogParent());
    dialog.setNetPort(station.settings.NETPort);
    // The form is filled from the ticked row's current list entry.
    dialog.setForm(TerminalRegistry::formFor(station.list.row(ticked.first())));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only that row is refreshed after the edit.
    station.refreshRegisteredTerminal(ticked.first());
    reloadForcedStatus();
}

void TerminalsTab::deleteTerminals()
{
    Station &station = m_frame.station();
    const QList<int> ticked = station.list.tickedRows();
    if (ticked.isEmpty()) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::NoTerminalTicked));
        return;
    }
    // Starts with a line break so each caption sits on its own line: ticking A and B puts
    // "\r\nA\r\nB\r\n" in place of %s.
    QString captions = QStringLiteral("\r\n");
    for (int row : ticked)
        captions += station.list.row(row).caption() + QStringLiteral("\r\n");
    const QString question = commandCaption("S_DelC", QStringLiteral("删除终端")) + QStringLiteral("\r\n\r\n") +
                             MessageText(Msg::ConfirmBatch).replace(QStringLiteral("%s"), captions);
    if (!AskOkCancel(m_frame.dialogParent(), question))
        return;
    // Terminals whose deletion fails stay in the list and are named in the notice below.
    const QStringList failures = station.removeTickedTerminals();
    reloadForcedStatus();
    if (!failures.isEmpty())
        ShowNotice(m_frame.dialogParent(),
                   QStringLiteral("These terminals could not be deleted from the database and stay:\n") +
                       failures.join(QLatin1Char('\n')));
}

// Records stored from now on follow the terminals' forced status as just edited.
void TerminalsTab::reloadForcedStatus()
{
    if (RecordStore *store = m_frame.recordStore())
        store->reloadTerminalStatus();
}

void TerminalsTab::runBatch(const BatchPlan &plan, std::function<void(bool)> ended)
{
    Station &station = m_frame.station();
    // Without a record store no batch starts, and ended is never called.
    if (m_frame.recordStore())
        station.startBatch(station.workerPlan(plan, station.settings.TerminalsAtOnce), std::move(ended));
}

void TerminalsTab::readNewRecords()
{
    if (m_frame.recordStore())
        m_frame.station().downloadRecords(RecordRead::New);
}

void TerminalsTab::readAllRecords()
{
    if (m_frame.recordStore())
        m_frame.station().downloadRecords(RecordRead::All);
}

void TerminalsTab::clearRecords()
{
    BatchPlan plan = ClearRecordsBatch();
    // The plan's actionName is the command's caption in the current language, with its whitespace
    // collapsed.
    plan.actionName = commandCaption("S_DelRec", QStringLiteral("清除记录"));
    runBatch(plan);
}

// The stopped flag is ignored, so the models are refreshed even after a stopped run.
void TerminalsTab::syncTime()
{
    // The family follows the models the terminals just told.
    runBatch(SyncTimeBatch(m_frame.station().clock), [this](bool) { m_frame.terminalModelsChanged(); });
}

void TerminalsTab::initTerminals()
{
    BatchPlan plan = InitialiseBatch();
    plan.actionName = commandCaption("S_Init", QStringLiteral("初始化设备"));
    runBatch(plan);
}

void TerminalsTab::openDoor()
{
    // Without a current row the command does nothing.
    if (m_frame.currentTerminalRow() >= 0)
        OpenDoorCommand(m_frame.station().session, m_frame.currentTerminalRow());
}

void TerminalsTab::clearAdministrators()
{
    if (m_frame.currentTerminalRow() >= 0)
        ClearAdministratorsCommand(m_frame.station().session, m_frame.currentTerminalRow());
}

QMenu *TerminalsTab::makeTerminalMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QString section = QStringLiteral("FrmMain");
    auto add = [&](const char *name, const QString &caption) {
        QAction *a = menu->addAction(LangText(section, QString::fromLatin1(name) + QStringLiteral(".Caption"), caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Station &station = m_frame.station();
    // Tick all and invert act on the list's tick marks, not on its current row.
    connect(add("S_All", QStringLiteral("全选")), &QAction::triggered, this, [&station] { station.list.tickAll(); });
    connect(add("S_Other", QStringLiteral("反选")), &QAction::triggered, this, [&station] { station.list.invertTicks(); });
    menu->addSeparator();
    QAction *door = add("S_OpenDoor", QStringLiteral("软件开门"));
    QAction *admins = add("S_ClearMG", QStringLiteral("清除管理员"));
    connect(door, &QAction::triggered, this, &TerminalsTab::openDoor);
    connect(admins, &QAction::triggered, this, &TerminalsTab::clearAdministrators);
    const FamilyView view = FamilyView::ofFamily(station.settings.DeviceType);
    for (QAction *a : {door, admins}) {
        // Enabled only when there is a current row and a record store at the moment the menu is
        // built.
        a->setEnabled(m_frame.currentTerminalRow() >= 0 && m_frame.recordStore());
        a->setVisible(view.shows(a->objectName()));
    }
    // Must come after the two actions above, because the identity commands are placed around them.
    AddIdentityCommands(menu, m_frame, this);
    return menu;
}

void TerminalsTab::showTerminalMenu(const QPoint &globalAt)
{
    // exec blocks until the menu closes, after which unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(makeTerminalMenu(m_frame.dialogParent()));
    menu->exec(globalAt);
}

} // namespace velora
