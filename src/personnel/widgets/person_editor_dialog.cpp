/*
 * The add/modify dialog for one person, with a basic page of fields, a hidden other page and a
 * fingerprint enrollment page. The constructor builds the pages and indexes every named child for
 * control(). It applies the language lists and the terminal family's layout, and opens the scanner
 * when enrollment is shown. It then clears the fields for adding or loads a record, and records
 * fieldState() as the unchanged state. record() turns the widgets back into a PersonRecord, which
 * save() checks and writes. Enrollment writes template files named by the person number, so
 * leaving an unsaved new person removes them.
 */
#include "personnel/widgets/person_editor_dialog.h"

#include "common/clock.h"
#include "common/event_pump.h"
#include "personnel/finger_enrollment.h"
#include "personnel/match_cache.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_path.h"
#include "personnel/widgets/camera_dialog.h"
#include "personnel/widgets/photo_edit_dialog.h"
#include "platform/fingerprint_scanner.h"
#include "terminal_config/parameters.h"
#include "text/lang_text.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

// Language-file section for the captions and lists this dialog sets from code.
const QString kSection = QStringLiteral("FrmEditUser");
// Default verification items; the chosen index goes to StoredUserFlag.
const QStringList kVerifyItems{QStringLiteral("独立"), QStringLiteral("卡+指纹"), QStringLiteral("密码+指纹"),
                               QStringLiteral("卡+密码")};
// Index 0 is unused, so finger n indexes the array directly for n from 1 to 10.
const char16_t *kFingerCaptions[11] = {nullptr,       u"第一枚指纹", u"第二枚指纹", u"第三枚指纹",
                                       u"第四枚指纹", u"第五枚指纹", u"第六枚指纹", u"第七枚指纹",
                                       u"第八枚指纹", u"第九枚指纹", u"第十枚指纹"};
// Like the finger captions, box n is at index n, from 1 to 10.
const char16_t *kBoxCaptions[11] = {nullptr,          u"机器默认",  u"指纹",      u"指纹+密码",
                                    u"指纹+密码+卡",  u"编号+密码", u"编号+指纹", u"编号+密码+指纹",
                                    u"卡",            u"卡+密码",   u"卡+指纹"};
const QColor kBlue(0, 0, 0xcc);
const QColor kRed(0xcc, 0, 0);

// Accepts 0 to most digits: digits(6, …) lets "" and "123456" through but not "1234567" or "12a",
// so emptiness is checked elsewhere.
QRegularExpressionValidator *digits(int most, QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(most)), parent);
}

// An unticked date is stored as an empty text, whatever the date edit shows.
QString dateText(const QCheckBox *tick, const QDateEdit *date)
{
    return tick->isChecked() ? date->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// An empty or unparseable text unticks the field and shows today's date, so the edit is never
// blank.
void setDate(QCheckBox *tick, QDateEdit *date, const QString &text)
{
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    tick->setChecked(d.isValid());
    date->setDate(d.isValid() ? d : QDate::currentDate());
}

// Replaces the items but keeps the choice: an editable box keeps its typed text, a fixed one its
// index clamped into the new list, so index 5 in a new list of 3 becomes 2.
void setItems(QComboBox *combo, const QStringList &items)
{
    const QString text = combo->currentText();
    const int index = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    if (combo->isEditable())
        combo->setCurrentText(text);
    else
        combo->setCurrentIndex(std::clamp(index, 0, std::max(0, int(combo->count()) - 1)));
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

PersonEditorDialog::PersonEditorDialog(PersonEditorSetup setup, Mode mode, const QString &userid, QWidget *parent)
    : QDialog(parent), m_setup(std::move(setup)), m_layout(EditorLayoutOf(m_setup.family)), m_mode(mode)
{
    // Without a clock the system clock is used, so later code can always dereference
    // m_setup.clock.
    if (!m_setup.clock)
        m_setup.clock = &Clock::system();
    setObjectName(QStringLiteral("FrmEditUser"));
    setWindowTitle(QStringLiteral("增加/修改人员信息"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_basicPage = new QWidget;
    m_basicPage->setObjectName(QStringLiteral("TabSheet1"));
    m_otherPage = new QWidget;
    m_otherPage->setObjectName(QStringLiteral("TabSheet2"));
    m_enrollPage = new QWidget;
    m_enrollPage->setObjectName(QStringLiteral("TabSheet3"));
    m_pages->addTab(m_basicPage, QStringLiteral("基本资料"));
    m_pages->addTab(m_otherPage, QStringLiteral("其它资料"));
    m_pages->addTab(m_enrollPage, QStringLiteral("指纹登记"));
    // The other page holds nothing the terminals know: it is never shown.
    m_pages->setTabVisible(1, false);
    buildBasicPage(m_basicPage);
    buildEnrollPage(m_enrollPage);

    m_new = new QPushButton(QStringLiteral("新增人员(&A)"), this);
    m_new->setObjectName(QStringLiteral("S_New"));
    m_new->hide();
    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("S_Save"));
    m_save->setDefault(true);
    m_exit = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_exit->setObjectName(QStringLiteral("S_Exit"));
    m_exit->setAutoDefault(false);
    connect(m_new, &QPushButton::clicked, this, &PersonEditorDialog::newPerson);
    connect(m_save, &QPushButton::clicked, this, &PersonEditorDialog::save);
    connect(m_exit, &QPushButton::clicked, this, &PersonEditorDialog::leave);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_new);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    // Every named child, labels included, is indexed by object name so control() finds fields that
    // have no member pointer; only widgets that exist at this point are indexed.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->objectName().isEmpty())
            m_controls.insert(w->objectName(), w);

    // Opening: the language, the family's layout, the scanner, the lists, the person.
    LocalizeForm(this);
    // Tab captions are read from the language file after LocalizeForm, with the current caption as
    // the fallback.
    for (int page = 0; page < 3; ++page) {
        const QString key = QStringLiteral("TabSheet%1.Caption").arg(page + 1);
        m_pages->setTabText(page, LangText(kSection, key, m_pages->tabText(page)));
    }
    // The language lists come before the family layout, which may rewrite or shorten the
    // verification list.
    applyItemLists();
    applyFamilyLayout();
    // The scanner is opened only when the family shows the enrollment page; openScanner() hides
    // the page again if no scanner works.
    if (m_layout.enrollPageShown)
        openScanner();
    if (m_mode == Mode::Add)
        startAdd();
    else
        loadPerson(userid);
    // Taken after loading, so only the operator's edits count as changes.
    markUnchanged();
}

PersonEditorDialog::~PersonEditorDialog()
{
    if (m_enrollment)
        m_enrollment->stop();
    closeScanner();
}

void PersonEditorDialog::buildBasicPage(QWidget *page)
{
    auto *grid = new QGridLayout;
    int row = 0;
    int column = 0;
    // Lays fields out two to a row in columns 0-1 and 2-3, each label the buddy of its field;
    // after the second field of a row, the row advances.
    auto place = [&](const char *name, const QString &caption, QWidget *field) {
        field->setObjectName(QString::fromLatin1(name));
        auto *label = new QLabel(caption, page);
        label->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(name));
        label->setBuddy(field);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    };
    // A limit of 0 leaves the edit without a length limit.
    auto line = [page](int most = 0) {
        auto *e = new QLineEdit(page);
        if (most > 0)
            e->setMaxLength(most);
        return e;
    };
    auto list = [page](bool editable, const QStringList &items = {}) {
        auto *c = new QComboBox(page);
        c->setEditable(editable);
        c->addItems(items);
        // The items are set from the language by the editor itself.
        c->setProperty("localizeKind", QStringLiteral("none"));
        return c;
    };
    // A tick box with a date edit that is enabled only while ticked; the edit takes the field name
    // and the tick box the name with "_Tick".
    auto dateField = [page](QCheckBox **tick, QDateEdit **date, const char *name) {
        auto *box = new QWidget(page);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        *tick = new QCheckBox(box);
        (*tick)->setObjectName(QString::fromLatin1(name) + QStringLiteral("_Tick"));
        *date = new QDateEdit(QDate::currentDate(), box);
        (*date)->setObjectName(QString::fromLatin1(name));
        (*date)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        (*date)->setCalendarPopup(true);
        (*date)->setEnabled(false);
        QObject::connect(*tick, &QCheckBox::toggled, *date, &QWidget::setEnabled);
        h->addWidget(*tick);
        h->addWidget(*date, 1);
        return box;
    };

    // The number's length and digit limit both come from the family layout.
    m_number = line(m_layout.numberLimit);
    m_number->setValidator(digits(m_layout.numberLimit, m_number));
    // Focus leaving the number or the card is caught in eventFilter() for the uniqueness checks;
    // the page's filter closes the verification panel on a click.
    m_number->installEventFilter(this);
    page->installEventFilter(this);
    place("L_bh", QStringLiteral("编号:"), m_number);
    m_card = line(10);
    m_card->setValidator(digits(10, m_card));
    m_card->installEventFilter(this);
    place("L_kh", QStringLiteral("卡号:"), m_card);
    m_name = line(50);
    place("L_xm", QStringLiteral("姓名:"), m_name);
    m_password = line(6);
    m_password->setValidator(digits(6, m_password));
    place("L_mm", QStringLiteral("考勤密码:"), m_password);
    // The empty first item means no sex is recorded.
    m_sex = list(true, {QString(), QStringLiteral("男"), QStringLiteral("女")});
    place("L_xb", QStringLiteral("性别:"), m_sex);
    // The departments as a tree that drops down, fully expanded.
    m_dept = list(false);
    auto *depts = new QStandardItemModel(m_dept);
    // Builds the model recursively from the roots; each item keeps its Deptid in Qt::UserRole,
    // which selectDept() matches and record() reads back through currentData().
    std::function<void(QStandardItem *, int)> add = [&](QStandardItem *parent, int node) {
        const DeptNode &d = m_setup.depts.nodes[node];
        auto *item = new QStandardItem(d.name);
        item->setData(d.deptId, Qt::UserRole);
        item->setEditable(false);
        parent->appendRow(item);
        for (int child : d.children)
            add(item, child);
    };
    for (int root : m_setup.depts.roots())
        add(depts->invisibleRootItem(), root);
    m_dept->setModel(depts);
    auto *tree = new QTreeView(m_dept);
    tree->setHeaderHidden(true);
    // Items cannot be collapsed, so every department stays visible in the drop-down.
    tree->setItemsExpandable(false);
    m_dept->setView(tree);
    tree->expandAll();
    tree->setMinimumHeight(160);
    // The combo box only knows the items of its root level: a department
    // further down is made current through its parent.
    connect(tree, &QTreeView::pressed, this, [this](const QModelIndex &index) { selectDeptIndex(index); });
    place("U_Dept", QStringLiteral("部门:"), m_dept);
    QStringList groups;
    // Groups 0 to 16, so the index equals the group number.
    for (int g = 0; g <= 16; ++g)
        groups << QString::number(g);
    m_group = list(false, groups);
    place("L_zh", QStringLiteral("组号:"), m_group);
    m_userType = list(false, {QStringLiteral("普通用户"), QStringLiteral("管理员")});
    place("L_yhlx", QStringLiteral("用户类型:"), m_userType);

    // The verification: the list, or in the families that keep a mask the
    // number with its panel of ten tick boxes.
    auto *verify = new QWidget(page);
    auto *vh = new QHBoxLayout(verify);
    vh->setContentsMargins(0, 0, 0, 0);
    m_verifyList = list(false, kVerifyItems);
    m_verifyList->setObjectName(QStringLiteral("L_bdfs"));
    // Shows the numeric mask; clearFields() and loadPerson() replace this first text.
    m_verifyMask = new QPushButton(QStringLiteral("6"), verify);
    m_verifyMask->setObjectName(QStringLiteral("L_bdfs2"));
    m_verifyMask->setProperty("localizeKind", QStringLiteral("none"));
    m_verifyMask->setAutoDefault(false);
    m_verifyMask->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px"));
    m_verifyMask->hide();
    connect(m_verifyMask, &QPushButton::clicked, this, &PersonEditorDialog::toggleVerifyPanel);
    vh->addWidget(m_verifyList, 1);
    vh->addWidget(m_verifyMask, 1);
    place("Verify", QStringLiteral("比对方式:"), verify);
    verify->setObjectName(QStringLiteral("VerifyField"));

    // A child of the dialog, not of the page, so it can float over the other fields where
    // toggleVerifyPanel() places it.
    m_verifyPanel = new QFrame(this);
    m_verifyPanel->setObjectName(QStringLiteral("Panel3"));
    m_verifyPanel->setFrameShape(QFrame::Box);
    m_verifyPanel->setAutoFillBackground(true);
    auto *panel = new QGridLayout(m_verifyPanel);
    for (int box = 1; box <= 10; ++box) {
        m_verifyBoxes[box] = new QCheckBox(QString::fromUtf16(kBoxCaptions[box]), m_verifyPanel);
        m_verifyBoxes[box]->setObjectName(QStringLiteral("CB%1").arg(box));
        // m_settingBoxes marks changes made by code, so only the operator's ticks go through
        // setVerifyBox().
        connect(m_verifyBoxes[box], &QCheckBox::toggled, this, [this, box](bool on) {
            if (!m_settingBoxes)
                setVerifyBox(box, on);
        });
        // Boxes fill a 3-column grid: box 1 at row 0 column 0, box 10 at row 3 column 0; OK and
        // Cancel sit on row 4.
        panel->addWidget(m_verifyBoxes[box], (box - 1) / 3, (box - 1) % 3);
    }
    auto *panelOk = new QPushButton(QStringLiteral("确定"), m_verifyPanel);
    panelOk->setObjectName(QStringLiteral("B_OK"));
    panelOk->setAutoDefault(false);
    auto *panelCancel = new QPushButton(QStringLiteral("取消"), m_verifyPanel);
    panelCancel->setObjectName(QStringLiteral("B_Cancel"));
    panelCancel->setAutoDefault(false);
    connect(panelOk, &QPushButton::clicked, this, &PersonEditorDialog::acceptVerifyPanel);
    // Cancel only hides the panel, leaving the mask text as it was.
    connect(panelCancel, &QPushButton::clicked, m_verifyPanel, &QWidget::hide);
    panel->addWidget(panelOk, 4, 1);
    panel->addWidget(panelCancel, 4, 2);
    m_verifyPanel->hide();

    // Fields without member pointers are read and filled later by name through control().
    place("L_sfzh", QStringLiteral("身份证号:"), line(50));
    place("L_mz", QStringLiteral("民族:"), list(true));
    place("L_csrq", QStringLiteral("出生日期:"), dateField(&m_birthdayTick, &m_birthday, "L_csrq"));
    place("L_pyrq", QStringLiteral("聘用日期:"), dateField(&m_employTick, &m_employ, "L_pyrq"));
    place("L_gzzw", QStringLiteral("工作职务:"), list(true));
    place("L_zzmm", QStringLiteral("政治面貌:"), list(true, {QString(), QStringLiteral("团员"), QStringLiteral("党员")}));
    place("L_xl", QStringLiteral("学历:"), list(true));
    place("L_zy", QStringLiteral("专业:"), list(true));
    place("L_lxdh", QStringLiteral("联系电话:"), line(50));
    place("L_sj", QStringLiteral("手机:"), line(50));
    place("L_jg", QStringLiteral("籍贯:"), line(50));
    // The address starts a row of its own and spans three columns, so a half-filled row is closed
    // first.
    if (column != 0) {
        column = 0;
        ++row;
    }
    auto *address = line(150);
    address->setObjectName(QStringLiteral("L_lxdz"));
    auto *addressLabel = new QLabel(QStringLiteral("联系地址:"), page);
    addressLabel->setObjectName(QStringLiteral("Label_L_lxdz"));
    addressLabel->setBuddy(address);
    grid->addWidget(addressLabel, row, 0);
    grid->addWidget(address, row, 1, 1, 3);
    // The date fields' boxes carry the field names; their labels keep their own.
    page->findChild<QDateEdit *>(QStringLiteral("L_csrq"))->parentWidget()->setObjectName(QStringLiteral("BirthdayField"));
    page->findChild<QDateEdit *>(QStringLiteral("L_pyrq"))->parentWidget()->setObjectName(QStringLiteral("EmployField"));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(2, 70);

    // The photo with its three small buttons.
    m_photoView = new QLabel(page);
    m_photoView->setObjectName(QStringLiteral("Img_P"));
    m_photoView->setFixedSize(112, 140);
    m_photoView->setFrameShape(QFrame::StyledPanel);
    m_photoView->setAlignment(Qt::AlignCenter);
    m_photoView->setProperty("localizeKind", QStringLiteral("none"));
    // A small tool button with an icon, a tip and an action; its name lets control() find it.
    auto small = [this, page](const char *name, QStyle::StandardPixmap icon, const QString &tip, std::function<void()> act) {
        auto *b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, act);
        return b;
    };
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(small("S_Picture", QStyle::SP_DirOpenIcon, QStringLiteral("照片处理"), [this] { openPictureDialog(); }));
    photoButtons->addWidget(small("S_Camera", QStyle::SP_DesktopIcon, QStringLiteral("照片拍摄"), [this] { openCameraDialog(); }));
    // Clearing passes an empty byte array, which shows no picture.
    photoButtons->addWidget(small("S_ClearPhoto", QStyle::SP_DialogDiscardButton, QString(), [this] { setPhoto({}); }));
    auto *photoColumn = new QVBoxLayout;
    photoColumn->addWidget(m_photoView);
    photoColumn->addLayout(photoButtons);
    photoColumn->addStretch(1);

    auto *h = new QHBoxLayout(page);
    h->addLayout(grid, 1);
    h->addSpacing(12);
    h->addLayout(photoColumn);
}

void PersonEditorDialog::buildEnrollPage(QWidget *page)
{
    // Disabled until openScanner() succeeds.
    m_enrollGroup = new QGroupBox(QStringLiteral("指纹登记"), page);
    m_enrollGroup->setObjectName(QStringLiteral("GroupBox2"));
    m_enrollGroup->setEnabled(false);
    auto *fingers = new QGridLayout(m_enrollGroup);
    for (int n = 1; n <= 10; ++n) {
        m_enrollButtons[n] = new QPushButton(QStringLiteral("登记"), m_enrollGroup);
        m_enrollButtons[n]->setObjectName(QStringLiteral("S_Enroll%1").arg(n));
        m_enrollButtons[n]->setAutoDefault(false);
        connect(m_enrollButtons[n], &QPushButton::clicked, this, [this, n] { enrollFinger(n); });
        m_fingerTicks[n] = new QCheckBox(QString::fromUtf16(kFingerCaptions[n]), m_enrollGroup);
        m_fingerTicks[n]->setObjectName(QStringLiteral("CheckFinger%1").arg(n));
        // Shows whether the template file exists; only enrollment changes it.
        m_fingerTicks[n]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fingerTicks[n]->setFocusPolicy(Qt::NoFocus);
        // Fingers 1-5 fill the left pair of columns and 6-10 the right; finger 7 goes to row 1,
        // columns 2 and 3.
        const int r = (n - 1) % 5;
        const int c = (n - 1) / 5 * 2;
        fingers->addWidget(m_fingerTicks[n], r, c);
        fingers->addWidget(m_enrollButtons[n], r, c + 1);
    }
    m_info = new QLabel(page);
    m_info->setObjectName(QStringLiteral("L_Info"));
    m_info->setProperty("localizeKind", QStringLiteral("none"));
    QFont big = m_info->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_info->setFont(big);
    auto *images = new QHBoxLayout;
    // Two panes for the images the enrollment hooks deliver, panes 0 and 1.
    for (int i = 0; i < 2; ++i) {
        m_images[i] = new QLabel(page);
        m_images[i]->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        m_images[i]->setFixedSize(150, 180);
        m_images[i]->setFrameShape(QFrame::StyledPanel);
        m_images[i]->setAlignment(Qt::AlignCenter);
        m_images[i]->setProperty("localizeKind", QStringLiteral("none"));
        images->addWidget(m_images[i]);
    }
    images->addStretch(1);
    auto *v = new QVBoxLayout(page);
    v->addWidget(m_enrollGroup);
    v->addWidget(m_info);
    v->addLayout(images);
    v->addStretch(1);
}

// The combo box only knows one level, so it is rooted at the index's parent for
// setCurrentIndex(row) and then rooted back at the top, so the drop-down again shows the whole
// tree.
void PersonEditorDialog::selectDeptIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_dept->setRootModelIndex(index.parent());
    m_dept->setCurrentIndex(index.row());
    m_dept->setRootModelIndex(QModelIndex());
}

void PersonEditorDialog::selectDept(int deptId)
{
    // Searches the whole tree for the first item with that Deptid.
    const QModelIndexList found = m_dept->model()->match(m_dept->model()->index(0, 0), Qt::UserRole, deptId, 1,
                                                         Qt::MatchExactly | Qt::MatchRecursive);
    // A person of a department that is gone shows the first department.
    selectDeptIndex(found.isEmpty() ? m_dept->model()->index(0, 0) : found.first());
}

// Null for a name that is not indexed.
QWidget *PersonEditorDialog::control(const QString &name) const
{
    return m_controls.value(name);
}

void PersonEditorDialog::applyItemLists()
{
    // Sex and political items get an empty first choice; the built-in items are the fallback when
    // the language file has no list.
    auto withEmpty = [](const QStringList &items) { return QStringList{QString()} + items; };
    setItems(m_sex, withEmpty(LangItems(kSection, QStringLiteral("L_xb"), {QStringLiteral("男"), QStringLiteral("女")})));
    auto *polity = static_cast<QComboBox *>(control(QStringLiteral("L_zzmm")));
    setItems(polity, withEmpty(LangItems(kSection, QStringLiteral("L_zzmm"), {QStringLiteral("团员"), QStringLiteral("党员")})));
    // User type falls back to its current items.
    setItems(m_userType, LangItems(kSection, QStringLiteral("L_yhlx"), itemsOf(m_userType)));
    setItems(m_verifyList, LangItems(kSection, QStringLiteral("L_bdfs"), kVerifyItems));
}

void PersonEditorDialog::applyFamilyLayout()
{
    const EditorLayout &l = m_layout;
    // A non-empty key replaces the verification items with the family's text, one item a line; the
    // current items joined by CRLF are the fallback, and empty lines are dropped.
    if (!l.verifyItemsKey.isEmpty()) {
        // The family's own texts of the list, as one text of lines.
        const QString joined = itemsOf(m_verifyList).join(QStringLiteral("\r\n"));
        const QString text = LangText(kSection, l.verifyItemsKey, joined);
        setItems(m_verifyList, text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts));
    }
    // Families with a two-item list keep only the first two items.
    if (l.verifyListTwoItems)
        while (m_verifyList->count() > 2)
            m_verifyList->removeItem(m_verifyList->count() - 1);
    m_card->setEnabled(l.cardEnabled);
    m_group->setEnabled(l.groupEnabled);
    m_userType->setEnabled(l.userTypeEnabled);
    m_password->setEnabled(l.passwordEnabled);
    // A grey field says why it is grey and how the family is set.
    const QString hidden = MessageText(Msg::FieldHiddenByFamily).arg(m_setup.family);
    m_card->setToolTip(l.cardEnabled ? QString() : hidden);
    m_password->setToolTip(l.passwordEnabled ? QString() : hidden);
    // Either the list or the mask button is visible, never both.
    m_verifyList->setVisible(!l.verifyMaskShown);
    m_verifyMask->setVisible(l.verifyMaskShown);
    m_verifyList->setEnabled(l.verifyListEnabled);
    m_verifyMask->setEnabled(l.verifyMaskEnabled);
    // Buttons 3-10 follow tenFingers; buttons 1 and 2 are not touched here.
    for (int n = 3; n <= 10; ++n)
        m_enrollButtons[n]->setEnabled(l.tenFingers);
    // May be hidden again by openScanner() when no scanner works.
    m_pages->setTabVisible(2, l.enrollPageShown);
}

void PersonEditorDialog::openScanner()
{
    // A missing factory, no device or a failed open leaves the scanner closed and a red message
    // shown.
    m_scanner = m_setup.openScanner ? m_setup.openScanner() : nullptr;
    if (!m_scanner || m_scanner->findDevices() <= 0 || !m_scanner->openDevice(0)) {
        setInfo(MessageText(Msg::ScannerMissing), kRed);
        m_scanner.reset();
    } else if (const std::optional<QString> identity = m_scanner->identity(0); !identity) {
        ShowNotice(this, QStringLiteral("FskGetID fail"));
        m_scanner->closeDevice(0);
        m_scanner.reset();
        setInfo(MessageText(Msg::ScannerMissing), kRed);
    } else {
        m_scannerOpen = true;
        m_sensorParameter = ScannerSensorParameter(*identity);
        m_enrollGroup->setEnabled(true);
        setInfo(MessageText(Msg::ScannerReady), kBlue);
    }
    // Any failure hides the enrollment tab and builds no enrollment, so enrollFinger() returns at
    // once.
    if (!m_scannerOpen) {
        m_pages->setTabVisible(2, false);
        return;
    }
    FingerEnrollment::Hooks hooks;
    // Warning shows red, Info blue, any other tone the default colour; repaint() draws the text at
    // once instead of waiting for the event loop.
    hooks.prompt = [this](const MessageKey &message, FingerEnrollment::Tone tone) {
        setInfo(MessageText(message), tone == FingerEnrollment::Tone::Warning ? kRed
                                      : tone == FingerEnrollment::Tone::Info  ? kBlue
                                                                              : QColor());
        m_info->repaint();
    };
    // The bitmap is scaled into the pane less a 4-pixel margin; data that does not load clears the
    // pane.
    hooks.image = [this](int pane, const QByteArray &bitmap) {
        QPixmap picture;
        picture.loadFromData(bitmap);
        m_images[pane]->setPixmap(picture.isNull() ? QPixmap()
                                                   : picture.scaled(m_images[pane]->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation));
    };
    // The caller's pause is used when given; otherwise waitUntil gets ms, the clock and a test
    // that turns true once enrollment stops.
    hooks.pause = m_setup.pause ? m_setup.pause : [this](int ms) {
        waitUntil([this] { return !m_enrollment->isRunning(); }, ms, *m_setup.clock);
    };
    m_enrollment = std::make_unique<FingerEnrollment>(*m_scanner, *m_setup.cache, *m_setup.clock, hooks);
    // With 1:N matching on, templates are loaded into the cache when it is not loaded yet.
    if (m_setup.enable1N && m_setup.cache && !m_setup.cache->isLoaded())
        loadMatchCache();
}

void PersonEditorDialog::loadMatchCache()
{
    // Status and progress go to the caller's hooks, each of which may be missing.
    auto status = [this](const QString &text) {
        if (m_setup.status)
            m_setup.status(text);
    };
    auto progress = [this](int value) {
        if (m_setup.progress)
            m_setup.progress(100, value);
    };
    status(MessageText(Msg::LoadingTemplates));
    // The caller may offer a stop while loading.
    if (m_setup.stoppable)
        m_setup.stoppable(true);
    progress(0);
    // Events are pumped during the load so the window repaints and a stop can be asked; progress
    // wraps at 100, so 250 done shows 50.
    const MatchCache::LoadResult result =
        m_setup.cache->load(*m_scanner, TemplateFolder(m_setup.appDir), [] { pumpEvents(); },
                            [this] { return m_setup.stopAsked && m_setup.stopAsked(); },
                            [&progress](int done) { progress(done % 100); });
    // A stopped load clears the status and the bar; otherwise the bar fills and the loaded message
    // shows.
    if (result == MatchCache::LoadResult::Stopped) {
        status(QString());
        progress(0);
    } else {
        progress(100);
        status(MessageText(Msg::TemplatesLoaded));
    }
    if (m_setup.stoppable)
        m_setup.stoppable(false);
}

void PersonEditorDialog::setInfo(const QString &text, const QColor &color)
{
    m_info->setText(text);
    // An invalid colour clears the style, giving the default text colour.
    m_info->setStyleSheet(color.isValid() ? QStringLiteral("color: %1").arg(color.name()) : QString());
}

QString PersonEditorDialog::info() const
{
    return m_info->text();
}

void PersonEditorDialog::startAdd()
{
    // Also reached from newPerson() after a save, when the mode was Modify.
    m_mode = Mode::Add;
    m_number->setEnabled(true);
    clearFields();
    // New persons start in the department the caller selected; an unknown id falls back to the
    // first department.
    selectDept(m_setup.selectedDeptId);
    m_number->setFocus();
}

void PersonEditorDialog::clearFields()
{
    // Only free-standing edits are cleared; the line edits inside combo boxes and date edits are
    // skipped and reset below through their own widgets.
    for (QLineEdit *e : m_basicPage->findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()) && !qobject_cast<QDateEdit *>(e->parentWidget()))
            e->clear();
    for (const char *name : {"L_mz", "L_gzzw", "L_zzmm", "L_xl", "L_zy"})
        static_cast<QComboBox *>(control(QString::fromLatin1(name)))->setCurrentText(QString());
    m_sex->setCurrentIndex(0);
    // Index 0 is the empty item; the text is cleared too, as the box is editable.
    m_sex->setCurrentText(QString());
    // Index 1, group 1, is the default group of a new person.
    m_group->setCurrentIndex(1);
    m_userType->setCurrentIndex(0);
    m_verifyList->setCurrentIndex(0);
    m_verifyMask->setText(QString::number(MachineDefaultVerifyMode));
    setDate(m_birthdayTick, m_birthday, QString());
    setDate(m_employTick, m_employ, QString());
    setPhoto({});
    for (int n = 1; n <= 10; ++n)
        m_fingerTicks[n]->setChecked(false);
}

void PersonEditorDialog::loadPerson(const QString &userid)
{
    QString error;
    // The number is locked whether or not the record is found, as modifying never changes it.
    const std::optional<PersonRecord> found = LoadPersonRecord(*m_setup.dm, userid, &error);
    m_number->setEnabled(false);
    if (!found) {
        // A missing record with no error text is not told; the editor just shows the number.
        if (!error.isEmpty())
            ShowNotice(this, error);
        m_number->setText(userid);
        return;
    }
    const PersonRecord &p = *found;
    m_number->setText(p.userid);
    m_card->setText(p.cardnum);
    m_name->setText(p.name);
    m_password->setText(p.pwd);
    m_sex->setCurrentText(p.sex);
    selectDept(p.deptid);
    // Stored groups outside 0-16 show as the nearest end.
    m_group->setCurrentIndex(std::clamp(p.groupid, 0, 16));
    m_userType->setCurrentIndex(p.administrator ? 1 : 0);
    // ShowUserFlag turns the stored flag, 0 when absent, into a list index and a mask text for
    // this family; an empty mask shows the machine default.
    const ShownVerification shown = ShowUserFlag(m_setup.family, p.userFlag.value_or(0));
    // An index beyond the list, 3 in a two-item list, shows the last item.
    m_verifyList->setCurrentIndex(std::clamp(shown.item, 0, std::max(0, int(m_verifyList->count()) - 1)));
    m_verifyMask->setText(shown.mask.isEmpty() ? QString::number(MachineDefaultVerifyMode) : shown.mask);
    // Fields without member pointers are filled by name, as edit text or combo text.
    auto text = [this](const char *name, const QString &value) {
        QWidget *w = control(QString::fromLatin1(name));
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(value);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            c->setCurrentText(value);
    };
    text("L_sfzh", p.idCard);
    text("L_mz", p.nation);
    text("L_gzzw", p.duty);
    text("L_zzmm", p.polity);
    text("L_xl", p.educated);
    text("L_zy", p.specialty);
    text("L_lxdh", p.telephone);
    text("L_sj", p.mobile);
    text("L_jg", p.nativePlace);
    text("L_lxdz", p.address);
    setDate(m_birthdayTick, m_birthday, p.birthday);
    setDate(m_employTick, m_employ, p.employDate);
    setPhoto(p.picture);
    // The ticks come from the files on disk, not from the record.
    showFingerTicks();
    m_name->setFocus();
}

void PersonEditorDialog::showFingerTicks()
{
    // A number that does not parse gives 0, which ticks nothing.
    const qint64 person = m_number->text().toLongLong();
    for (int n = 1; n <= 10; ++n)
        m_fingerTicks[n]->setChecked(person > 0 && QFile::exists(TemplatePath(m_setup.appDir, person, n)));
}

void PersonEditorDialog::setPhoto(const QByteArray &bitmap)
{
    // The raw bytes are kept for record() even when they do not load as a picture.
    m_photo = bitmap;
    QPixmap picture;
    picture.loadFromData(bitmap);
    m_photoView->setPixmap(picture.isNull() ? QPixmap()
                                            : picture.scaled(m_photoView->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
}

PersonRecord PersonEditorDialog::record() const
{
    // Unknown names give an empty text.
    auto text = [this](const char *name) {
        QWidget *w = control(QString::fromLatin1(name));
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        return QString();
    };
    PersonRecord p;
    p.userid = m_number->text();
    p.cardnum = m_card->text();
    p.name = m_name->text();
    p.pwd = m_password->text();
    p.sex = m_sex->currentText();
    // A combo box with no current item gives 0.
    p.deptid = m_dept->currentData().toInt();
    // No selection (-1) is stored as group 0.
    p.groupid = std::max(0, m_group->currentIndex());
    p.administrator = m_userType->currentIndex() == 1;
    // StoredUserFlag gets the family, whether this is a new person, the list index (at least 0)
    // and the mask text, and makes the stored flag from them.
    p.userFlag = StoredUserFlag(m_setup.family, m_mode == Mode::Add, std::max(0, m_verifyList->currentIndex()),
                                m_verifyMask->text());
    p.idCard = text("L_sfzh");
    p.nation = text("L_mz");
    p.birthday = dateText(m_birthdayTick, m_birthday);
    p.employDate = dateText(m_employTick, m_employ);
    p.duty = text("L_gzzw");
    p.polity = text("L_zzmm");
    p.educated = text("L_xl");
    p.specialty = text("L_zy");
    p.telephone = text("L_lxdh");
    p.mobile = text("L_sj");
    p.nativePlace = text("L_jg");
    p.address = text("L_lxdz");
    p.picture = m_photo;
    return p;
}

QStringList PersonEditorDialog::fieldState() const
{
    const PersonRecord p = record();
    // The raw list index and mask text are compared, so a change in either counts even where the
    // stored flag would come out the same.
    QStringList state{p.userid,   p.cardnum,   p.name,      p.pwd,       p.sex,         QString::number(p.deptid),
                      QString::number(p.groupid), p.administrator ? QStringLiteral("1") : QStringLiteral("0"),
                      QString::number(m_verifyList->currentIndex()), m_verifyMask->text(), p.idCard, p.nation,
                      p.birthday, p.employDate, p.duty, p.polity, p.educated, p.specialty, p.telephone, p.mobile,
                      p.nativePlace, p.address, QString::fromLatin1(p.picture.toBase64())};
    // An enrolled finger is on disk already, but leaving a new person takes it away again.
    for (int n = 1; n <= 10; ++n)
        state << (m_fingerTicks[n]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return state;
}

void PersonEditorDialog::markUnchanged()
{
    m_unchangedState = fieldState();
}

bool PersonEditorDialog::hasUnsavedChanges() const
{
    // Compared field by field with the state taken at the last load, save or new person.
    return fieldState() != m_unchangedState;
}

bool PersonEditorDialog::numberLeft()
{
    // Only a new person's editable number is checked; an empty one is left for save().
    if (m_mode != Mode::Add || !m_number->isEnabled())
        return true;
    const QString number = m_number->text();
    if (number.isEmpty())
        return true;
    QString refusal;
    // A leading zero is refused before the database is asked whether the number is taken.
    if (number.startsWith(QLatin1Char('0')))
        refusal = MessageText(Msg::PersonNumberLeadingZero);
    else if (PersonNumberTaken(*m_setup.dm, number))
        refusal = MessageText(Msg::PersonNumberTaken);
    if (refusal.isEmpty())
        return true;
    // m_checkingField keeps the focus moves of the message box and refocusing from starting
    // another check in eventFilter().
    m_checkingField = true;
    ShowNotice(this, refusal);
    m_number->setFocus();
    m_checkingField = false;
    return false;
}

bool PersonEditorDialog::cardLeft()
{
    const QString card = m_card->text();
    // An empty card, or one that CardNumberTaken() does not report for this number, passes.
    if (card.isEmpty() || !CardNumberTaken(*m_setup.dm, m_number->text(), card))
        return true;
    m_checkingField = true;
    ShowNotice(this, MessageText(Msg::CardNumberTaken));
    m_card->setFocus();
    m_checkingField = false;
    return false;
}

bool PersonEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the page closes the verification panel.
    if (event->type() == QEvent::MouseButtonPress && watched == m_basicPage)
        m_verifyPanel->hide();
    // Skipped while a check or a close is showing its own message.
    if (event->type() == QEvent::FocusOut && !m_checkingField) {
        // Focus that leaves for a message box or another window is not the operator leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_number)
                numberLeft();
            else if (watched == m_card)
                cardLeft();
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool PersonEditorDialog::save()
{
    const QString number = m_number->text();
    const NumberCheck check = CheckPersonNumber(number, m_layout.numberLimit);
    // Empty, leading-zero and non-digit numbers are refused; any other check result goes on to the
    // save.
    if (check == NumberCheck::Empty || check == NumberCheck::LeadingZero || check == NumberCheck::NotDigits) {
        m_checkingField = true;
        ShowNotice(this, MessageText(check == NumberCheck::Empty ? Msg::PersonNumberEmpty : Msg::PersonNumberLeadingZero));
        m_pages->setCurrentIndex(0);
        m_number->setFocus();
        m_checkingField = false;
        return false;
    }
    // A card of another person is refused on saving too: leaving the field is not the only way to a save.
    if (!cardLeft())
        return false;
    const PersonRecord person = record();
    QString error;
    const bool adding = m_mode == Mode::Add;
    // A new person is added with the caller's ticked terminals; a modified person is only updated.
    const SaveResult result = adding ? AddPerson(*m_setup.dm, person, m_setup.tickedTerminals, &error)
                                     : UpdatePerson(*m_setup.dm, person, &error);
    // The number was taken between the checks and the save: the operator is sent back to the
    // number.
    if (result == SaveResult::NumberTaken) {
        m_checkingField = true;
        ShowNotice(this, MessageText(Msg::PersonNumberTaken));
        m_pages->setCurrentIndex(0);
        m_number->setFocus();
        m_checkingField = false;
        return false;
    }
    if (result != SaveResult::Saved) {
        // The "%s" in the message is replaced by the database's error text.
        ShowNotice(this, MessageText(Msg::PersonNotSaved).replace(QStringLiteral("%s"), error));
        return false;
    }
    // m_savedAny stays true after any successful save.
    m_savedAny = true;
    markUnchanged();
    // Once saved the person exists, so the number is locked and later saves update.
    if (adding) {
        m_mode = Mode::Modify;
        m_number->setEnabled(false);
    }
    m_pages->setCurrentIndex(0);
    m_name->setFocus();
    emit personSaved(person.userid);
    if (!adding) {
        accept();
        return true;
    }
    // After adding, the operator may go on with a blank new person instead of closing.
    if (AskYesNo(this, MessageText(Msg::PersonSavedContinue)))
        newPerson();
    else
        accept();
    return true;
}

void PersonEditorDialog::newPerson()
{
    startAdd();
    m_pages->setCurrentIndex(0);
    markUnchanged();
}

void PersonEditorDialog::leave()
{
    // Enrollment is stopped before its files may be removed below.
    if (m_enrollment)
        m_enrollment->stop();
    // Fingers enrolled for a person that was never saved belong to no one.
    if (m_mode == Mode::Add && !m_number->text().isEmpty() &&
        CheckPersonNumber(m_number->text(), m_layout.numberLimit) == NumberCheck::Ok &&
        !PersonNumberTaken(*m_setup.dm, m_number->text())) {
        // Only when adding a valid number that no saved person has: an unsaved number 17 removes
        // 17_0.tmr to 17_9.tmr, and missing files are skipped.
        for (int n = 1; n <= 10; ++n)
            QFile::remove(TemplatePath(m_setup.appDir, m_number->text().toLongLong(), n));
    }
    // Focus leaving while the dialog closes must not run the number and card checks; showEvent()
    // clears the flag again.
    m_checkingField = true;
    // QDialog::reject() is called directly, so the discard question is not asked twice.
    QDialog::reject();
}

void PersonEditorDialog::reject()
{
    // Escape and the window's close button are easily hit by mistake: typed
    // details are only thrown away when the operator says so.
    if (hasUnsavedChanges() && !AskYesNo(this, MessageText(Msg::DiscardPersonChanges), true))
        return;
    leave();
}

void PersonEditorDialog::closeEvent(QCloseEvent *event)
{
    // Closing asks through reject() first; the operator may keep the editor.
    QDialog::closeEvent(event);
    // Enrollment stops only when the close goes through.
    if (event->isAccepted() && m_enrollment)
        m_enrollment->stop();
}

void PersonEditorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A reopened dialog checks fields again.
    m_checkingField = false;
}

void PersonEditorDialog::closeScanner()
{
    // Only a device opened by openScanner() is closed, and a second call closes nothing.
    if (m_scannerOpen && m_scanner)
        m_scanner->closeDevice(0);
    m_scannerOpen = false;
}

void PersonEditorDialog::setEnrolling(bool enrolling)
{
    // While enrolling, the basic page, tabs, save and new are locked, so the number the files are
    // named by cannot change.
    m_basicPage->setEnabled(!enrolling);
    m_pages->tabBar()->setEnabled(!enrolling);
    m_save->setEnabled(!enrolling);
    m_new->setEnabled(!enrolling);
    // Afterwards buttons 3-10 come back only when the family has ten fingers.
    for (int n = 1; n <= 10; ++n)
        m_enrollButtons[n]->setEnabled(!enrolling && (n <= 2 || m_layout.tenFingers));
}

void PersonEditorDialog::enrollFinger(int finger)
{
    // Ignored without a working scanner, during another enrollment, or for a finger outside 1-10.
    if (!m_scannerOpen || !m_enrollment || m_enrollment->isRunning() || finger < 1 || finger > 10)
        return;
    if (finger > 2 && !m_layout.tenFingers)
        return;
    const QString number = m_number->text();
    if (number.isEmpty())
        return;
    // The files are named by the number: a wrong one, or another person's
    // number while adding, would put the finger on the wrong person.
    if (CheckPersonNumber(number, m_layout.numberLimit) != NumberCheck::Ok) {
        // Every failed number check shows the leading-zero message.
        ShowNotice(this, MessageText(Msg::PersonNumberLeadingZero));
        return;
    }
    if (m_mode == Mode::Add && PersonNumberTaken(*m_setup.dm, number)) {
        ShowNotice(this, MessageText(Msg::PersonNumberTaken));
        return;
    }
    setEnrolling(true);
    // Finger images go to a temporary folder that is removed when this method returns; if none can
    // be made, the system temp folder is used.
    QTemporaryDir images;
    QString error;
    const FingerEnrollment::Outcome outcome = m_enrollment->enroll(
        m_setup.appDir, number, finger, m_setup.enable1N, m_sensorParameter,
        images.isValid() ? images.path() : QDir::tempPath(), &error);
    setEnrolling(false);
    // Enrolled ticks the finger and NotSaved shows the error in red; other outcomes change nothing
    // here.
    if (outcome == FingerEnrollment::Outcome::Enrolled)
        m_fingerTicks[finger]->setChecked(true);
    else if (outcome == FingerEnrollment::Outcome::NotSaved)
        setInfo(MessageText(Msg::EnrollNotSaved).replace(QStringLiteral("%s"), error), kRed);
}

void PersonEditorDialog::toggleVerifyPanel()
{
    if (m_verifyPanel->isVisible()) {
        m_verifyPanel->hide();
        return;
    }
    const QString text = m_verifyMask->text();
    // An empty mask text opens the panel with the machine default's boxes.
    const VerifyModeBoxes boxes = DecodeVerifyMode(text.isEmpty() ? MachineDefaultVerifyMode : text.toInt());
    m_settingBoxes = true;
    for (int box = 1; box <= 10; ++box)
        m_verifyBoxes[box]->setChecked(boxes[box]);
    m_settingBoxes = false;
    m_verifyPanel->adjustSize();
    // Placed under the mask button and then kept inside the dialog: x 700 for a panel 300 wide in
    // a dialog 900 wide becomes 600.
    QPoint at = m_verifyMask->mapTo(this, QPoint(0, m_verifyMask->height()));
    at.setX(std::max(0, std::min(at.x(), width() - m_verifyPanel->width())));
    at.setY(std::max(0, std::min(at.y(), height() - m_verifyPanel->height())));
    m_verifyPanel->move(at);
    m_verifyPanel->raise();
    m_verifyPanel->show();
}

void PersonEditorDialog::acceptVerifyPanel()
{
    VerifyModeBoxes b;
    for (int box = 1; box <= 10; ++box)
        b.checked[static_cast<size_t>(box)] = m_verifyBoxes[box]->isChecked();
    // Only OK writes the boxes back as a number into the mask button.
    m_verifyMask->setText(QString::number(EncodeVerifyMode(b)));
    m_verifyPanel->hide();
}

void PersonEditorDialog::setVerifyBox(int box, bool checked)
{
    VerifyModeBoxes b;
    for (int i = 1; i <= 10; ++i)
        b.checked[static_cast<size_t>(i)] = m_verifyBoxes[i]->isChecked();
    // The clicked box is put back to its old state so SetVerifyModeBox makes the change itself.
    b.checked[static_cast<size_t>(box)] = !checked;
    // The last argument is true only for family 6.
    SetVerifyModeBox(b, box, checked, m_setup.family == 6);
    // The result is shown without going through setVerifyBox() again.
    m_settingBoxes = true;
    for (int i = 1; i <= 10; ++i)
        m_verifyBoxes[i]->setChecked(b[i]);
    m_settingBoxes = false;
}

void PersonEditorDialog::openPictureDialog()
{
    // The photo is replaced only on OK.
    PictureDialog dialog(m_photo, this);
    if (dialog.exec() == QDialog::Accepted)
        setPhoto(dialog.photo());
}

void PersonEditorDialog::openCameraDialog()
{
    // As with the picture dialog, the photo is replaced only on OK.
    CameraDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        setPhoto(dialog.photo());
}

} // namespace velora
