/*
 * Edits the schedule of automatic record downloads: an on/off switch and up to five HH:MM times
 * joined by semicolons, loaded from and saved to the database through DownloadTimes. The times
 * field is read-only and changes only through addTime and clearTimes. confirm checks and saves the
 * entries, and closes the dialog only when the save succeeds.
 */
#include "app/window/download_schedule_dialog.h"
#include "text/messages.h"

#include "text/lang_text.h"
#include "text/resources.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora {

namespace {
const QString kMessage = QStringLiteral("Message");
// Five entries of five characters plus four semicolons: 5 × 5 + 4 = 29.
constexpr int kFullLength = 29;  // five "HH:MM" with their separators
} // namespace

DownloadScheduleDialog::DownloadScheduleDialog(const TDM &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("FrmAutoDown"));
    setWindowTitle(QStringLiteral("定时下载考勤记录"));
    m_enabled = new QCheckBox(QStringLiteral("启用定时下载"), this);
    m_enabled->setObjectName(QStringLiteral("CB1"));
    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_times = new QLineEdit(m_group);
    m_times->setObjectName(QStringLiteral("E_Time"));
    m_times->setReadOnly(true);
    m_picker = new QTimeEdit(QTime(8, 0), m_group);
    m_picker->setObjectName(QStringLiteral("S_Time"));
    m_picker->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *timesLabel = new QLabel(QStringLiteral("定时下载的时间："), m_group);
    timesLabel->setObjectName(QStringLiteral("Label1"));
    timesLabel->setBuddy(m_times);
    auto *pickerLabel = new QLabel(QStringLiteral("时间："), m_group);
    pickerLabel->setObjectName(QStringLiteral("Label2"));
    pickerLabel->setBuddy(m_picker);
    auto *add = new QPushButton(QStringLiteral("增加"), m_group);
    add->setObjectName(QStringLiteral("S_Add"));
    auto *clear = new QPushButton(QStringLiteral("清除时间"), m_group);
    clear->setObjectName(QStringLiteral("S_Clear"));
    connect(add, &QPushButton::clicked, this, [this] { addTime(m_picker->time()); });
    connect(clear, &QPushButton::clicked, this, &DownloadScheduleDialog::clearTimes);
    connect(m_enabled, &QCheckBox::toggled, m_group, &QWidget::setEnabled);

    auto *form = new QFormLayout(m_group);
    form->addRow(timesLabel, m_times);
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(m_picker);
    pickRow->addWidget(add);
    pickRow->addWidget(clear);
    form->addRow(pickerLabel, pickRow);

    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"),
                                                    QStringLiteral("S_OK"), QStringLiteral("S_Exit"));
    connect(buttons.ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addWidget(m_group);
    layout->addLayout(buttons.row);

    const DownloadTimes stored = DownloadTimes::load(m_db);
    m_enabled->setChecked(stored.enabled);
    m_times->setText(stored.text);
    // Set explicitly because setChecked emits toggled only when the state changes, so loading a
    // disabled schedule would otherwise leave the group enabled.
    m_group->setEnabled(stored.enabled);
}

void DownloadScheduleDialog::showEvent(QShowEvent *event)
{
    // Localization runs each time the dialog is shown, before the base show handling.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void DownloadScheduleDialog::setEnabledBox(bool on)
{
    m_enabled->setChecked(on);
}

DownloadTimes DownloadScheduleDialog::times() const
{
    return DownloadTimes{m_enabled->isChecked(), m_times->text()};
}

void DownloadScheduleDialog::addTime(const QTime &time)
{
    const QString text = m_times->text();
    // A full list is judged by its length: five entries make exactly 29 characters, so a sixth is
    // refused.
    if (text.size() >= kFullLength) {
        ShowNotice(this, MessageText(Msg::AtMostFiveTimes));
        return;
    }
    const QString entry = time.toString(QStringLiteral("HH:mm"));
    // A substring test is exact here: every entry is five characters with no ';' inside, so only
    // an equal time can match.
    if (text.contains(entry)) {
        ShowNotice(this, MessageText(Msg::TimeExists));
        return;
    }
    m_times->setText(text.isEmpty() ? entry : text + QLatin1Char(';') + entry);
}

void DownloadScheduleDialog::clearTimes()
{
    m_times->clear();
}

bool DownloadScheduleDialog::confirm()
{
    // An enabled schedule needs at least one time; a disabled one may be saved with none.
    if (m_enabled->isChecked() && m_times->text().isEmpty()) {
        ShowNotice(this, MessageText(Msg::TimeRequired));
        return false;
    }
    // If the save fails, the dialog stays open and shows the database notice.
    if (!times().save(m_db)) {
        ShowNotice(this, ResourceText(Res::LinkDatabaseFailed));
        return false;
    }
    ShowNotice(this, MessageText(Msg::ScheduleSaved));
    accept();
    return true;
}

} // namespace velora
