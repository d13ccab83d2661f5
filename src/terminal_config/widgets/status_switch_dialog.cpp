/*
 * Builds the form for one status switch setting: a setting-number combo, a status combo, and start
 * and end times for seven days held in the parallel arrays m_start and m_end. setting() gathers
 * the widgets into a StatusSwitch, with the setting number one above the combo index and the
 * status equal to its index; show writes times and status back. read fetches the chosen setting
 * through ReadStatusSwitchFromFirstTicked, and write runs a StatusSwitchBatch through BatchRun;
 * each returns at once while a combo it needs has no choice.
 */
#include "terminal_config/widgets/status_switch_dialog.h"

#include "session/batch_run.h"
#include "store/db/status_cache.h"
#include "ui/localize_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora {

namespace {
// Captions of the seven day rows, indexed like m_start and m_end from 0 through 6.
const char16_t *kDayCaptions[7] = {u"星期一起止时间：", u"星期二起止时间：", u"星期三起止时间：", u"星期四起止时间：",
                                   u"星期五起止时间：", u"星期六起止时间：", u"星期日起止时间："};
} // namespace

StatusSwitchDialog::StatusSwitchDialog(TerminalSession &session, const StatusCache &statuses, QWidget *parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmSetStatus"));
    setWindowTitle(QStringLiteral("考勤状态自动切换设置"));
    auto *grid = new QGridLayout;
    auto label = [this](const QString &name, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    m_setting = new QComboBox(this);
    m_setting->setObjectName(QStringLiteral("C_sn"));
    // Item n-1 holds the number n, for n from 1 to StatusSwitchCount; the index of -1 set next
    // leaves no setting chosen, so read and write return early until one is picked.
    for (int n = 1; n <= StatusSwitchCount; ++n)
        m_setting->addItem(QString::number(n));
    m_setting->setCurrentIndex(-1);
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("C_Status"));
    // Item n is status n.
    for (int n = 0; n < StatusCache::Size; ++n)
        m_status->addItem(statuses.description(n));
    // With no status chosen, write returns early until one is picked.
    m_status->setCurrentIndex(-1);
    grid->addWidget(label(QStringLiteral("Label1"), QStringLiteral("设置序号："), m_setting), 0, 0);
    grid->addWidget(m_setting, 0, 1);
    grid->addWidget(label(QStringLiteral("Label2"), QStringLiteral("考勤状态："), m_status), 0, 2);
    grid->addWidget(m_status, 0, 3);
    for (int d = 0; d < 7; ++d) {
        m_start[d] = new QTimeEdit(QTime(0, 0), this);
        m_end[d] = new QTimeEdit(QTime(0, 0), this);
        m_start[d]->setObjectName(QStringLiteral("DTPStart%1").arg(d + 1));
        m_end[d]->setObjectName(QStringLiteral("DTPEnd%1").arg(d + 1));
        // Both times of a day start at 00:00 and show hours and minutes only.
        for (QTimeEdit *t : {m_start[d], m_end[d]})
            t->setDisplayFormat(QStringLiteral("HH:mm"));
        // Row d+1 holds day d; its label is the buddy of the start time and is named Label3 to
        // Label9, after Label1 and Label2 in row 0.
        grid->addWidget(label(QStringLiteral("Label%1").arg(d + 3), QString::fromUtf16(kDayCaptions[d]), m_start[d]), d + 1, 0);
        grid->addWidget(m_start[d], d + 1, 1);
        // The dash stands between the two times, in the middle of the column it shares with "考勤状态：".
        auto *dash = new QLabel(QStringLiteral("—"), this);
        dash->setObjectName(QStringLiteral("L_Dash%1").arg(d + 1));
        dash->setProperty("localizeKind", QStringLiteral("none"));
        grid->addWidget(dash, d + 1, 2, Qt::AlignHCenter);
        grid->addWidget(m_end[d], d + 1, 3);
    }
    m_get = new QPushButton(QStringLiteral("获取"), this);
    m_get->setObjectName(QStringLiteral("S_Get"));
    connect(m_get, &QPushButton::clicked, this, &StatusSwitchDialog::read);
    m_set = new QPushButton(QStringLiteral("设置"), this);
    m_set->setObjectName(QStringLiteral("S_Set"));
    connect(m_set, &QPushButton::clicked, this, &StatusSwitchDialog::write);
    auto *exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("S_Exit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_get);
    footer->addWidget(m_set);
    footer->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(footer);
}

void StatusSwitchDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

// Setting numbers are 1-based, so setting 1 selects item 0.
void StatusSwitchDialog::chooseSetting(int setting)
{
    m_setting->setCurrentIndex(setting - 1);
}

// Status numbers map straight to combo items, item n being status n.
void StatusSwitchDialog::chooseStatus(int status)
{
    m_status->setCurrentIndex(status);
}

// day indexes m_start and m_end, 0 through 6.
void StatusSwitchDialog::setDay(int day, const QTime &start, const QTime &end)
{
    m_start[day]->setTime(start);
    m_end[day]->setTime(end);
}

// With nothing chosen, setting comes out as 0 and status as -1, the state in which write returns
// early.
StatusSwitch StatusSwitchDialog::setting() const
{
    StatusSwitch s;
    s.setting = m_setting->currentIndex() + 1;
    s.status = m_status->currentIndex();
    for (int d = 0; d < 7; ++d) {
        s.start[static_cast<size_t>(d)] = m_start[d]->time();
        s.end[static_cast<size_t>(d)] = m_end[d]->time();
    }
    return s;
}

// The setting combo is left as it is, since read only calls this for the setting already chosen.
void StatusSwitchDialog::show(const StatusSwitch &s)
{
    for (int d = 0; d < 7; ++d)
        setDay(d, s.start[static_cast<size_t>(d)], s.end[static_cast<size_t>(d)]);
    // A status the list does not have leaves the choice empty.
    m_status->setCurrentIndex(s.status < m_status->count() ? s.status : -1);
}

// Needs a chosen setting; the button is disabled during the read, and the form changes only when
// the read succeeds.
void StatusSwitchDialog::read()
{
    if (m_setting->currentIndex() < 0)
        return;
    m_get->setEnabled(false);
    StatusSwitch s;
    if (ReadStatusSwitchFromFirstTicked(m_session, m_setting->currentIndex() + 1, &s))
        show(s);
    m_get->setEnabled(true);
}

// Needs both a setting and a status; the batch is built from setting() when the button is clicked.
void StatusSwitchDialog::write()
{
    if (m_setting->currentIndex() < 0 || m_status->currentIndex() < 0)
        return;
    m_set->setEnabled(false);
    BatchRun(m_session, StatusSwitchBatch(setting()));
    m_set->setEnabled(true);
}

} // namespace velora
