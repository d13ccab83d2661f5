/*
 * Builds the real-time monitoring tab: the start and end buttons, six read-only counter fields,
 * and a grid over the station's MemRecord table with captioned, reordered columns. started()
 * creates a RealTimeMonitor when a record store exists and routes its announcements to popups and
 * to the speech worker. startMonitoring turns the monitor on and starts the poll timer; each tick
 * calls the monitor and refreshes the counters. Hiding the tab stops monitoring, and showing it
 * resumes the timer only for a monitor still on.
 */
#include "app/window/real_time_tab.h"

#include "text/lang_text.h"

#include "app/core/real_time_monitor.h"
#include "app/core/station.h"
#include "app/core/voice_worker.h"
#include "app/window/popup_notice.h"
#include "app/window/ribbon.h"
#include "store/db/mem_table.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace velora {

namespace {

// The grid's captions over MemRecord's fields, in the grid's order; the first
// "比对方式" (the number) stays hidden.
const QList<QPair<const char *, QString>> kColumns{
    {"Ucode", QStringLiteral("编号")},          {"Uname", QStringLiteral("姓名")},
    {"Udate", QStringLiteral("日期/时间")},     {"UStatusText", QStringLiteral("状态说明")},
    {"Sensorid", QStringLiteral("机器号")},     {"SensorNumber", QStringLiteral("机器序列号")},
    {"SensorName", QStringLiteral("机器名称")}, {"Udept", QStringLiteral("部门")},
    {"Uduty", QStringLiteral("职务")},          {"UWorktype", QStringLiteral("工作码")},
    {"UAttFlag", QStringLiteral("比对方式")},   {"UAttFlagName", QStringLiteral("比对方式")},
};

// Sorts MemRecord rows without reordering its columns, and replaces the source's field names with
// captions; fields outside kColumns keep the source's header.
class CaptionedColumns : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString field = sourceModel()->headerData(section, orientation, role).toString();
            // Keyed in the main window's section by the grid column's name + ".Caption".
            for (const auto &[name, caption] : kColumns)
                if (field == QLatin1String(name))
                    return LangText(QStringLiteral("FrmMain"),
                                    QStringLiteral("RealTimeGrid") + QLatin1String(name) + QStringLiteral(".Caption"),
                                    caption);
        }
        // Row numbers count the rows as shown, not as they arrived.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

// A label and a read-only 130-pixel field, both added to the group; the label is the field's buddy
// and is named L_ plus the field's name.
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

// Puts a text into a counter field, wide enough for all of it (at least the
// field's 130 pixels) and shown from its start: a time in a larger language
// font would otherwise lose its first digits.
void showWhole(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
    // The frame and the line edit's own margins, a few pixels on each side.
    const int needed = field->fontMetrics().horizontalAdvance(text) + 12;
    // Example: a text 150 pixels wide gets a 162-pixel field, while any text under 118 pixels
    // keeps 130.
    field->setFixedWidth(std::max(130, needed));
}

} // namespace

RealTimeTab::RealTimeTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab2"), QStringLiteral("实时监控"), parent),
      m_grid(newRecordGrid(QStringLiteral("cxGrid2"))),
      m_pollTimer(new QTimer(this)),
      m_popups(new PopupNotifier(this))
{
    m_pollTimer->setObjectName(QStringLiteral("Timer1"));
    // Each terminal has its own turn, three seconds after its last poll; the
    // timer only looks whose has come.
    m_pollTimer->setInterval(250);
    connect(m_pollTimer, &QTimer::timeout, this, &RealTimeTab::monitorTick);

    QStyle *st = ribbon.style();
    auto *control = m_page.addGroup(QStringLiteral("RibbonGroup3"), QStringLiteral("实时管理"));
    m_startButton = control->addLargeButton(QStringLiteral("S_Start"), QStringLiteral("启用实时"), st->standardIcon(QStyle::SP_MediaPlay));
    m_endButton = control->addLargeButton(QStringLiteral("S_End"), QStringLiteral("禁用实时"), st->standardIcon(QStyle::SP_MediaStop));
    // Both buttons are checkable so that the pair shows the state; at first the end button is
    // checked and disabled, showing monitoring off.
    m_startButton->setCheckable(true);
    m_endButton->setCheckable(true);
    m_endButton->setChecked(true);
    m_endButton->setEnabled(false);
    connect(m_startButton, &QToolButton::clicked, this, &RealTimeTab::startMonitoring);
    connect(m_endButton, &QToolButton::clicked, this, &RealTimeTab::stopMonitoring);

    auto *info = m_page.addGroup(QStringLiteral("RibbonGroup4"), QStringLiteral("实时监控记录信息"));
    const char *names[6] = {"E_Start", "E_End", "E_UserCount", "E_IN", "E_Out", "E_Other"};
    const QString captions[6] = {QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("员工总数"),
                                 QStringLiteral("签到次数"), QStringLiteral("签退次数"), QStringLiteral("其它状态次数")};
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(1);
    // Each field sits in its own borderless group because readOnlyField adds to a RibbonGroup. i %
    // 3 and i / 3 put the start time, end time and person count in the first column, and the in,
    // out and other counts in the second.
    for (int i = 0; i < 6; ++i) {
        auto *holder = new RibbonGroup(QString(), QString());
        holder->setFlat(true);
        holder->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
        m_counterFields[i] = readOnlyField(names[i], holder, captions[i]);
        layout->addWidget(holder, i % 3, i / 3);
    }
    info->addWidget(grid);
}

RealTimeTab::~RealTimeTab() = default;

QWidget *RealTimeTab::workArea() const
{
    return m_grid;
}

void RealTimeTab::started()
{
    Station &station = m_frame.station();
    // Without a record store no monitor is made, and the start button then only unchecks itself.
    if (RecordStore *store = m_frame.recordStore()) {
        m_monitor = std::make_unique<RealTimeMonitor>(station, *store);
        m_monitor->announce = [this](const Announcement &a) {
            // A popup with no room on the screen is not shown; the voice text is spoken only while
            // the speech worker runs.
            m_popups->show(a.popupText, a.picturePath.isEmpty() ? QPixmap() : QPixmap(a.picturePath));
            if (!a.voiceText.isEmpty() && m_voice)
                m_voice->say(a.voiceText);
        };
    }
    // Starts the speech worker now when EnableTTS is already on.
    speechSettingChanged();
}

void RealTimeTab::speechSettingChanged()
{
    const bool wanted = m_frame.station().settings.EnableTTS;
    if (wanted && !m_voice) {
        m_voice = std::make_unique<VoiceWorker>();
        m_voice->start();
    } else if (!wanted && m_voice) {
        m_voice->stop();
        m_voice.reset();
    }
}

void RealTimeTab::firstShown()
{
    // The grid gets its model only if the database is connected when the tab is first shown.
    if (m_frame.station().databaseConnected)
        setUpGrid();
}

void RealTimeTab::shown()
{
    // Resumes polling for a monitor still on; the monitor itself is not started here.
    if (m_monitor && m_monitor->isOn())
        m_pollTimer->start();
}

void RealTimeTab::hidden()
{
    // Monitoring runs only while its tab is shown.
    stopMonitoring();
    // Stopped again because stopMonitoring returns early when there is no monitor or it is off.
    m_pollTimer->stop();
}

void RealTimeTab::shutDown()
{
    stopMonitoring();
    if (m_voice)
        m_voice->stop();
}

void RealTimeTab::startMonitoring()
{
    // Clicking the checkable button has already checked it, so a refused start unchecks it again.
    if (!m_monitor || !m_monitor->start()) {
        m_startButton->setChecked(false);
        return;
    }
    // While monitoring is on, the start button is disabled and the end button enabled;
    // stopMonitoring reverses both.
    m_startButton->setEnabled(false);
    m_startButton->setChecked(true);
    m_endButton->setEnabled(true);
    m_endButton->setChecked(false);
    updateCounters();
    m_pollTimer->start();
}

void RealTimeTab::stopMonitoring()
{
    if (!m_monitor || !m_monitor->isOn())
        return;
    m_monitor->stop();
    m_startButton->setEnabled(true);
    m_startButton->setChecked(false);
    m_endButton->setEnabled(false);
    m_endButton->setChecked(true);
    m_pollTimer->stop();
    updateCounters();
}

void RealTimeTab::monitorTick()
{
    // The timer is stopped for the tick and restarted after it, so a long tick does not queue
    // further timeouts.
    m_pollTimer->stop();
    if (!m_monitor)
        return;
    m_monitor->tick();
    updateCounters();
    // Polling resumes only while the monitor is on and this tab is the current one.
    if (m_monitor->isOn() && isCurrent())
        m_pollTimer->start();
}

void RealTimeTab::updateCounters()
{
    if (!m_monitor)
        return;
    const auto &c = m_monitor->counters();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    showWhole(m_counterFields[0], c.start.isValid() ? c.start.toString(format) : QString());
    // The end time shows only after monitoring has ended.
    showWhole(m_counterFields[1], m_monitor->isOn() || !c.end.isValid() ? QString() : c.end.toString(format));
    showWhole(m_counterFields[2], QString::number(c.persons));
    showWhole(m_counterFields[3], QString::number(c.in));
    showWhole(m_counterFields[4], QString::number(c.out));
    showWhole(m_counterFields[5], QString::number(c.other));
}

int RealTimeTab::popupCount() const
{
    return m_popups->openCount();
}

void RealTimeTab::setUpGrid()
{
    // The proxy is owned by the grid and has the same columns as MemRecord, so the column indexes
    // below serve both.
    auto *columns = new CaptionedColumns(m_grid);
    MemTable &records = m_frame.station().tdm.MemRecord();
    columns->setSourceModel(&records);
    m_grid->setModel(columns);
    QHeaderView *header = m_grid->horizontalHeader();
    // MemRecord keeps its own field order; the grid shows its columns in its order.
    for (int i = 0; i < records.columnCount(); ++i)
        m_grid->setColumnHidden(i, true);
    // Each field named in kColumns is shown and moved to the next visual position, so the grid
    // follows kColumns' order. UAttFlag is placed but stays hidden, and source columns not named
    // stay hidden at the end.
    int visual = 0;
    for (const auto &[name, caption] : kColumns) {
        for (int i = 0; i < records.columnCount(); ++i) {
            if (records.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() != QLatin1String(name))
                continue;
            m_grid->setColumnHidden(i, QLatin1String(name) == QLatin1String("UAttFlag"));
            header->moveSection(header->visualIndex(i), visual++);
        }
    }
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    // Sorting the proxy by Udate shows the records oldest first without changing MemRecord.
    for (int i = 0; i < records.columnCount(); ++i)
        if (records.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == QLatin1String("Udate"))
            columns->sort(i, Qt::AscendingOrder);
}

} // namespace velora
