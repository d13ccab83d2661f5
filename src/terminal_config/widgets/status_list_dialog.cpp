/*
 * Edits the Status table in a grid over a StatusModel on the TDM database, with every field except
 * Statusid, StatusChar and StatusText hidden and those three given captions. Each edited cell is
 * written back when committed. send, readFromTerminal (once a terminal is ticked) and done also
 * call submitAll first, so ReadStatusNames and SeedStatus see what the grid shows. send passes
 * those names to BatchRun as a StatusListBatch. readFromTerminal sets the first ticked terminal's
 * list beside the table's in one notice. done clears the model and calls SeedStatus with the
 * cache.
 */
#include "terminal_config/widgets/status_list_dialog.h"

#include "common/visible_controls.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/terminal_list.h"
#include "terminal_config/status_list.h"
#include "text/lang_text.h"
#include "text/language_state.h"
#include "text/messages.h"
#include "ui/language_font.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace velora {

namespace {

// The table's rows by id; the id column cannot be edited.
class StatusModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;
    // Only the Statusid column loses its editable flag, so ids stay fixed while the other fields
    // stay editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QSqlTableModel::flags(index);
        if (index.column() == fieldIndex(QStringLiteral("Statusid")))
            f &= ~Qt::ItemIsEditable;
        return f;
    }
    // A status still without a name shows the word records show for it, in
    // grey; editing starts from what the table holds, which stays as it is.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display text and colour of StatusText are replaced; EditRole still reaches the
        // stored value through the base call, so an editor opens on what the table holds.
        if (index.column() == fieldIndex(QStringLiteral("StatusText")) &&
            (role == Qt::DisplayRole || role == Qt::ForegroundRole)) {
            // The id comes from the same row's Statusid cell, read through the base class so this
            // override is not entered again.
            const int id = QSqlTableModel::data(index.siblingAtColumn(fieldIndex(QStringLiteral("Statusid")))).toInt();
            const QString stored = QSqlTableModel::data(index, Qt::EditRole).toString();
            // StatusNamed decides from the id and stored text whether the row counts as named; for
            // an unnamed row ForegroundRole gives grey and DisplayRole the text
            // StatusCache::describe makes.
            if (!StatusNamed(id, stored)) {
                if (role == Qt::ForegroundRole)
                    return QBrush(Qt::gray);
                return StatusCache::describe(id, stored);
            }
        }
        return QSqlTableModel::data(index, role);
    }
};

} // namespace

StatusListDialog::StatusListDialog(TerminalSession &session, const TDM &dm, StatusCache &cache, QWidget *parent)
    : QDialog(parent), m_session(session), m_dm(dm), m_cache(cache)
{
    setObjectName(QStringLiteral("FrmStatus"));
    setWindowTitle(QStringLiteral("状态设置"));
    m_model = new StatusModel(this, dm.database());
    m_model->setTable(QStringLiteral("Status"));
    // OnFieldChange writes each edited cell to the database as soon as the edit is committed.
    m_model->setEditStrategy(QSqlTableModel::OnFieldChange);
    // Sorting on Statusid before select() makes rows come up in ascending id order.
    m_model->setSort(m_model->fieldIndex(QStringLiteral("Statusid")), Qt::AscendingOrder);
    m_model->select();
    // columns and captions are parallel: captions[k] titles the field named columns[k].
    const QStringList columns{QStringLiteral("Statusid"), QStringLiteral("StatusChar"), QStringLiteral("StatusText")};
    const QStringList captions{QStringLiteral("状态值"), QStringLiteral("表示字符"), QStringLiteral("状态描述说明")};
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    // localize gets one entry per model column, the matched field name for shown columns and an
    // empty string for hidden ones, so its positions line up with the view's columns when stored
    // as localizeColumns.
    QStringList localize;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->record().fieldName(c);
        int known = -1;
        // Field names are matched without regard to case.
        for (int k = 0; k < columns.size(); ++k)
            if (columns[k].compare(field, Qt::CaseInsensitive) == 0)
                known = k;
        // Example: a table with fields Statusid, StatusChar, Extra, StatusText hides column 2
        // only, captions columns 0, 1 and 3, and gives localize an empty entry at position 2.
        m_grid->setColumnHidden(c, known < 0);
        if (known >= 0)
            m_model->setHeaderData(c, Qt::Horizontal, captions[known]);
        localize << (known >= 0 ? columns[known] : QString());
    }
    m_grid->setProperty("localizeColumns", localize);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumSize(420, 380);

    auto *hint = new QLabel(QStringLiteral("必须由小到大按顺序进行设置！"), this);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setStyleSheet(QStringLiteral("color: red"));
    m_send = new QPushButton(QStringLiteral("更新到选择的终端"), this);
    m_send->setObjectName(QStringLiteral("S_Set"));
    connect(m_send, &QPushButton::clicked, this, &StatusListDialog::send);
    m_read = new QPushButton(QStringLiteral("读取终端的状态列表"), this);
    m_read->setObjectName(QStringLiteral("S_Read"));
    connect(m_read, &QPushButton::clicked, this, &StatusListDialog::readFromTerminal);
    auto *footer = new QHBoxLayout;
    footer->addWidget(hint);
    footer->addStretch(1);
    footer->addWidget(m_read);
    footer->addWidget(m_send);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(footer);
}

StatusListDialog::~StatusListDialog() = default;

// Relabels the form on every show and then sets the hint's font, found by its object name Label1,
// to LanguageFont, so a language chosen between showings takes effect.
void StatusListDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    if (auto *hint = findChild<QLabel *>(QStringLiteral("Label1")))
        hint->setFont(LanguageFont());
    QDialog::showEvent(event);
}

// Scans for the first row whose Statusid equals id and sets its StatusText, returning setData's
// result; false when no row has that id.
bool StatusListDialog::setStatusText(int id, const QString &text)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->data(m_model->index(row, m_model->fieldIndex(QStringLiteral("Statusid")))).toInt() == id)
            return m_model->setData(m_model->index(row, m_model->fieldIndex(QStringLiteral("StatusText"))), text);
    return false;
}

// The button is disabled while the batch runs. A read error is shown and nothing is sent; in
// either case the dialog is accepted, which goes through done.
void StatusListDialog::send()
{
    m_send->setEnabled(false);
    m_model->submitAll();
    QString error;
    const QStringList names = ReadStatusNames(m_dm, &error);
    if (!error.isEmpty())
        ShowNotice(this, error);
    else
        BatchRun(m_session, StatusListBatch(names));
    m_send->setEnabled(true);
    accept();
}

void StatusListDialog::readFromTerminal()
{
    // Only the first ticked row is read; with none ticked a notice is shown and nothing else
    // happens.
    const QList<int> ticked = m_session.list().tickedRows();
    if (ticked.isEmpty()) {
        ShowNotice(this, MessageText(Msg::NoTerminalTicked));
        return;
    }
    m_read->setEnabled(false);
    m_model->submitAll();
    const int row = ticked.first();
    const QString caption = m_session.list().row(row).caption();
    TerminalStatusList held;
    const bool ok = ReadStatusListOf(m_session, row, &held);
    // The button is enabled again before the result is checked, so a failed read leaves it usable.
    m_read->setEnabled(true);
    if (!ok)
        return;  // the message pane says why
    QString error;
    const QStringList station = ReadStatusNames(m_dm, &error);
    QStringList lines{LangText(QStringLiteral("FrmStatus"), QStringLiteral("TerminalList"),
                               QStringLiteral("%1 的状态列表（终端 | 本机）："))
                          .arg(VisibleControls(caption))};
    // Every id below StatusCount gets a line unless both names are empty; a list shorter than
    // StatusCount counts as empty past its end. Example: terminal names {A}, table names {A, B}
    // give lines for ids 0 and 1, the second with an empty terminal side.
    for (int id = 0; id < StatusCount; ++id) {
        const QString onTerminal = id < held.names.size() ? held.names.at(id) : QString();
        const QString here = id < station.size() ? station.at(id) : QString();
        if (onTerminal.isEmpty() && here.isEmpty())
            continue;
        lines << QStringLiteral("%1  %2 | %3").arg(id).arg(VisibleControls(onTerminal), VisibleControls(here));
    }
    if (held.names.isEmpty())
        lines << LangText(QStringLiteral("FrmStatus"), QStringLiteral("TerminalListEmpty"), QStringLiteral("终端上没有状态名称。"));
    ShowNotice(this, lines.join(QLatin1Char('\n')));
}

// Edits not yet written are submitted, then clear empties the model before SeedStatus is called
// with the database and cache.
void StatusListDialog::done(int result)
{
    m_model->submitAll();
    m_model->clear();
    // Missing rows come back with their defaults; the station reads the statuses afresh.
    SeedStatus(m_dm, m_cache);
    QDialog::done(result);
}

} // namespace velora
