/*
 * A two-tab dialog for the door time zones and door groups kept in MachineInfoFile. Choosing a
 * zone number loads its seven day windows from the file into the time editors; choosing a group
 * number loads its four zone slots into the slot combos. Each tab's Set button builds a DoorZone
 * or DoorGroup from the widgets, sends it to the ticked terminals with BatchRun, then writes it to
 * the file. Both number combos start with nothing chosen, and every handler does nothing until one
 * is. The public choose and set methods drive the widgets as the operator would.
 */
#include "terminal_config/widgets/door_zone_dialog.h"

#include "session/batch_run.h"
#include "terminal_config/machine_info_file.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora {

namespace {
const char16_t *kDayCaptions[7] = {u"星期一起止时间：", u"星期二起止时间：", u"星期三起止时间：", u"星期四起止时间：",
                                   u"星期五起止时间：", u"星期六起止时间：", u"星期日起止时间："};

// Creates a named label whose buddy is the given field, so the label's shortcut moves focus to
// that field.
QLabel *label(const QString &name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}
} // namespace

DoorZoneDialog::DoorZoneDialog(TerminalSession &session, MachineInfoFile &file, QWidget *parent)
    : QDialog(parent), m_session(session), m_file(file)
{
    setObjectName(QStringLiteral("FrmSetGroup"));
    setWindowTitle(QStringLiteral("设置开门时间段/组"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *zonePage = new QWidget;
    zonePage->setObjectName(QStringLiteral("TabSheet1"));
    zonePage->setProperty("localizeKind", QStringLiteral("tab"));
    auto *zoneGrid = new QGridLayout(zonePage);
    m_zone = new QComboBox(zonePage);
    m_zone->setObjectName(QStringLiteral("cbbSect"));
    for (int z = 1; z <= DoorZoneCount; ++z)
        m_zone->addItem(QString::number(z));
    // Nothing is chosen at first; the signal is connected afterwards, so this does not load a
    // zone.
    m_zone->setCurrentIndex(-1);
    connect(m_zone, &QComboBox::currentIndexChanged, this, &DoorZoneDialog::zoneChosen);
    zoneGrid->addWidget(label(QStringLiteral("Label1"), QStringLiteral("时间段编号："), m_zone, zonePage), 0, 0);
    zoneGrid->addWidget(m_zone, 0, 1);
    // Day d takes grid row d + 1: its label (Label2 for Monday to Label8 for Sunday), start time,
    // a dash, then end time.
    for (int d = 0; d < 7; ++d) {
        m_start[d] = new QTimeEdit(QTime(0, 0), zonePage);
        m_end[d] = new QTimeEdit(QTime(0, 0), zonePage);
        m_start[d]->setObjectName(QStringLiteral("DTPStart%1").arg(d + 1));
        m_end[d]->setObjectName(QStringLiteral("DTPEnd%1").arg(d + 1));
        for (QTimeEdit *t : {m_start[d], m_end[d]})
            t->setDisplayFormat(QStringLiteral("HH:mm"));
        zoneGrid->addWidget(label(QStringLiteral("Label%1").arg(d + 2), QString::fromUtf16(kDayCaptions[d]), m_start[d], zonePage),
                            d + 1, 0);
        zoneGrid->addWidget(m_start[d], d + 1, 1);
        zoneGrid->addWidget(new QLabel(QStringLiteral("—"), zonePage), d + 1, 2);
        zoneGrid->addWidget(m_end[d], d + 1, 3);
    }
    m_applyZone = new QPushButton(QStringLiteral("设置"), zonePage);
    m_applyZone->setObjectName(QStringLiteral("S_ApplySect"));
    connect(m_applyZone, &QPushButton::clicked, this, &DoorZoneDialog::applyZone);
    zoneGrid->addWidget(m_applyZone, 8, 3);
    m_pages->addTab(zonePage, QStringLiteral("开门时间段设置"));

    auto *groupPage = new QWidget;
    groupPage->setObjectName(QStringLiteral("TabSheet2"));
    groupPage->setProperty("localizeKind", QStringLiteral("tab"));
    auto *groupGrid = new QGridLayout(groupPage);
    m_group = new QComboBox(groupPage);
    m_group->setObjectName(QStringLiteral("cbbGroup"));
    // Item i is group FirstDoorGroup + i; chooseGroup, groupChosen and group() all apply the same
    // offset.
    for (int g = FirstDoorGroup; g <= LastDoorGroup; ++g)
        m_group->addItem(QString::number(g));
    m_group->setCurrentIndex(-1);
    connect(m_group, &QComboBox::currentIndexChanged, this, &DoorZoneDialog::groupChosen);
    groupGrid->addWidget(label(QStringLiteral("Label9"), QStringLiteral("组编号："), m_group, groupPage), 0, 0);
    groupGrid->addWidget(m_group, 0, 1);
    for (int i = 0; i < 4; ++i) {
        m_groupZones[i] = new QComboBox(groupPage);
        m_groupZones[i]->setObjectName(QStringLiteral("cbbGroup%1").arg(i + 1));
        // Item n is zone n; item 0 is none.
        m_groupZones[i]->addItem(QString());
        for (int z = 1; z <= DoorZoneCount; ++z)
            m_groupZones[i]->addItem(QString::number(z));
        m_groupZones[i]->setCurrentIndex(-1);
        // Slots 1 to 4 get labels Label10 to Label13 and grid rows 1 to 4.
        groupGrid->addWidget(label(QStringLiteral("Label%1").arg(10 + i), QStringLiteral("时间段%1：").arg(i + 1),
                                   m_groupZones[i], groupPage),
                             i + 1, 0);
        groupGrid->addWidget(m_groupZones[i], i + 1, 1);
    }
    m_applyGroup = new QPushButton(QStringLiteral("设置"), groupPage);
    m_applyGroup->setObjectName(QStringLiteral("S_ApplyGrp"));
    connect(m_applyGroup, &QPushButton::clicked, this, &DoorZoneDialog::applyGroup);
    groupGrid->addWidget(m_applyGroup, 5, 1);
    // The empty row below the Set button takes the spare height, keeping the controls at the top.
    groupGrid->setRowStretch(6, 1);
    m_pages->addTab(groupPage, QStringLiteral("组设置"));

    auto *exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("S_Exit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(footer);
}

void DoorZoneDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void DoorZoneDialog::chooseZone(int zone)
{
    // Zone n is item n - 1; zone 0 gives -1, which clears the choice and loads nothing.
    m_zone->setCurrentIndex(zone - 1);
}

void DoorZoneDialog::chooseGroup(int group)
{
    m_group->setCurrentIndex(group - FirstDoorGroup);
}

void DoorZoneDialog::showGroupPage()
{
    // Index 1 is the group tab, the second one added.
    m_pages->setCurrentIndex(1);
}

void DoorZoneDialog::setDay(int day, const QTime &start, const QTime &end)
{
    m_start[day]->setTime(start);
    m_end[day]->setTime(end);
}

void DoorZoneDialog::setGroupZone(int slot, int zone)
{
    // The index is the zone number itself: 0 selects the empty item, meaning no zone.
    m_groupZones[slot]->setCurrentIndex(zone);
}

void DoorZoneDialog::zoneChosen()
{
    if (m_zone->currentIndex() < 0)
        return;
    // readZone receives a DoorZone holding the chosen number and the current editor times;
    // whatever it leaves in z is what the editors then show.
    DoorZone z = zone();
    m_file.readZone(z);
    for (int d = 0; d < 7; ++d)
        setDay(d, z.start[static_cast<size_t>(d)], z.end[static_cast<size_t>(d)]);
}

void DoorZoneDialog::groupChosen()
{
    if (m_group->currentIndex() < 0)
        return;
    // The combo index is turned back into a group number, so item 0 reads group FirstDoorGroup.
    const DoorGroup g = m_file.readGroup(m_group->currentIndex() + FirstDoorGroup);
    for (int i = 0; i < 4; ++i)
        m_groupZones[i]->setCurrentIndex(g.zones[static_cast<size_t>(i)]);
}

DoorZone DoorZoneDialog::zone() const
{
    DoorZone z;
    // Item index 0 is zone 1, so adding 1 gives the zone number.
    z.number = m_zone->currentIndex() + 1;
    for (int d = 0; d < 7; ++d) {
        z.start[static_cast<size_t>(d)] = m_start[d]->time();
        z.end[static_cast<size_t>(d)] = m_end[d]->time();
    }
    return z;
}

DoorGroup DoorZoneDialog::group() const
{
    DoorGroup g;
    g.number = m_group->currentIndex() + FirstDoorGroup;
    for (int i = 0; i < 4; ++i)
        g.zones[static_cast<size_t>(i)] = std::max(0, m_groupZones[i]->currentIndex());
    return g;
}

void DoorZoneDialog::applyZone()
{
    // Set does nothing while no zone is chosen, so no zone numbered 0 is sent or saved.
    if (m_zone->currentIndex() < 0)
        return;
    const DoorZone z = zone();
    // The button stays disabled while BatchRun runs, so the zone cannot be sent twice at once.
    m_applyZone->setEnabled(false);
    BatchRun(m_session, DoorZoneBatch(z));
    m_applyZone->setEnabled(true);
    QString error;
    // The file is written after the batch whatever the terminals did; a failed write is only
    // reported.
    if (!m_file.writeZone(z, &error))
        ShowNotice(this, QStringLiteral("MachineInfo.dat: ") + error);
}

void DoorZoneDialog::applyGroup()
{
    // Groups follow the zone rules: nothing happens with no group chosen, and the file is written
    // after the batch regardless of its outcome.
    if (m_group->currentIndex() < 0)
        return;
    const DoorGroup g = group();
    m_applyGroup->setEnabled(false);
    BatchRun(m_session, DoorGroupBatch(g));
    m_applyGroup->setEnabled(true);
    QString error;
    if (!m_file.writeGroup(g, &error))
        ShowNotice(this, QStringLiteral("MachineInfo.dat: ") + error);
}

} // namespace velora
