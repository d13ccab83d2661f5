/*
 * Builds the records tab's ribbon controls (two date pickers with their captions, a count label, a
 * search button and the export group) and a work area of two views: the record grid and the daily
 * summary. searchRecords does most of the work: it gives the chosen days to the summary, reloads
 * the model from the station, writes the count and tells the export group whether anything can be
 * exported. hidden() empties the model, summary, count and export state, and shown() runs the
 * search again, so results exist only while the tab is current. The summary refreshes only while
 * it is the visible view.
 */
#include "app/window/records_tab.h"

#include "app/core/station.h"
#include "app/window/daily_summary_view.h"
#include "app/window/record_export_group.h"
#include "app/window/ribbon.h"
#include "records/record_query.h"
#include "text/messages.h"
#include "ui/message_box.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QGridLayout>
#include <QVBoxLayout>

namespace velora {

RecordsTab::RecordsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab4"), QStringLiteral("记录管理"), parent),
      m_grid(newRecordGrid(QStringLiteral("cxGrid1"))),
      m_model(new RecordQueryModel(this))
{
    auto *query = m_page.addGroup(QStringLiteral("RibbonGroup5"), QStringLiteral("记录查询"));
    // The query opens on the current month: a day just begun usually has nothing to show.
    const QDate today = m_frame.station().clock.now().date();
    // The range starts on the 1st of today's month and ends on its last day: the 17th of a 30-day
    // month gives the 1st and the 30th.
    const QDate monthStart(today.year(), today.month(), 1);
    // The two dates with their captions beside them and the count of the last
    // query under them: three rows, as narrow as the group can be.
    auto *fields = new QWidget;
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    // Captures grid by reference; it is only called below, while the constructor runs. Each call
    // puts the caption in column 0 and the edit in column 1 of the given row, and returns the
    // edit.
    auto dateField = [&](const char *name, const QString &caption, const QDate &date, int row) {
        auto *edit = new QDateEdit(date);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setProperty("localizeKind", QStringLiteral("datePicker"));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        auto *label = new QLabel(caption);
        label->setObjectName(QStringLiteral("L_") + QString::fromLatin1(name));
        label->setProperty("localizeKind", QStringLiteral("none"));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_from = dateField("E_From", QStringLiteral("开始日期"), monthStart, 0);
    m_to = dateField("E_To", QStringLiteral("结束日期"), monthStart.addMonths(1).addDays(-1), 1);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("L_RecordCount"));
    m_count->setProperty("localizeKind", QStringLiteral("none"));
    // The count spans both columns of the third row, under the two dates.
    grid->addWidget(m_count, 2, 0, 1, 2);
    query->addWidget(fields);
    QStyle *st = ribbon.style();
    connect(query->addLargeButton(QStringLiteral("S_Search"), QStringLiteral("查询记录"), st->standardIcon(QStyle::SP_FileDialogContentsView)),
            &QToolButton::clicked, this, &RecordsTab::searchRecords);
    // Created after the query group is filled, so any group it adds to the page comes after it.
    m_export = new RecordExportGroup(frame, m_page, this);

    m_grid->setModel(m_model);
    // A header click sorts in the database; a third click returns to the query's own order.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->horizontalHeader()->setSortIndicatorClearable(true);
    // Enabling sorting sorts by the current indicator at once; with section -1 no column is
    // chosen, so the first load keeps the query's order.
    m_grid->setSortingEnabled(true);
    m_grid->setProperty("localizeKind", QStringLiteral("none"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->verticalHeader()->setDefaultSectionSize(20);

    // The raw records and, beside them, the daily summary of the same days.
    m_views = new QTabWidget;
    m_views->setObjectName(QStringLiteral("PC_Records"));
    m_views->setProperty("localizeKind", QStringLiteral("none"));
    m_views->setDocumentMode(true);
    auto *raw = new QWidget;
    raw->setObjectName(QStringLiteral("TS_RawRecords"));
    raw->setProperty("localizeKind", QStringLiteral("tab"));
    auto *rawLayout = new QVBoxLayout(raw);
    rawLayout->setContentsMargins(0, 0, 0, 0);
    rawLayout->addWidget(m_grid);
    m_views->addTab(raw, QStringLiteral("原始记录"));
    m_summary = new DailySummaryView(frame);
    m_summary->setProperty("localizeKind", QStringLiteral("tab"));
    m_views->addTab(m_summary, QStringLiteral("考勤日报"));
    // The summary is refreshed lazily, only when its view becomes the visible one.
    connect(m_views, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_views->widget(index) == m_summary)
            m_summary->refresh();
    });
}

QWidget *RecordsTab::workArea() const
{
    return m_views;
}

void RecordsTab::started()
{
    m_export->started();
}

// Everything is emptied, so a stale result is neither shown nor exported while another tab is
// current.
void RecordsTab::hidden()
{
    m_summary->clear();
    m_model->clear();
    m_export->queryClosed();
    m_count->clear();
}

void RecordsTab::shown()
{
    // Departments may have changed on the persons tab meanwhile.
    m_summary->reloadDepartments();
    searchRecords();
}

QString RecordsTab::countText() const
{
    return m_count->text();
}

void RecordsTab::searchRecords()
{
    Station &station = m_frame.station();
    // Without a database nothing changes: the count and grid keep what they showed.
    if (!station.databaseConnected)
        return;
    QString error;
    // Cleared first, so a failed reload leaves no count from the previous query.
    m_count->clear();
    // The summary follows the chosen days even when the record reload below fails.
    m_summary->setPeriod(m_from->date(), m_to->date());
    if (m_views->currentWidget() == m_summary)
        m_summary->refresh();
    // On failure the error is shown and the export group learns that the days found nothing.
    if (!m_model->reload(station.tdm, m_from->date(), m_to->date(), &error)) {
        ShowNotice(m_frame.dialogParent(), error);
        m_export->queried(m_from->date(), m_to->date(), false);
        return;
    }
    if (m_model->rowCount() == 0) {
        m_count->setText(MessageText(Msg::NoRecordsFound));
    } else {
        // Counted once the first rows are on the screen.
        QTimer::singleShot(0, this, [this] {
            const qint64 total = m_model->totalRows();
            if (total >= 0)
                m_count->setText(MessageText(Msg::RecordsFound).arg(total));
        });
    }
    // The export is enabled only when at least one row was loaded.
    m_export->queried(m_from->date(), m_to->date(), m_model->rowCount() > 0);
}

} // namespace velora
