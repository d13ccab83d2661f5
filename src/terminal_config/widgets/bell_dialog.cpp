/*
 * Edits the bell list loaded from MachineInfoFile in the constructor, holding it in m_entries and
 * mirroring it row for row in the tree, so a tree index is also an index into m_entries. Making a
 * row current copies its time and weekdays into the editors; S_Add builds an entry from the
 * editors and appends it unless BellEntryRefusal objects; S_Del removes the current row after
 * confirmation. OK sends the list, with the first empty slot read from the file, to the ticked
 * terminals through BatchRun, writes the file whatever the terminals did, and accepts. The public
 * setters drive the editors as the operator would.
 */
#include "terminal_config/widgets/bell_dialog.h"

#include "session/batch_run.h"
#include "terminal_config/config_messages.h"
#include "terminal_config/machine_info_file.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velora {

namespace {
// CB1 Monday ... CB7 Sunday, and their bits in the weekday mask.
const char16_t *kDays[7] = {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"};
// Each entry is the weekday-mask bit of the day at the same index in kDays and m_days.
const int kDayBits[7] = {Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday};
} // namespace

BellDialog::BellDialog(TerminalSession &session, MachineInfoFile &file, QWidget *parent)
    : QDialog(parent), m_session(session), m_file(file)
{
    setObjectName(QStringLiteral("FrmSetRing"));
    setWindowTitle(QStringLiteral("设置打铃时间(适用于RK866)"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("打铃时间"), QStringLiteral("星期")});
    m_list->setProperty("localizeColumns", QStringList{QStringLiteral("ListView1.Columns[0]"), QStringLiteral("ListView1.Columns[1]")});
    m_list->setMinimumHeight(220);
    connect(m_list, &QTreeWidget::itemClicked, this, &BellDialog::entryClicked);
    // Both signals are connected so that moving the current row with the keyboard also loads the
    // entry, not only a click.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &BellDialog::entryClicked);

    m_time = new QTimeEdit(QTime(0, 0), this);
    m_time->setObjectName(QStringLiteral("T_Ringtime"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *timeLabel = new QLabel(QStringLiteral("打铃时间："), this);
    timeLabel->setObjectName(QStringLiteral("Label1"));
    timeLabel->setBuddy(m_time);
    auto *days = new QGridLayout;
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(QString::fromUtf16(kDays[d]), this);
        m_days[d]->setObjectName(QStringLiteral("CB%1").arg(d + 1));
        // Monday to Friday start ticked.
        m_days[d]->setChecked(d < 5);
        // Four boxes per row: Monday to Thursday on the first, Friday to Sunday on the second.
        days->addWidget(m_days[d], d / 4, d % 4);
    }
    auto *add = new QPushButton(QStringLiteral("增加(&A)"), this);
    add->setObjectName(QStringLiteral("S_Add"));
    connect(add, &QPushButton::clicked, this, &BellDialog::addEntry);
    auto *del = new QPushButton(QStringLiteral("删除(&D)"), this);
    del->setObjectName(QStringLiteral("S_Del"));
    connect(del, &QPushButton::clicked, this, &BellDialog::deleteSelected);
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("S_OK"));
    connect(m_ok, &QPushButton::clicked, this, &BellDialog::apply);
    auto *exit = new QPushButton(QStringLiteral("取消(&C)"), this);
    exit->setObjectName(QStringLiteral("S_Exit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(m_time);
    timeRow->addStretch(1);
    auto *edit = new QHBoxLayout;
    edit->addWidget(add);
    edit->addWidget(del);
    edit->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_ok);
    footer->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(timeRow);
    layout->addLayout(days);
    layout->addLayout(edit);
    layout->addLayout(footer);

    const BellSchedule schedule = m_file.readBells();
    m_entries = schedule.entries;
    // Kept only to be passed to BellScheduleBatch on OK; editing the list never changes it.
    m_firstEmptySlot = schedule.firstEmptySlot;
    refreshList();
}

void BellDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void BellDialog::refreshList()
{
    m_list->clear();
    for (const BellEntry &e : std::as_const(m_entries))
        m_list->addTopLevelItem(new QTreeWidgetItem({e.time, QString::number(e.weekdays)}));
}

int BellDialog::weekdays() const
{
    int mask = 0;
    for (int d = 0; d < 7; ++d)
        if (m_days[d]->isChecked())
            mask |= kDayBits[d];
    return mask;
}

void BellDialog::setTime(const QTime &time)
{
    m_time->setTime(time);
}

void BellDialog::setWeekdays(int mask)
{
    for (int d = 0; d < 7; ++d)
        m_days[d]->setChecked(mask & kDayBits[d]);
}

void BellDialog::select(int index)
{
    // An index past the end gives no item, which leaves no row current.
    m_list->setCurrentItem(m_list->topLevelItem(index));
}

void BellDialog::entryClicked()
{
    // No current row gives -1, and the range check then leaves the editors untouched.
    const int index = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (index < 0 || index >= m_entries.size())
        return;
    // Parsed with "H:m", which also reads the zero-padded "HH:mm" text that addEntry stores.
    m_time->setTime(QTime::fromString(m_entries[index].time, QStringLiteral("H:m")));
    setWeekdays(m_entries[index].weekdays);
}

void BellDialog::addEntry()
{
    // The time is stored as zero-padded text, so 7:05 becomes "07:05".
    const BellEntry entry{m_time->time().toString(QStringLiteral("HH:mm")), weekdays()};
    // An empty refusal means the entry is accepted; any other text is shown and nothing is added.
    const QString refusal = BellEntryRefusal(m_entries, entry);
    if (!refusal.isEmpty()) {
        ShowNotice(this, refusal);
        return;
    }
    m_entries.append(entry);
    refreshList();
}

void BellDialog::deleteSelected()
{
    const int index = m_list->indexOfTopLevelItem(m_list->currentItem());
    // The selection is checked before asking, so with no current row the operator is not asked at
    // all.
    if (index < 0 || !AskOkCancel(this, MessageText(Msg::ConfirmDeleteBell)))
        return;
    m_entries.removeAt(index);
    refreshList();
}

void BellDialog::apply()
{
    // OK stays disabled while BatchRun runs, so it cannot be pressed again during the send.
    m_ok->setEnabled(false);
    BatchRun(m_session, BellScheduleBatch(m_entries, m_firstEmptySlot));
    m_ok->setEnabled(true);
    // The file follows the list whatever the terminals did.
    QString error;
    // A failed file write is only reported; the dialog still closes with accept.
    if (!m_file.writeBells(m_entries, &error))
        ShowNotice(this, QStringLiteral("MachineInfo.dat: ") + error);
    accept();
}

} // namespace velora
