/*
 * The persons tab of the ribbon window: a splitter with the department tree on the left and a
 * sortable person grid on the right, plus ribbon groups for database commands, transfer commands
 * and a search. Choosing a department reloads the grid through loadPersons with a filter. A search
 * sets m_searched so that later database changes reload the same search rather than the
 * department. databaseChanged only marks things stale while the tab is hidden or the database is
 * down, and shown() catches up later. The transfer buttons only emit transferRequested; each is
 * visible only when it was made available and the family view does not hide it.
 */
#include "app/window/persons_tab.h"

#include "app/core/station.h"
#include "app/window/family_view.h"
#include "app/window/ribbon.h"
#include "app/window/save_file_dialog.h"
#include "common/event_pump.h"
#include "personnel/match_cache.h"
#include "personnel/person_changes.h"
#include "personnel/person_grid_model.h"
#include "personnel/person_import.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_index.h"
#include "personnel/widgets/copy_permissions_dialog.h"
#include "personnel/widgets/dept_name_dialog.h"
#include "personnel/widgets/dept_tree_view.h"
#include "personnel/widgets/move_persons_dialog.h"
#include "personnel/widgets/permission_dialog.h"
#include "personnel/widgets/person_editor_dialog.h"
#include "platform/fingerprint_scanner.h"
#include "session/operator_surface.h"
#include "text/lang_text.h"
#include "text/resources.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <memory>

namespace velora {

namespace {

// Form name under which LangText looks up the menu captions, with keys of the form
// "<objectName>.Caption".
const QString kFrmMain = QStringLiteral("FrmMain");

// The two small images of the marks: present (a green tick) and absent (a grey ring).
QPixmap markImage(bool present)
{
    // A 12×12 transparent image, so only the drawn disc or ring shows over the cell background.
    QPixmap image(12, 12);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (present) {
        p.setBrush(QColor(0x2e, 0x9d, 0x3a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(0, 0, 12, 12);
        p.setPen(QPen(Qt::white, 1.8));
        p.drawPolyline(QPolygonF{QPointF(3, 6.2), QPointF(5.2, 8.5), QPointF(9, 3.8)});
    } else {
        p.setPen(QPen(QColor(0xa8, 0xa8, 0xa8), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }
    return image;
}

// Paints the person grid: administrators in red, the marks as images.
class PersonGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the normal cell first, with an altered palette for administrators, and then lays the
    // mark image over mark columns only.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        if (index.data(PersonGridModel::AdministratorRole).toBool()) {
            o.palette.setColor(QPalette::Text, Qt::red);
            // Selected administrator rows keep a pale red text, because plain red would be hard to
            // read on the highlight colour.
            o.palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xc0, 0xc0));
        }
        // Uses the view's own style when the option carries a widget, and the application style
        // otherwise.
        const QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        if (!PersonGridModel::isMarkColumn(index.column()))
            return;
        // The two images are built once, on the first paint of a mark cell, and reused for every
        // later cell.
        static const QPixmap present = markImage(true);
        static const QPixmap absent = markImage(false);
        const QPixmap &image = index.data(PersonGridModel::MarkRole).toBool() ? present : absent;
        // The image stays roughly centred in the column widths set in the constructor: (45 − 12) /
        // 2 ≈ 16 for the password mark column, (52 − 12) / 2 = 20 for the others.
        const int indent = index.column() == PersonGridModel::PasswordMark ? 15 : 20;
        painter->drawPixmap(o.rect.left() + indent, o.rect.top() + (o.rect.height() - image.height()) / 2, image);
    }
};

// Builds a caption-plus-edit row, adds it to the group and returns the edit. The row widget is the
// edit's parent, which buildCommands uses to move the row into its stacked column. An empty
// pattern sets no validator.
QLineEdit *searchField(RibbonGroup *group, const char *name, const QString &caption, const QString &pattern)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty("localizeKind", QStringLiteral("editField"));
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setFixedWidth(110);
    auto *label = new QLabel(caption);
    label->setObjectName(QStringLiteral("L_") + QString::fromLatin1(name));
    // The label keeps the caption it was given; only the edit is marked for localizing.
    label->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(edit);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(edit);
    group->addWidget(row);
    return edit;
}

} // namespace

PersonsTab::PersonsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab3"), QStringLiteral("人员管理"), parent),
      m_panel(new QSplitter(Qt::Horizontal)),
      m_deptTree(new QTreeWidget),
      m_grid(newRecordGrid(QStringLiteral("cxGrid2"))),
      m_templates(new TemplateIndex(frame.station().appDir.path(), this)),
      m_model(new PersonGridModel(*m_templates, this)),
      m_matchCache(std::make_unique<MatchCache>())
{
    const QString appDir = frame.station().appDir.path();
    // The path is captured by value, and the scanner library is loaded only when the editor calls
    // this factory.
    m_scannerFactory = [appDir] { return LoadScannerLibrary(appDir); };
    m_panel->setObjectName(QStringLiteral("PersonPanel"));
    m_deptTree->setObjectName(QStringLiteral("DeptTree"));
    // The nodes are departments of the database, not texts of the language.
    m_deptTree->setProperty("localizeKind", QStringLiteral("none"));
    m_deptTree->setHeaderHidden(true);
    m_deptTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every change of department reloads the grid and drops any search result, because
    // showDeptPersons clears m_searched.
    connect(m_deptTree, &QTreeWidget::currentItemChanged, this, [this] { showDeptPersons(); });
    connect(m_deptTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right click first makes the item under the cursor current, so the menu's enabling and
        // actions apply to it. A click on empty space keeps the current item.
        if (QTreeWidgetItem *item = m_deptTree->itemAt(at))
            m_deptTree->setCurrentItem(item);
        // The menu is deleted as soon as exec returns.
        std::unique_ptr<QMenu> menu(makeDeptMenu(m_frame.dialogParent()));
        menu->exec(m_deptTree->viewport()->mapToGlobal(at));
    });

    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new PersonGridDelegate(m_grid));
    m_grid->setSortingEnabled(true);
    // The grid starts out sorted by userid, ascending. loadPersons sorts the model again only when
    // the header shows something else.
    m_grid->horizontalHeader()->setSortIndicator(PersonGridModel::Userid, Qt::AscendingOrder);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->hide();
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList columnNames;
    for (int c = 0; c < PersonGridModel::ColumnCount; ++c) {
        // Columns without a caption get an empty name, and localizing skips them.
        columnNames << (PersonGridModel::columnCaption(c).isEmpty() ? QString() : PersonGridModel::columnName(c));
        m_grid->setColumnHidden(c, PersonGridModel::hiddenColumn(c));
        if (PersonGridModel::isMarkColumn(c))
            m_grid->setColumnWidth(c, c == PersonGridModel::PasswordMark ? 45 : 52);
    }
    m_grid->setProperty("localizeKind", QStringLiteral("grid"));
    m_grid->setProperty("localizeColumns", columnNames);
    // Fixed widths: measuring the contents of 20,000 rows would hold the tab up.
    const std::pair<int, int> widths[] = {
        {PersonGridModel::Userid, 70},    {PersonGridModel::Cardnum, 80},    {PersonGridModel::Name, 80},
        {PersonGridModel::Sex, 40},       {PersonGridModel::Duty, 70},       {PersonGridModel::Birthday, 85},
        {PersonGridModel::EmployDate, 85}, {PersonGridModel::Telephone, 100}, {PersonGridModel::Address, 140},
        {PersonGridModel::Machines, 70}};
    for (const auto &[column, width] : widths)
        m_grid->setColumnWidth(column, width);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PersonsTab::selectionChanged);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex under = m_grid->indexAt(at);
        // A right click on an unselected row selects that row alone. A right click inside a
        // selection keeps the whole selection for the menu.
        if (under.isValid() && !m_grid->selectionModel()->isRowSelected(under.row(), {}))
            m_grid->selectRow(under.row());
        std::unique_ptr<QMenu> menu(makePersonMenu(m_frame.dialogParent()));
        menu->exec(m_grid->viewport()->mapToGlobal(at));
    });
    connect(m_templates, &TemplateIndex::changed, m_model, &PersonGridModel::templatesChanged);
    // A double click on the one selected person changes it.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
        // A double click inside a multi-row selection, or on a row other than the single selected
        // one, does nothing.
        if (rows.size() == 1 && rows.first().row() == index.row())
            modifyPerson();
    });

    m_panel->addWidget(m_deptTree);
    m_panel->addWidget(m_grid);
    // Extra width goes to the grid; the tree starts at 200 pixels.
    m_panel->setStretchFactor(1, 1);
    m_panel->setSizes({200, 900});
    buildCommands();
    // Must follow buildCommands, which creates the buttons. With the selection still empty, this
    // disables delete, move, set and copy permissions, and modify.
    selectionChanged();
}

PersonsTab::~PersonsTab() = default;

void PersonsTab::buildCommands()
{
    QStyle *st = m_ribbon.style();
    auto *database = m_page.addGroup(QStringLiteral("RibbonGroup7"), QStringLiteral("数据库人员管理"));
    // Creates a large button in the group and connects its click to a member command of this tab.
    auto button = [this, st](RibbonGroup *group, const char *name, const QString &caption, QStyle::StandardPixmap icon,
                             void (PersonsTab::*command)()) {
        QToolButton *b = group->addLargeButton(QString::fromLatin1(name), caption, st->standardIcon(icon));
        connect(b, &QToolButton::clicked, this, command);
        return b;
    };
    m_add = button(database, "S_AddU", QStringLiteral("增加人员"), QStyle::SP_FileIcon, &PersonsTab::addPerson);
    m_modify = button(database, "S_ModifyU", QStringLiteral("修改人员"), QStyle::SP_FileDialogDetailedView, &PersonsTab::modifyPerson);
    m_delete = button(database, "S_DelU", QStringLiteral("删除人员"), QStyle::SP_TrashIcon, &PersonsTab::deletePersons);
    m_move = button(database, "S_Move", QStringLiteral("调动部门"), QStyle::SP_ArrowRight, &PersonsTab::movePersons);
    m_setPower = button(database, "S_SetPower", QStringLiteral("设置权限"), QStyle::SP_DialogApplyButton, &PersonsTab::setPermissions);
    m_copyPower = button(database, "S_Copypower", QStringLiteral("复制权限"), QStyle::SP_FileLinkIcon, &PersonsTab::copyPermissions);
    m_import = button(database, "S_ImportCsv", QStringLiteral("导入人员"), QStyle::SP_DialogOpenButton, &PersonsTab::importPersons);

    m_transferGroup = m_page.addGroup(QStringLiteral("RibbonGroup8"), QStringLiteral("人员通讯管理"));
    // One entry per Transfer value, in enum order: the loop below turns each index i back into a
    // Transfer, so reordering these entries would change which kind a button emits.
    const struct {
        const char *name;
        const char16_t *caption;
        QStyle::StandardPixmap icon;
    } transfers[TransferKinds] = {{"S_DownFP", u"下载指纹", QStyle::SP_ArrowDown},
                                  {"S_UpFP", u"上传人员及指纹", QStyle::SP_ArrowUp},
                                  {"S_DelU2", u"从设备删除人员", QStyle::SP_DialogCancelButton},
                                  {"Button3", u"登记指纹", QStyle::SP_DialogYesButton},
                                  {"S_SyncTerminals", u"机器间同步", QStyle::SP_DriveNetIcon}};
    for (int i = 0; i < TransferKinds; ++i) {
        m_transfers[i] = m_transferGroup->addLargeButton(QString::fromLatin1(transfers[i].name),
                                                         QString::fromUtf16(transfers[i].caption),
                                                         st->standardIcon(transfers[i].icon));
        // The tab runs no transfer itself; it only reports which kind was clicked.
        connect(m_transfers[i], &QToolButton::clicked, this, [this, i] { emit transferRequested(static_cast<Transfer>(i)); });
    }
    // Hides the buttons whose transfer is not available yet, and the whole group when none is
    // shown.
    updateTransferGroup();

    auto *search = m_page.addGroup(QStringLiteral("RibbonGroup9"), QStringLiteral("人员查询"));
    auto *fields = new QWidget;
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    search->addWidget(fields);
    // The id field accepts up to 12 digits and the terminal field up to 10; the name field accepts
    // any text.
    m_searchId = searchField(search, "E_Uid", QStringLiteral("人员编号"), QStringLiteral("[0-9]{0,12}"));
    m_searchName = searchField(search, "E_Uname", QStringLiteral("人员姓名"), QString());
    m_searchTerminal = searchField(search, "E_Umachine", QStringLiteral("所在机器"), QStringLiteral("[0-9]{0,10}"));
    // The three fields stacked, as small commands are.
    for (QLineEdit *edit : {m_searchId, m_searchName, m_searchTerminal})
        column->addWidget(edit->parentWidget());
    button(search, "S_SearchU", QStringLiteral("查询人员"), QStyle::SP_FileDialogContentsView, &PersonsTab::searchPersons);
    // Enter in any of the three fields runs the same search as the button.
    for (QLineEdit *edit : {m_searchId, m_searchName, m_searchTerminal})
        connect(edit, &QLineEdit::returnPressed, this, &PersonsTab::searchPersons);
}

QWidget *PersonsTab::workArea() const
{
    return m_panel;
}

bool PersonsTab::databaseReady() const
{
    return m_frame.station().databaseConnected;
}

void PersonsTab::started()
{
    // Reads the template index once, then starts watching it, so changes emit
    // TemplateIndex::changed to the model.
    m_templates->refresh();
    m_templates->watch();
}

void PersonsTab::firstShown()
{
    buildDeptTree();
}

void PersonsTab::shown()
{
    // A department change seen while the tab was hidden is applied now. Reloading the current
    // department also ends any search.
    if (m_deptsStale)
        rebuildDeptTreeKeepingCurrent();
    m_personsStale = false;
    showDeptPersons();
}

void PersonsTab::databaseChanged(bool departments)
{
    // Stale flags only accumulate here. A departments change reported while the tab is hidden
    // survives a later persons-only change until the tree is rebuilt.
    m_deptsStale = m_deptsStale || departments;
    m_personsStale = true;
    // Hidden tab or no database: nothing is reloaded now, and shown() does it on the next visit.
    if (!isCurrent() || !databaseReady())
        return;
    // Kept by userid, because the rows are reread and row numbers no longer mean the same persons.
    const QStringList selected = selectedUserids();
    if (m_deptsStale)
        rebuildDeptTreeKeepingCurrent();
    m_personsStale = false;
    // After a search, the same search is rerun instead of falling back to the department.
    if (m_searched)
        reloadPersons();
    else
        showDeptPersons();
    selectPersons(selected);
}

void PersonsTab::rebuildDeptTreeKeepingCurrent()
{
    // Remembers the current department by id, not by node index, because rebuilding renumbers the
    // nodes.
    m_deptsStale = false;
    const int node = currentDeptNode();
    // Both lookups check the index range; with no valid current node, deptId is −1 and wasRoot is
    // false.
    const int deptId = node >= 0 && node < m_depts.nodes.size() ? m_depts.nodes[node].deptId : -1;
    const bool wasRoot = node >= 0 && node < m_depts.nodes.size() && m_depts.nodes[node].parent < 0;
    buildDeptTree();
    // Blocked so that choosing the item again does not reload the grid; the caller reloads
    // afterwards.
    const QSignalBlocker block(m_deptTree);
    for (QTreeWidgetItemIterator it(m_deptTree); *it; ++it) {
        const int n = (*it)->data(0, DeptNodeRole).toInt();
        // When the old current node was the root, or its department is gone, nothing matches and
        // the tree keeps the current item that buildDeptTree left.
        if (n >= 0 && n < m_depts.nodes.size() && !wasRoot && m_depts.nodes[n].deptId == deptId) {
            m_deptTree->setCurrentItem(*it);
            break;
        }
    }
}

// Selects whole rows for the given userids and skips ids not present in the reloaded model. If
// none is found, the selection model is left as it is. Button states are updated in every case.
void PersonsTab::selectPersons(const QStringList &userids)
{
    QItemSelection selection;
    for (const QString &id : userids) {
        const int row = m_model->rowOfPerson(id);
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    if (!selection.isEmpty())
        m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionChanged();
}

// --- departments --------------------------------------------------------------

void PersonsTab::buildDeptTree()
{
    // On a failed read, the error is shown and both m_depts and the tree widget keep their
    // previous contents.
    if (!databaseReady())
        return;
    QString error;
    DeptTree tree;
    if (!BuildDeptTree(m_frame.station().tdm, ResourceText(Res::CompanyName),
                       &tree, &error)) {
        ShowNotice(m_frame.dialogParent(), error);
        return;
    }
    m_depts = tree;
    // Filling the widget must not fire currentItemChanged, which would reload the grid during the
    // rebuild.
    const QSignalBlocker block(m_deptTree);
    FillDeptTree(m_deptTree, m_depts);
}

int PersonsTab::currentDeptNode() const
{
    QTreeWidgetItem *item = m_deptTree->currentItem();
    // Items store their index into m_depts.nodes under DeptNodeRole; −1 means no current item.
    return item ? item->data(0, DeptNodeRole).toInt() : -1;
}

void PersonsTab::showDeptPersons()
{
    if (!databaseReady())
        return;
    m_searched = false;
    const int node = currentDeptNode();
    // No valid node, or the root node, shows everyone; any other node shows the departments of its
    // subtree, as listed by subtreeIds.
    if (node < 0 || node >= m_depts.nodes.size()) {
        loadPersons(PersonFilter::everyone());
        return;
    }
    loadPersons(m_depts.nodes[node].parent < 0 ? PersonFilter::everyone()
                                               : PersonFilter::departments(m_depts.subtreeIds(node)));
}

void PersonsTab::loadPersons(const PersonFilter &filter)
{
    // The filter is stored even when reading fails, so reloadPersons retries the same view.
    m_filter = filter;
    QString error;
    if (!m_model->reload(m_frame.station().tdm, filter, &error))
        ShowNotice(m_frame.dialogParent(), error);
    const QHeaderView *header = m_grid->horizontalHeader();
    // Restores a user-chosen sort after a reload: for example, after a click on the name header
    // for descending order, the reloaded rows are sorted by name, descending.
    if (header->sortIndicatorSection() != PersonGridModel::Userid || header->sortIndicatorOrder() != Qt::AscendingOrder)
        m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // The reload may have dropped selected rows, so the buttons are enabled again from what
    // remains.
    selectionChanged();
}

void PersonsTab::reloadPersons()
{
    if (databaseReady())
        loadPersons(m_filter);
}

QMenu *PersonsTab::makeDeptMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto add = [&](const char *name, const QString &caption, void (PersonsTab::*command)()) {
        QAction *a = menu->addAction(LangText(kFrmMain, QString::fromLatin1(name) + QStringLiteral(".Caption"), caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    // Enabling is fixed when the menu is built; the caller owns the returned menu.
    const bool ready = databaseReady() && currentDeptNode() >= 0;
    add("S_AddD", QStringLiteral("增加部门"), &PersonsTab::addDepartment)->setEnabled(ready);
    add("S_ModifyD", QStringLiteral("修改部门"), &PersonsTab::modifyDepartment)->setEnabled(ready);
    // Delete is offered only when canDelete accepts the current node.
    add("S_DelD", QStringLiteral("删除部门"), &PersonsTab::deleteDepartment)->setEnabled(ready && m_depts.canDelete(currentDeptNode()));
    return menu;
}

void PersonsTab::addDepartment()
{
    const int node = currentDeptNode();
    // Adds the new department as a child of the current one.
    if (!databaseReady() || node < 0)
        return;
    const std::optional<QString> name = DeptNameDialog::ask(m_frame.dialogParent());
    if (!name)
        return;
    int newId = -1;
    QString error;
    switch (AddDepartment(m_frame.station().tdm, *name, m_depts.nodes[node].deptId, &newId, &error)) {
    // An empty name is dropped without a message.
    case DeptChange::EmptyName:
        return;
    case DeptChange::NameTaken:
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::DepartmentNameTaken));
        return;
    case DeptChange::Failed:
        ShowNotice(m_frame.dialogParent(), error);
        return;
    case DeptChange::Done:
        break;
    }
    QTreeWidgetItem *parentItem = m_deptTree->currentItem();
    // The new node goes at the end of m_depts.nodes, so existing node indexes stay valid and the
    // widget is patched in place instead of rebuilt. For example, with 7 nodes the new one gets
    // index 7 and is appended to its parent's children.
    m_depts.nodes.append(DeptNode{newId, *name, node, {}});
    const int added = static_cast<int>(m_depts.nodes.size()) - 1;
    m_depts.nodes[node].children << added;
    auto *item = new QTreeWidgetItem(parentItem);
    item->setText(0, *name);
    // Same layout as the other items: the department id under UserRole, the node index under
    // DeptNodeRole.
    item->setData(0, Qt::UserRole, newId);
    item->setData(0, DeptNodeRole, added);
    m_deptTree->expandAll();
}

void PersonsTab::modifyDepartment()
{
    const int node = currentDeptNode();
    if (!databaseReady() || node < 0)
        return;
    QTreeWidgetItem *item = m_deptTree->currentItem();
    // The dialog opens with the current name filled in.
    const std::optional<QString> name = DeptNameDialog::ask(m_frame.dialogParent(), item->text(0));
    if (!name)
        return;
    QString error;
    switch (RenameDepartment(m_frame.station().tdm, m_depts.nodes[node].deptId, *name, &error)) {
    case DeptChange::EmptyName:
        return;
    case DeptChange::NameTaken:
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::DepartmentNameTaken));
        return;
    case DeptChange::Failed:
        ShowNotice(m_frame.dialogParent(), error);
        return;
    case DeptChange::Done:
        break;
    }
    // The node and the item are both renamed, so no tree rebuild is needed.
    m_depts.nodes[node].name = *name;
    item->setText(0, *name);
}

void PersonsTab::deleteDepartment()
{
    const int node = currentDeptNode();
    // The code below indexes nodes[dept.parent], so it depends on canDelete having accepted this
    // node.
    if (!databaseReady() || !m_depts.canDelete(node))
        return;
    if (!AskOkCancel(m_frame.dialogParent(), MessageText(Msg::ConfirmDeleteDepartment)))
        return;
    // dept refers into m_depts.nodes, which buildDeptTree below replaces.
    const DeptNode &dept = m_depts.nodes[node];
    QString error;
    if (!DeleteDepartment(m_frame.station().tdm, dept.deptId, m_depts.nodes[dept.parent].deptId, &error)) {
        ShowNotice(m_frame.dialogParent(), error);
        return;
    }
    // Node indexes shift: the tree is read again, with the parent selected.
    const int parentId = m_depts.nodes[dept.parent].deptId;
    // parentId was copied above because dept must not be read after the nodes are replaced.
    buildDeptTree();
    const int parentNode = m_depts.indexOf(parentId);
    // Lists every item of the tree at any depth, so the parent can be found by its new node index.
    const QList<QTreeWidgetItem *> items = m_deptTree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem *item : items)
        if (item->data(0, DeptNodeRole).toInt() == parentNode)
            m_deptTree->setCurrentItem(item);
    // Loads the grid for whatever item is current now, also when no item matched parentNode.
    showDeptPersons();
}

// --- persons ------------------------------------------------------------------

QStringList PersonsTab::selectedUserids() const
{
    QStringList ids;
    for (const PersonRow &p : selectedPersons())
        ids << p.userid;
    return ids;
}

QList<PersonRow> PersonsTab::selectedPersons() const
{
    QList<PersonRow> persons;
    // One entry per fully selected row, in the order the selection model reports them.
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        persons << m_model->person(index.row());
    return persons;
}

QStringList PersonsTab::tickedTerminalNumbers() const
{
    const TerminalList &list = m_frame.station().list;
    QStringList numbers;
    // The client numbers of the rows ticked in the terminal list.
    for (int row : list.tickedRows())
        numbers << list.row(row).clientNumber;
    return numbers;
}

void PersonsTab::selectionChanged()
{
    const bool any = m_grid->selectionModel()->hasSelection();
    // These commands act on any number of selected persons; modify needs exactly one.
    for (QToolButton *b : {m_delete, m_move, m_setPower, m_copyPower})
        b->setEnabled(any);
    m_modify->setEnabled(m_grid->selectionModel()->selectedRows().size() == 1);
}

void PersonsTab::setPersonsEnabled(bool enabled)
{
    // Disables the grid and the tree together, so neither the selection nor the department can
    // change while a command runs.
    m_grid->setEnabled(enabled);
    m_deptTree->setEnabled(enabled);
}

void PersonsTab::addPerson()
{
    if (databaseReady())
        openEditor(true, QString());
}

void PersonsTab::modifyPerson()
{
    if (!databaseReady() || m_grid->selectionModel()->selectedRows().size() != 1)
        return;
    const QModelIndex current = m_grid->currentIndex();
    // Prefers the current row when it is part of the selection, and otherwise uses the first
    // selected row.
    const int row = current.isValid() && m_grid->selectionModel()->isRowSelected(current.row(), {})
                        ? current.row()
                        : m_grid->selectionModel()->selectedRows().first().row();
    openEditor(false, m_model->person(row).userid);
}

void PersonsTab::openEditor(bool adding, const QString &userid)
{
    Station &station = m_frame.station();
    PersonEditorSetup setup;
    // The setup carries pointers into the station and the match cache; all of them outlive the
    // modal editor.
    setup.dm = &station.tdm;
    setup.appDir = station.appDir.path();
    setup.family = station.settings.DeviceType;
    setup.enable1N = station.settings.Enable1N;
    setup.cache = m_matchCache.get();
    setup.tickedTerminals = tickedTerminalNumbers();
    setup.depts = m_depts;
    const int node = currentDeptNode();
    setup.selectedDeptId = node >= 0 && node < m_depts.nodes.size() ? m_depts.nodes[node].deptId : -1;
    setup.openScanner = m_scannerFactory;
    setup.clock = &station.clock;
    OperatorSurface &surface = station.session.surface();
    setup.status = [&surface](const QString &text) { surface.setStatusText(text); };
    setup.progress = [&surface](int maximum, int value) { surface.setProgress(maximum, value); };
    TerminalSession &session = station.session;
    // The editor reports running operations through these two hooks. stopAsked turns true once
    // something clears session.operationRunning while the operation runs.
    setup.stoppable = [&session, &surface](bool running) {
        session.operationRunning = running;
        surface.setStopEnabled(running);
    };
    setup.stopAsked = [&session] { return !session.operationRunning; };
    PersonEditorDialog editor(setup, adding ? PersonEditorDialog::Mode::Add : PersonEditorDialog::Mode::Modify, userid,
                              m_frame.dialogParent());
    // Each save inside the editor rereads only the terminals column. A full reload waits until the
    // editor closes.
    connect(&editor, &PersonEditorDialog::personSaved, this, [this] { m_model->reloadTerminals(m_frame.station().tdm); });
    // When editorOpened is set, it receives the dialog instead of exec() running it, and the code
    // below runs as soon as the hook returns.
    if (editorOpened)
        editorOpened(editor);
    else
        editor.exec();
    // The template index is reread even when nothing was saved.
    m_templates->refresh();
    if (editor.savedAny())
        reloadPersons();
}

void PersonsTab::searchPersons()
{
    if (!databaseReady())
        return;
    // Marks the grid as a search result, so databaseChanged reruns this search instead of the
    // department view.
    m_searched = true;
    loadPersons(PersonFilter::search(m_searchId->text(), m_searchName->text(), m_searchTerminal->text()));
}

void PersonsTab::deletePersons()
{
    const QStringList ids = selectedUserids();
    if (!databaseReady() || ids.isEmpty())
        return;
    if (!AskOkCancel(m_frame.dialogParent(), MessageText(Msg::ConfirmDeletePersons)))
        return;
    OperatorSurface &surface = m_frame.station().session.surface();
    // DeletePersons pumps events for its progress, so the views are disabled to keep the selection
    // and department fixed, and grid repaints are paused until the reload is done.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_grid->setUpdatesEnabled(false);
    setPersonsEnabled(false);
    // The progress maximum is the number of ids. For example, deleting 3 persons moves the bar
    // through done = 0..3 as the callback reports.
    surface.setProgress(static_cast<int>(ids.size()), 0);
    QString error;
    const QStringList kept = DeletePersons(m_frame.station().tdm, m_frame.station().appDir.path(), ids,
                                           [&](int done) {
                                               surface.setProgress(static_cast<int>(ids.size()), done);
                                               pumpEvents();
                                           },
                                           &error);
    // Runs even when some persons were kept, because others may already be gone.
    m_templates->refresh();
    reloadPersons();
    setPersonsEnabled(true);
    m_grid->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // kept lists the userids that were not deleted. For example, if only "17" failed, the notice
    // is the error, then a new line, then "17".
    if (!kept.isEmpty())
        ShowNotice(m_frame.dialogParent(), error + QStringLiteral("\n") + kept.join(QLatin1Char(',')));
}

void PersonsTab::movePersons()
{
    const QStringList ids = selectedUserids();
    if (!databaseReady() || ids.isEmpty())
        return;
    MovePersonsDialog dialog(m_frame.station().tdm, m_frame.dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool moved = MovePersons(m_frame.station().tdm, ids, dialog.chosenDeptId(), &error);
    // Reloaded even after a failure, since some persons may already have moved.
    reloadPersons();
    QApplication::restoreOverrideCursor();
    if (!moved)
        ShowNotice(m_frame.dialogParent(), error);
}

void PersonsTab::setPermissions()
{
    const QStringList ids = selectedUserids();
    if (!databaseReady() || ids.isEmpty())
        return;
    PermissionDialog dialog(m_frame.station().tdm, ids, m_frame.dialogParent());
    dialog.exec();
    // Also after a refused OK: the persons before the refusal have their new terminals.
    m_model->reloadTerminals(m_frame.station().tdm);
}

void PersonsTab::copyPermissions()
{
    const QStringList ids = selectedUserids();
    if (!databaseReady() || ids.isEmpty())
        return;
    CopyPermissionsDialog dialog(m_frame.station().tdm, ids, m_frame.dialogParent());
    dialog.exec();
    // The grid is reloaded only when the dialog reports that copying began.
    if (dialog.copyStarted())
        reloadPersons();
}

void PersonsTab::selectAllPersons()
{
    m_grid->selectAll();
}

void PersonsTab::selectNoPersons()
{
    m_grid->clearSelection();
}

void PersonsTab::importPersons()
{
    if (!databaseReady())
        return;
    // importFileChooser, when set, replaces the open-file dialog. An empty path means nothing was
    // chosen.
    const QString path = importFileChooser ? importFileChooser()
                                           : AskOpenFileName(m_frame, QStringLiteral("CSV (*.csv);;* (*)"));
    if (!path.isEmpty())
        importPersonsFrom(path);
}

void PersonsTab::importPersonsFrom(const QString &path)
{
    if (!databaseReady())
        return;
    Station &station = m_frame.station();
    OperatorSurface &surface = station.session.surface();
    // Read as it is imported, never whole: a file that is no list of persons
    // ends at its first line that is too long or not text.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::ImportUnreadable).arg(path, file.errorString()));
        return;
    }
    QStringList terminals = tickedTerminalNumbers();
    // Answering No imports the persons without granting them any ticked terminal.
    if (!terminals.isEmpty() &&
        !AskYesNo(m_frame.dialogParent(), MessageText(Msg::ImportGrantTerminals).arg(terminals.join(QStringLiteral(", ")))))
        terminals.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PersonImportResult r =
        ImportPersons(station.tdm, file, station.settings.DeviceType, ResourceText(Res::CompanyName), terminals);
    QApplication::restoreOverrideCursor();
    // "file:line: reason", or "file: reason" for what concerns no line.
    auto located = [&path](int line, const QString &reason) {
        return line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(reason)
                        : QStringLiteral("%1: %2").arg(path, reason);
    };
    // Every refusal, and the error that stopped the reading, goes to the info log with its
    // location.
    for (const PersonImportResult::Refusal &refusal : r.refused)
        surface.infoLog(located(refusal.line, refusal.reason));
    if (!r.error.isEmpty())
        surface.infoLog(located(r.errorLine, r.error));
    reloadPersons();
    // The rows before a line that stopped the reading are added: the counts say so.
    // The message pane is behind the person grid: the box says where the lines are.
    const QString listed = r.refused.isEmpty() && r.error.isEmpty()
                               ? QString()
                               : QStringLiteral("\n") + MessageText(Msg::ImportRefusalsListed);
    // The counts are shown when anything was added or refused, or when there was no error. If the
    // reading failed before adding or refusing anything, only the located error is shown: for
    // example, a bad first line gives "path:1: reason".
    if (r.error.isEmpty() || r.added > 0 || !r.refused.isEmpty())
        ShowNotice(m_frame.dialogParent(),
                   MessageText(Msg::ImportResult).arg(r.added).arg(static_cast<int>(r.refused.size())) + listed);
    else
        ShowNotice(m_frame.dialogParent(), located(r.errorLine, r.error));
}

QMenu *PersonsTab::makePersonMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto add = [&](const char *name, const QString &caption, void (PersonsTab::*command)()) {
        QAction *a = menu->addAction(LangText(kFrmMain, QString::fromLatin1(name) + QStringLiteral(".Caption"), caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    // Selection commands need a connected database as well. Select all and select none stay
    // enabled regardless.
    const bool any = m_grid->selectionModel()->hasSelection() && databaseReady();
    const bool one = any && m_grid->selectionModel()->selectedRows().size() == 1;
    add("S_AllU", QStringLiteral("全部选择"), &PersonsTab::selectAllPersons);
    add("S_NoneU", QStringLiteral("取消选择"), &PersonsTab::selectNoPersons);
    menu->addSeparator();
    add("S_Move", QStringLiteral("调动部门"), &PersonsTab::movePersons)->setEnabled(any);
    add("S_Copypower", QStringLiteral("复制权限"), &PersonsTab::copyPermissions)->setEnabled(any);
    menu->addSeparator();
    add("S_AddU", QStringLiteral("增加人员"), &PersonsTab::addPerson)->setEnabled(databaseReady());
    add("S_ModifyU", QStringLiteral("修改人员"), &PersonsTab::modifyPerson)->setEnabled(one);
    add("S_DelU", QStringLiteral("删除人员"), &PersonsTab::deletePersons)->setEnabled(any);
    add("S_ImportCsv", QStringLiteral("导入人员"), &PersonsTab::importPersons)->setEnabled(databaseReady());
    // The sync entry follows the same rule as its ribbon button: available and not hidden by the
    // family view.
    if (transferShown(Transfer::SyncTerminals)) {
        menu->addSeparator();
        QAction *sync = menu->addAction(LangText(kFrmMain, QStringLiteral("S_SyncTerminals.Caption"), QStringLiteral("机器间同步")));
        sync->setObjectName(QStringLiteral("S_SyncTerminals"));
        connect(sync, &QAction::triggered, this, [this] { emit transferRequested(Transfer::SyncTerminals); });
    }
    return menu;
}

// --- family and transfers ---------------------------------------------------------

void PersonsTab::applyFamilyView(const FamilyView &view)
{
    // The family view's hidden commands are stored for transferShown. Columns are hidden when the
    // model always hides them, or when the view lists their caption.
    m_familyHidden = view.hiddenCommands;
    for (int c = 0; c < PersonGridModel::ColumnCount; ++c)
        m_grid->setColumnHidden(c, PersonGridModel::hiddenColumn(c) ||
                                       view.hiddenColumns.contains(PersonGridModel::columnCaption(c)));
    updateTransferGroup();
}

QToolButton *PersonsTab::transferButton(Transfer kind) const
{
    // The button array is indexed by the enum value of the kind.
    return m_transfers[static_cast<int>(kind)];
}

void PersonsTab::setTransferAvailable(Transfer kind, bool available)
{
    // Records the availability, then recomputes which buttons and whether the group are visible.
    m_transferAvailable[static_cast<int>(kind)] = available;
    updateTransferGroup();
}

bool PersonsTab::transferShown(Transfer kind) const
{
    const int i = static_cast<int>(kind);
    // Visible only when available and the family view does not list the button's object name: for
    // example, "S_DownFP" in hiddenCommands hides the download button.
    return m_transferAvailable[i] && !m_familyHidden.contains(m_transfers[i]->objectName());
}

void PersonsTab::updateTransferGroup()
{
    bool any = false;
    for (int i = 0; i < TransferKinds; ++i) {
        const bool shown = transferShown(static_cast<Transfer>(i));
        m_transfers[i]->setVisible(shown);
        any = any || shown;
    }
    // The group is hidden as a whole when none of its buttons is shown, so no empty group stays on
    // the ribbon.
    m_transferGroup->setVisible(any);
}

} // namespace velora
