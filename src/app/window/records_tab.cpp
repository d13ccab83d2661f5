#include "app/window/records_tab.h"

#include "app/core/station.h"
#include "app/window/record_export_group.h"
#include "app/window/ribbon.h"
#include "records/record_query.h"
#include "ui/message_box.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

RecordsTab::RecordsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab4"), QStringLiteral("记录管理"), parent),
      m_grid(newRecordGrid(QStringLiteral("cxGrid1"))),
      m_model(new RecordQueryModel(this))
{
    auto *query = m_page.addGroup(QStringLiteral("RibbonGroup5"), QStringLiteral("记录查询"));
    const QDate today = m_frame.station().clock.now().date();
    auto dateField = [&](const char *name, const QString &caption) {
        auto *edit = new QDateEdit(today);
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
    QStyle *st = ribbon.style();
    connect(query->addLargeButton(QStringLiteral("S_Search"), QStringLiteral("查询记录"), st->standardIcon(QStyle::SP_FileDialogContentsView)),
            &QToolButton::clicked, this, &RecordsTab::searchRecords);
    m_export = new RecordExportGroup(frame, m_page, this);

    m_grid->setModel(m_model);
    m_grid->setProperty("localizeKind", QStringLiteral("none"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
}

QWidget *RecordsTab::workArea() const
{
    return m_grid;
}

void RecordsTab::hidden()
{
    m_model->clear();
    m_export->queryClosed();
}

void RecordsTab::searchRecords()
{
    Station &station = m_frame.station();
    if (!station.databaseConnected)
        return;
    QString error;
    if (!m_model->reload(station.tdm, m_from->date(), m_to->date(), &error))
        ShowNotice(m_frame.dialogParent(), error);
    m_export->queried(m_from->date(), m_to->date(), m_model->rowCount() > 0);
}

} // namespace velora
