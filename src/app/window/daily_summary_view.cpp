/*
 * Shows a daily attendance summary per person in a grid and exports it. DailySummaryView fills the
 * department drop-down from the department tree. On "make", or when a department is chosen, it
 * asks ComputeDailySummary for the period given by setPeriod and hands the result to
 * DailySummaryModel, which turns rows into cells with the language words current at that moment.
 * Export reads the summary back from the model, so it writes what the grid shows. m_deptScopes
 * runs parallel to the drop-down's items and is rebuilt together with them.
 */
#include "app/window/daily_summary_view.h"

#include "app/core/station.h"
#include "app/window/ribbon_tab.h"
#include "app/window/save_file_dialog.h"
#include "attendance_summary/summary_pdf.h"
#include "export/export_messages.h"
#include "personnel/departments.h"
#include "text/lang_text.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velora {

namespace {

// Any of these bits turns the marks cell red; a row with none of them keeps the default colour.
constexpr unsigned WarningMarks = MarkLate | MarkEarly | MarkAbsent | MarkMissingOut | MarkMissingIn;

// "导出格式" of the summary, in the order of SummaryFormat.
QStringList formatItems()
{
    // The order has to match SummaryFormat, because exportSummary casts the current index straight
    // to it.
    return {QStringLiteral("文本文件(*.txt)"), QStringLiteral("CSV 文件(*.csv)"), QStringLiteral("Excel 文件(*.xlsx)"),
            QStringLiteral("PDF 文件(*.pdf)")};
}

QLabel *captionFor(QWidget *field, const QString &caption)
{
    auto *label = new QLabel(caption);
    label->setObjectName(QStringLiteral("L_") + field->objectName());
    label->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(field);
    return label;
}

} // namespace

DailySummaryModel::DailySummaryModel(QObject *parent)
    : QAbstractTableModel(parent), m_words(SummaryWords::current()), m_captions(SummaryColumnCaptions())
{
}

void DailySummaryModel::setSummary(DailySummary summary)
{
    beginResetModel();
    m_summary = std::move(summary);
    // The language may have changed since the last summary.
    m_words = SummaryWords::current();
    m_captions = SummaryColumnCaptions();
    endResetModel();
}

int DailySummaryModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no rows under it.
    return parent.isValid() ? 0 : static_cast<int>(m_summary.rows.size());
}

int DailySummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : SummaryColumnCount;
}

QVariant DailySummaryModel::data(const QModelIndex &index, int role) const
{
    // A row beyond the summary returns an empty variant instead of reading past the rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DailySummaryRow &row = m_summary.rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return SummaryCells(row, m_words).value(index.column());
    // The colour applies only in the marks column, for example a row marked late alone is red, and
    // a row with none of the five warning bits is not.
    if (role == Qt::ForegroundRole && index.column() == SummaryMarks && (row.marks & WarningMarks))
        return QColor(0xB0, 0x20, 0x20);
    // The punch and presence counts sit right-aligned.
    if (role == Qt::TextAlignmentRole && (index.column() == SummaryPunches || index.column() == SummaryPresent))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DailySummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

DailySummaryView::DailySummaryView(WindowFrame &frame, QWidget *parent)
    : QWidget(parent), m_frame(frame), m_model(new DailySummaryModel(this)), m_grid(new QTableView),
      m_dept(new QComboBox), m_format(new QComboBox), m_make(new QPushButton(QStringLiteral("生成日报"))),
      m_export(new QPushButton(QStringLiteral("导出日报"))), m_count(new QLabel)
{
    setObjectName(QStringLiteral("TS_DailySummary"));
    m_dept->setObjectName(QStringLiteral("C_SummaryDept"));
    m_dept->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_dept->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_format->setObjectName(QStringLiteral("E_SummaryFormat"));
    m_format->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_format->addItems(formatItems());
    // The index equals the enum value because formatItems follows SummaryFormat's order.
    m_format->setCurrentIndex(static_cast<int>(SummaryFormat::Xlsx));
    m_make->setObjectName(QStringLiteral("S_SummaryMake"));
    m_export->setObjectName(QStringLiteral("S_SummaryExport"));
    // Stays disabled until a refresh finds rows.
    m_export->setEnabled(false);
    m_count->setObjectName(QStringLiteral("L_SummaryCount"));
    m_count->setProperty("localizeKind", QStringLiteral("none"));
    // Wide enough for a month of a large staff without clipping.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(MessageText(SummaryMsg::RowsFound).arg(9999999)) + 8);

    auto *bar = new QHBoxLayout;
    bar->addWidget(captionFor(m_dept, QStringLiteral("部门")));
    bar->addWidget(m_dept);
    bar->addWidget(m_make);
    bar->addSpacing(16);
    bar->addWidget(captionFor(m_format, QStringLiteral("导出格式")));
    bar->addWidget(m_format);
    bar->addWidget(m_export);
    bar->addSpacing(16);
    bar->addWidget(m_count);
    bar->addStretch(1);

    m_grid->setObjectName(QStringLiteral("cxGridSummary"));
    m_grid->setProperty("localizeKind", QStringLiteral("none"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);

    connect(m_make, &QPushButton::clicked, this, &DailySummaryView::refresh);
    connect(m_export, &QPushButton::clicked, this, &DailySummaryView::exportSummary);
    // QComboBox::activated fires only on the operator's choice, so the index changes made by
    // reloadDepartments do not trigger a recompute.
    connect(m_dept, &QComboBox::activated, this, &DailySummaryView::refresh);
    chooseFile = [this](const QString &filter) { return AskSaveFileName(m_frame, filter); };
}

void DailySummaryView::setPeriod(const QDate &from, const QDate &to)
{
    // The dates are only stored; the summary is not recomputed until refresh.
    m_from = from;
    m_to = to;
}

void DailySummaryView::reloadDepartments()
{
    Station &station = m_frame.station();
    // The position is remembered, not the department: after a reload the same index is chosen
    // again if it still exists, even if the tree now puts another department there.
    const int chosen = m_dept->currentIndex();
    m_dept->clear();
    m_deptScopes.clear();
    m_dept->addItem(MessageText(SummaryMsg::AllDepartments));
    // Item 0 is the "all" entry with no scope, so the two lists stay aligned even without a
    // database.
    m_deptScopes.append(std::nullopt);
    if (!station.databaseConnected)
        return;
    DeptTree tree;
    // If the tree cannot be built, the drop-down keeps only the "all" entry.
    if (!BuildDeptTree(station.tdm, LangText(QStringLiteral("Resource"), QStringLiteral("DeptName"), QStringLiteral("总公司")),
                       &tree))
        return;
    // Depth first, indented: the tree as the persons tab shows it.
    std::function<void(int, int)> add = [&](int node, int depth) {
        const DeptNode &n = tree.nodes[node];
        // The top department is everyone, as the persons tab has it.
        if (n.parent >= 0) {
            // Children of the top department are at depth 1 with no indent, and each deeper level
            // adds two spaces, so depth 3 gets four.
            m_dept->addItem(QString(2 * (depth - 1), QLatin1Char(' ')) + n.name);
            // The scope is the node's whole subtree, so a department includes those below it.
            m_deptScopes.append(tree.subtreeIds(node));
        }
        for (int child : n.children)
            add(child, depth + 1);
    };
    for (int root : tree.roots())
        add(root, 0);
    if (chosen >= 0 && chosen < m_dept->count())
        m_dept->setCurrentIndex(chosen);
}

bool DailySummaryView::refresh()
{
    Station &station = m_frame.station();
    if (!station.databaseConnected || !m_from.isValid())
        return false;
    // An empty drop-down means the departments were never loaded; filling it first gives index 0 a
    // scope.
    if (m_dept->count() == 0)
        reloadDepartments();
    // value() gives nullopt for an index outside the list, such as -1, and that covers everyone.
    DailySummaryRequest request{m_from, m_to, m_deptScopes.value(m_dept->currentIndex()), true};
    DailySummary summary;
    QString error;
    if (!ComputeDailySummary(station.tdm, station.settings.attendance, request, &summary, &error)) {
        // On failure the grid is emptied rather than left showing an earlier result.
        m_model->setSummary({});
        m_export->setEnabled(false);
        m_count->clear();
        ShowNotice(m_frame.dialogParent(), error);
        return false;
    }
    m_model->setSummary(std::move(summary));
    const int rows = m_model->rowCount();
    m_export->setEnabled(rows > 0);
    m_count->setText(MessageText(SummaryMsg::RowsFound).arg(rows));
    return true;
}

void DailySummaryView::clear()
{
    m_model->setSummary({});
    m_export->setEnabled(false);
    m_count->clear();
}

void DailySummaryView::exportSummary()
{
    Station &station = m_frame.station();
    QWidget *parent = m_frame.dialogParent();
    if (m_model->rowCount() == 0) {
        ShowNotice(parent, MessageText(SummaryMsg::NothingToExport));
        return;
    }
    SummaryExportOptions options;
    // The clamp keeps the cast inside the enum; an index of -1 becomes 0, the text format.
    options.format = static_cast<SummaryFormat>(qBound(0, m_format->currentIndex(), 3));
    options.stationName = SummaryStationName(station.tdm);
    // Index 0 is the "all" entry; trimmed drops the spaces of the depth indentation.
    options.departmentTitle = m_dept->currentIndex() > 0 ? m_dept->currentText().trimmed()
                                                         : MessageText(SummaryMsg::AllDepartments);
    options.rules = station.settings.attendance;
    // The filter is the drop-down text, for example "PDF 文件(*.pdf)"; an empty path means the
    // dialog was cancelled.
    QString path = chooseFile(m_format->currentText());
    if (path.isEmpty())
        return;
    // The extension is applied after the dialog, so the overwrite question checks the path that
    // will actually be written.
    path = WithSummaryExtension(path, options.format);
    if (QFileInfo::exists(path) && !AskOkCancel(parent, FileExistsQuestion(QFileInfo(path).fileName())))
        return;
    QString error;
    if (WriteSummaryReportToFile(m_model->summary(), options, path, &error))
        ShowNotice(parent, MessageText(SummaryMsg::Exported).arg(QFileInfo(path).absoluteFilePath()));
    else
        ShowNotice(parent, error);
}

} // namespace velora
