/*
 * Builds a log viewer for one terminal. Date and time pickers bound a query that the search button
 * runs, and the rows returned are copied into a read-only table model. query clears the model and
 * calls QueryOperationLogs with the two combined date-times. If the query is not active, it shows
 * the database's explanation; otherwise it turns each record into six text cells. The first
 * column, Logid, is kept in the model but hidden.
 */
#include "terminal_config/widgets/operation_log_dialog.h"

#include "store/db/db_values.h"
#include "store/db/tdm.h"
#include "terminal_config/operation_logs.h"
#include "ui/localize_form.h"
#include "ui/localize_kind.h"
#include "ui/message_box.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora {

namespace {

// Cells drawn 4 pixels from the left and 2 from the top.
class InsetCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the base style, then aligns the text top-left and shifts its rectangle 4 pixels right
    // and 2 down.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        option->rect.adjust(4, 2, 0, 0);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Adding 8 by 4 leaves as much room on the right and bottom as the inset takes on the left
        // and top, so shifted text is not clipped.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(8, 4);
    }
};

// One name for each model column, in the same order, set on the grid so that headers can be
// localized by column.
const QStringList kColumnNames{QStringLiteral("cxGrid1DBTableView1Logid"), QStringLiteral("cxGrid1DBTableView1Userid"),
                               QStringLiteral("cxGrid1DBTableView1Name"), QStringLiteral("cxGrid1DBTableView1CheckTime"),
                               QStringLiteral("cxGrid1DBTableView1Clientid"), QStringLiteral("cxGrid1DBTableView1ULog")};

} // namespace

OperationLogDialog::OperationLogDialog(const TDM &db, std::uint64_t terminalId, const QDate &today, QWidget *parent)
    : QDialog(parent), m_db(db), m_terminalId(terminalId)
{
    setObjectName(QStringLiteral("FrmDownLoadLog"));
    setWindowTitle(QStringLiteral("查看日志"));
    m_startDate = new QDateEdit(today, this);
    m_startDate->setObjectName(QStringLiteral("cxDateEdit1"));
    m_endDate = new QDateEdit(today, this);
    m_endDate->setObjectName(QStringLiteral("cxDateEdit2"));
    for (QDateEdit *d : {m_startDate, m_endDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    // Together with the end time of 23:59:59, the default bounds cover the whole of each chosen
    // day.
    m_startTime = new QTimeEdit(QTime(0, 0, 0), this);
    m_startTime->setObjectName(QStringLiteral("cxTimeEdit1"));
    m_endTime = new QTimeEdit(QTime(23, 59, 59), this);
    m_endTime->setObjectName(QStringLiteral("cxTimeEdit2"));
    for (QTimeEdit *t : {m_startTime, m_endTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *startLabel = new QLabel(QStringLiteral("开始时间"), this);
    startLabel->setObjectName(QStringLiteral("cxLabel1"));
    auto *endLabel = new QLabel(QStringLiteral("结束时间"), this);
    endLabel->setObjectName(QStringLiteral("cxLabel2"));
    auto *search = new QPushButton(QStringLiteral("查询"), this);
    search->setObjectName(QStringLiteral("cxButton1"));
    connect(search, &QPushButton::clicked, this, &OperationLogDialog::query);

    // The six columns match the six cells appended for each record and the six entries of
    // kColumnNames.
    m_rows = new QStandardItemModel(0, 6, this);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("Logid"), QStringLiteral("编号"), QStringLiteral("姓名"),
                                       QStringLiteral("日期/时间"), QStringLiteral("机器号"), QStringLiteral("日志")});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setModel(m_rows);
    // The grid is read-only and selects whole rows.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setItemDelegate(new InsetCells(m_grid));
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Logid stays in the model but is hidden.
    m_grid->setColumnHidden(0, true);
    m_grid->setProperty(LocalizeColumnsProperty, kColumnNames);
    m_grid->setMinimumSize(680, 260);

    auto *bounds = new QGridLayout;
    bounds->addWidget(startLabel, 0, 0);
    bounds->addWidget(m_startDate, 0, 1);
    bounds->addWidget(m_startTime, 0, 2);
    bounds->addWidget(endLabel, 1, 0);
    bounds->addWidget(m_endDate, 1, 1);
    bounds->addWidget(m_endTime, 1, 2);
    bounds->addWidget(search, 0, 3, 2, 1);
    bounds->setColumnStretch(4, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bounds);
    layout->addWidget(m_grid, 1);
}

void OperationLogDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void OperationLogDialog::query()
{
    // Clearing first means a failed query leaves an empty grid, not the previous results.
    m_rows->removeRows(0, m_rows->rowCount());
    QSqlQuery q = QueryOperationLogs(m_db, m_terminalId, QDateTime(m_startDate->date(), m_startTime->time()),
                                     QDateTime(m_endDate->date(), m_endTime->time()));
    if (!q.isActive()) {
        ShowNotice(this, m_db.explain(q.lastError()));
        return;
    }
    while (q.next()) {
        // Userid is read once because it feeds both the number cell and the name cell.
        const QString userid = q.value(QStringLiteral("Userid")).toString();
        QList<QStandardItem *> cells;
        cells << new QStandardItem(q.value(QStringLiteral("Logid")).toString())
              << new QStandardItem(OperatorNumberText(userid))
              << new QStandardItem(OperatorNameText(userid, q.value(QStringLiteral("Name")).toString()))
              << new QStandardItem(
                     dateTimeFromDb(q.value(QStringLiteral("CheckTime"))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
              << new QStandardItem(q.value(QStringLiteral("Clientid")).toString())
              << new QStandardItem(q.value(QStringLiteral("ULog")).toString());
        m_rows->appendRow(cells);
    }
    // Columns are sized to the new contents, and the last one still stretches.
    m_grid->resizeColumnsToContents();
}

} // namespace velora
