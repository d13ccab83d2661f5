/*
 * Tests that applying a language file relabels widgets by their object names. Each widget gets a
 * "localizeKind" property, and the INI section named after the form supplies its Name.Caption,
 * Name.Hint and Name.Items keys. initTestCase builds one main window, writes English.ini into a
 * temporary language folder and applies it once. The mainWindow rows and mainWindowFrame then only
 * read the result through Shown and Headers. Qt Test runs slots in declaration order, so the slot
 * that switches to a text-less language must switch back to English before it ends. The dialog
 * tests build their own forms and localize them through LocalizeForm.
 */
#include "language_folder.h"

#include "text/language_state.h"
#include "ui/apply_language_window.h"
#include "ui/localize_form.h"
#include "ui/localize_main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using namespace velora;

namespace {

// Creates a W owned by parent, names it for the key lookup and adds it to parent's layout. The
// parent must already have a layout, since layout() is dereferenced without a check. An empty text
// still calls setText, so a label made with no text is blank rather than keeping a default.
template <typename W>
W *Add(QWidget *parent, const char *name, const QString &text = {}, const char *kind = nullptr)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    // The if constexpr branches are needed because setText and setTitle exist only on these bases;
    // a plain if would not compile for QTableView or QComboBox.
    if constexpr (std::is_base_of_v<QLabel, W> || std::is_base_of_v<QAbstractButton, W>)
        widget->setText(text);
    if constexpr (std::is_base_of_v<QGroupBox, W>)
        widget->setTitle(text);
    if (kind)
        widget->setProperty("localizeKind", QLatin1String(kind));
    parent->layout()->addWidget(widget);
    return widget;
}

// The model starts with zero rows and one column per header, and the grid owns it.
// "localizeColumns" pairs each column with a key in header order; an empty name, as in the dialog
// test, leaves that header unkeyed.
QTableView *AddGrid(QWidget *parent, const char *name, const QStringList &headers, const QStringList &columnNames)
{
    auto *grid = Add<QTableView>(parent, name);
    auto *model = new QStandardItemModel(0, static_cast<int>(headers.size()), grid);
    model->setHorizontalHeaderLabels(headers);
    grid->setModel(model);
    grid->setProperty("localizeColumns", columnNames);
    return grid;
}

// Reads back every horizontal header text of the named table view. The view must exist, because
// the findChild result is dereferenced directly.
QStringList Headers(const QObject *window, const char *name)
{
    const QAbstractItemModel *model = window->findChild<QTableView *>(QLatin1String(name))->model();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers.append(model->headerData(column, Qt::Horizontal).toString());
    return headers;
}

// Walks the model depth-first in pre-order, taking column 0 only and recursing into each row's
// children before the next sibling. For the tree built in initTestCase this yields root, group 1,
// its subgroup and then group 2, which is the order the Items[n] keys count in.
QStringList RowTexts(const QAbstractItemModel *model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        texts.append(index.data().toString());
        texts += RowTexts(model, index);
    }
    return texts;
}

// The one text of an object that a test row looks at.
QString Shown(const QObject *window, const QString &name, const QString &what)
{
    // findChild searches all descendants, and when names repeat it returns the first match. A
    // missing object gives a "<no name>" string, so the failure shows up in the comparison message
    // instead of as a null dereference.
    const QObject *object = window->findChild<QObject *>(name);
    if (!object)
        return QStringLiteral("<no %1>").arg(name);
    if (what == "text")
        return object->property("text").toString();
    if (what == "title")
        return object->property("title").toString();
    if (what == "windowTitle")
        return object->property("windowTitle").toString();
    if (what == "toolTip")
        return object->property("toolTip").toString();
    if (what == "accessibleName")
        return object->property("accessibleName").toString();
    // The page's tab text comes from the first QTabWidget under the window. If the page belongs to
    // another tab widget, indexOf returns -1 and tabText returns an empty string.
    if (what == "tab") {
        const auto *page = qobject_cast<const QWidget *>(object);
        const auto *tabs = window->findChild<QTabWidget *>();
        return tabs->tabText(tabs->indexOf(const_cast<QWidget *>(page)));
    }
    // A combo box has no caption of its own, so its caption lands on the label whose buddy it is.
    // That label has an empty object name, so this is the only way to reach it. Without such a
    // label the result is empty.
    if (what == "buddyLabel") {
        for (const QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy() == object)
                return label->text();
        return {};
    }
    // Items are joined with '|' so a whole list compares as one string; a changed count or order
    // both fail.
    if (what == "items") {
        const auto *combo = qobject_cast<const QComboBox *>(object);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        return items.join('|');
    }
    // Used for the list widget and the tree widgets; both expose their items through a model.
    if (what == "rows")
        return RowTexts(qobject_cast<const QAbstractItemView *>(object)->model()).join('|');
    return QStringLiteral("<unknown %1>").arg(what);
}

// Keys valued "must not show" prove that certain widgets are skipped: S_Keep is marked "none" and
// lvTerminals has no localizeKind. E_Field and cxTreeView2 leave some indices unkeyed, so those
// rows keep their built-in text. In the raw string, \r\n stays as literal backslash sequences. The
// expected "In|Out" shows the three built-in combo items replaced by these two.
const QByteArray MainLanguage = R"([FrmMain]
FrmMain.Caption=Comm Station
Label1.Caption=Number
S_ReadNewRec.Caption=Read new
S_ReadRec.Caption=Read all
S_ReadRec.Hint=Read all records
S_Small.Caption=Small
S_Exit.Caption=E&xit
S_Keep.Caption=must not show
dxBarGroup1.Caption=Records
dxBar1.Caption=Terminals
dxTabTerminal.Caption=Terminal management
C_Status.Caption=Status
C_Status.Hint=Pick a status
C_Status.Items.Text=In\r\nOut
E_Port.Caption=Port
E_Date.Caption=Date
E_Field.Caption=Fields
E_Field.Items[0].Description=ID
E_Field.Items[2].Description=Time
colUserid.Caption=Person ID
cxTreeView2.Items[0].Text=All terminals
cxTreeView2.Items[2].Text=Subgroup
cxTreeView2.Items[3].Text=Group 2
lvTerminals.Items[0].Text=must not show
[LanguageOptions]
FontName=DejaVu Sans
FontSize=11
[Message]
MsgCaption1=Notice
MsgCaption2=Confirm
)";

// The dialog's widgets carry no localizeKind, yet labels, buttons, check boxes, radio buttons and
// group boxes are relabelled. E_Name's caption is not. colName is keyed, but its column name is
// empty, so that header keeps its text. The FrmChild section must not reach the child dialog when
// only its parent is localized.
const QByteArray DialogLanguage = R"([FrmNew]
FrmNew.Caption=New terminal
Label1.Caption=Number
S_OK.Caption=&OK
CB1.Caption=Enabled
RB1.Caption=Network
GroupBox1.Caption=Link
E_Name.Caption=must not show
S_Keep.Caption=must not show
colID.Caption=ID
colName.Caption=must not show
TabSheet1.Caption=Time zones
[FrmChild]
Label1.Caption=must not show either
[LanguageOptions]
FontName=DejaVu Serif
FontSize=13
)";

// A dialog that takes the language when shown, as the station's dialogs do.
class ShownDialog : public QDialog {
protected:
    // Runs LocalizeForm on every show, before QDialog's own handling, so the captions are already
    // set when the dialog is laid out and exposed.
    void showEvent(QShowEvent *event) override
    {
        LocalizeForm(this);
        QDialog::showEvent(event);
    }
};

} // namespace

class TestLocalizeForms : public QObject {
    Q_OBJECT
private slots:
    // Every widget keeps a built-in text that differs from the language file. That lets later
    // slots tell localized, skipped and restored texts apart.
    void initTestCase()
    {
        m_main.reset(new QMainWindow);
        m_main->setObjectName("FrmMain");
        m_main->setWindowTitle("通讯软件");
        auto *central = new QWidget(m_main.get());
        central->setLayout(new QVBoxLayout);
        m_main->setCentralWidget(central);

        Add<QLabel>(central, "Label1", "编号");
        Add<QLabel>(central, "Label2", "姓名");
        // The old tooltip is meant to be replaced: S_ReadNewRec has no Hint key, and the expected
        // tooltip is its new caption.
        Add<QToolButton>(central, "S_ReadNewRec", "读取  新记录", "largeButton")->setToolTip("old hint");
        Add<QToolButton>(central, "S_ReadRec", "读取  全部记录", "largeButton");
        Add<QToolButton>(central, "S_Small", "小", "smallButton");
        Add<QPushButton>(central, "S_Keep", "保留", "none");
        // The action is added to no layout. It is found only because it is a QObject child of the
        // window, and it is still localized as a small button.
        auto *exit = new QAction("退出系统", m_main.get());
        exit->setObjectName("S_Exit");
        exit->setProperty("localizeKind", "smallButton");
        Add<QGroupBox>(central, "dxBarGroup1", "记录", "group");
        auto *bar = m_main->addToolBar("设备");
        bar->setObjectName("dxBar1");
        bar->setProperty("localizeKind", "group");

        // Shown's "tab" case relies on this being the only QTabWidget in the main window.
        auto *tabs = Add<QTabWidget>(central, "dxRibbon1");
        auto *page = new QWidget;
        page->setObjectName("dxTabTerminal");
        page->setProperty("localizeKind", "tab");
        tabs->addTab(page, "设备管理");

        // The empty object name keeps this label from matching any key of its own. It is
        // relabelled only as the buddy of C_Status.
        auto *statusLabel = Add<QLabel>(central, "");
        statusLabel->setText("状态");
        auto *status = Add<QComboBox>(central, "C_Status", {}, "dropDown");
        status->addItems({"上班", "下班", "加班"});
        // A non-zero index lets mainWindowFrame check that replacing the items keeps the
        // selection.
        status->setCurrentIndex(1);
        statusLabel->setBuddy(status);
        // Counts currentIndexChanged signals; relabelling must leave this at zero.
        connect(status, &QComboBox::currentIndexChanged, this, [this] { ++m_statusChanges; });
        // Edit fields have no visible text, so their caption is checked on accessibleName, and
        // their hint falls back to the same caption.
        Add<QLineEdit>(central, "E_Port", {}, "editField")->setAccessibleName("端口");
        Add<QDateEdit>(central, "E_Date", {}, "datePicker")->setAccessibleName("日期");

        auto *fields = Add<QListWidget>(central, "E_Field", {}, "checkList");
        fields->addItems({"编号", "姓名", "时间"});
        AddGrid(central, "cxGridRecord", {"编号", "姓名"}, {"colUserid", "colName"});

        auto *tree = Add<QTreeWidget>(central, "cxTreeView2", {}, "tree");
        auto *root = new QTreeWidgetItem(tree, QStringList{"所有设备"});
        auto *group1 = new QTreeWidgetItem(root, QStringList{"组1"});
        new QTreeWidgetItem(group1, QStringList{"子组"});
        new QTreeWidgetItem(root, QStringList{"组2"});
        // No localizeKind, so the lvTerminals key in the language file must be ignored.
        new QTreeWidgetItem(Add<QTreeWidget>(central, "lvTerminals"), QStringList{"1[门口]"});

        m_folder.write("English.ini", MainLanguage);
        // English.ini stays in the folder, and languageWithoutTextsBringsBuiltInTextsBack applies
        // it again by name later.
        QVERIFY(ApplyLanguage(m_main.get(), m_folder.path(), "English"));
    }

    void mainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label") << "Label1" << "text" << "Number";
        QTest::newRow("label without key") << "Label2" << "text" << "姓名";
        QTest::newRow("large button") << "S_ReadNewRec" << "text" << "Read new";
        QTest::newRow("large button hint is the new caption") << "S_ReadNewRec" << "toolTip" << "Read new";
        QTest::newRow("large button hint") << "S_ReadRec" << "toolTip" << "Read all records";
        QTest::newRow("small button") << "S_Small" << "text" << "Small";
        QTest::newRow("action") << "S_Exit" << "text" << "E&xit";
        QTest::newRow("marked none") << "S_Keep" << "text" << "保留";
        QTest::newRow("group") << "dxBarGroup1" << "title" << "Records";
        QTest::newRow("tool bar") << "dxBar1" << "windowTitle" << "Terminals";
        QTest::newRow("tab") << "dxTabTerminal" << "tab" << "Terminal management";
        QTest::newRow("drop-down caption") << "C_Status" << "buddyLabel" << "Status";
        QTest::newRow("drop-down hint") << "C_Status" << "toolTip" << "Pick a status";
        QTest::newRow("drop-down items") << "C_Status" << "items" << "In|Out";
        QTest::newRow("edit field caption") << "E_Port" << "accessibleName" << "Port";
        QTest::newRow("edit field hint") << "E_Port" << "toolTip" << "Port";
        QTest::newRow("date picker") << "E_Date" << "accessibleName" << "Date";
        QTest::newRow("check list caption") << "E_Field" << "accessibleName" << "Fields";
        QTest::newRow("check list items") << "E_Field" << "rows" << "ID|姓名|Time";
        QTest::newRow("tree in tree order") << "cxTreeView2" << "rows" << "All terminals|组1|Subgroup|Group 2";
        QTest::newRow("unmarked tree") << "lvTerminals" << "rows" << "1[门口]";
    }

    void mainWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        QCOMPARE(Shown(m_main.get(), name, what), expected);
    }

    // colName has no key, so its header keeps the built-in text. The window title gets a version
    // suffix after the caption, while the application display name takes the caption alone. The
    // message captions come from the [Message] section.
    void mainWindowFrame()
    {
        QCOMPARE(Headers(m_main.get(), "cxGridRecord"), (QStringList{"Person ID", "姓名"}));
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Comm Station V3.9.8"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Comm Station"));
        QCOMPARE(m_main->font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(m_main->font().pointSize(), 11);
        QCOMPARE(InfoCaption(), QStringLiteral("Notice"));
        QCOMPARE(ConfirmCaption(), QStringLiteral("Confirm"));
        // Relabelling is not the operator choosing another item.
        QCOMPARE(m_statusChanges, 0);
        QCOMPARE(m_main->findChild<QComboBox *>("C_Status")->currentIndex(), 1);
    }

    // A language without texts (the shipped Chinese file) after another one
    // brings the built-in texts back; a text the program changed meanwhile stays.
    void languageWithoutTextsBringsBuiltInTextsBack()
    {
        // Changed by the program after the built-in texts were recorded; reapplying a language
        // must not undo it.
        m_main->findChild<QLabel *>("Label2")->setText("由程序改写");
        // Only a [LanguageOptions] section and no [FrmMain] section, so every key is missing.
        m_folder.write("Plain.ini", "[LanguageOptions]\nPageCode=0\n");
        QVERIFY(ApplyLanguage(m_main.get(), m_folder.path(), "Plain"));
        // Triples of object name, what to read and expected text, walked three at a time below.
        // S_ReadRec's tooltip returns to its built-in caption, not to an empty string.
        const QStringList expected{"Label1", "text", "编号", "Label2", "text", "由程序改写", "S_ReadNewRec", "text",
                                   "读取  新记录", "S_ReadRec", "toolTip", "读取  全部记录", "S_Exit", "text", "退出系统",
                                   "dxTabTerminal", "tab", "设备管理", "C_Status", "buddyLabel", "状态", "C_Status",
                                   "items", "上班|下班|加班", "E_Port", "accessibleName", "端口", "E_Field", "rows",
                                   "编号|姓名|时间", "cxTreeView2", "rows", "所有设备|组1|子组|组2"};
        for (int i = 0; i < expected.size(); i += 3)
            QCOMPARE(Shown(m_main.get(), expected[i], expected[i + 1]), expected[i + 2]);
        QCOMPARE(Headers(m_main.get(), "cxGridRecord"), (QStringList{"编号", "姓名"}));
        QCOMPARE(m_main->windowTitle(), QStringLiteral("通讯软件 V3.9.8"));
        // And forth again.
        QVERIFY(ApplyLanguage(m_main.get(), m_folder.path(), "English"));
        QCOMPARE(Shown(m_main.get(), "Label1", "text"), QStringLiteral("Number"));
        QCOMPARE(Shown(m_main.get(), "C_Status", "items"), QStringLiteral("In|Out"));
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Comm Station V3.9.8"));
    }

    // Two calls and a later LocalizeMainForm still give a single version suffix. Here the display
    // name also carries that suffix. This changes the application-wide display name, which is
    // global state that later slots inherit.
    void builtInLanguageAppendsTheVersionOnce()
    {
        QMainWindow window;
        window.setWindowTitle("通讯软件");
        ApplyBuiltInLanguage(&window, m_folder.path());
        ApplyBuiltInLanguage(&window, m_folder.path());
        QCOMPARE(window.windowTitle(), QStringLiteral("通讯软件 V3.9.8"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("通讯软件 V3.9.8"));
        QCOMPARE(window.font().family(), QStringLiteral("宋体"));
        LocalizeMainForm(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("通讯软件 V3.9.8"));
    }

    // Built with the same object names as the main window, such as Label1 and S_Keep, to show that
    // keys are looked up per form section.
    void dialog()
    {
        QDialog dialog;
        dialog.setObjectName("FrmNew");
        dialog.setWindowTitle("新增");
        dialog.setLayout(new QVBoxLayout);
        Add<QLabel>(&dialog, "Label1", "编号");
        Add<QPushButton>(&dialog, "S_OK", "确定(&O)");
        Add<QCheckBox>(&dialog, "CB1", "启用");
        Add<QRadioButton>(&dialog, "RB1", "网络");
        Add<QGroupBox>(&dialog, "GroupBox1", "连接");
        Add<QLineEdit>(&dialog, "E_Name")->setAccessibleName("名称");
        Add<QPushButton>(&dialog, "S_Keep", "保留", "none");
        // An empty column name leaves the second header keyed to nothing.
        AddGrid(&dialog, "cxGrid1", {"编号", "姓名"}, {"colID", ""});
        auto *tabs = Add<QTabWidget>(&dialog, "PageControl1");
        // Both pages start with the same text, so the check tells a keyed page from an unkeyed
        // one.
        for (const char *name : {"TabSheet1", "TabSheet2"}) {
            auto *page = new QWidget;
            page->setObjectName(QLatin1String(name));
            tabs->addTab(page, QStringLiteral("时间段"));
        }
        // A dialog nested inside the one being localized, with its own section in the file.
        auto *child = new QDialog(&dialog);
        child->setObjectName("FrmChild");
        child->setLayout(new QVBoxLayout);
        Add<QLabel>(child, "Label1", "子");

        m_folder.write("Dialogs.ini", DialogLanguage);
        // This overload only selects the language; nothing changes until LocalizeForm runs. Its
        // return value is not checked here.
        ApplyLanguage(m_folder.path(), "Dialogs");
        LocalizeForm(&dialog);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("New terminal"));
        QCOMPARE(dialog.font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(dialog.font().pointSize(), 13);
        const QStringList expected{"Label1", "text", "Number", "S_OK", "text", "&OK", "CB1", "text", "Enabled",
                                   "RB1", "text", "Network", "GroupBox1", "title", "Link", "E_Name", "accessibleName",
                                   "名称", "S_Keep", "text", "保留"};
        for (int i = 0; i < expected.size(); i += 3)
            QCOMPARE(Shown(&dialog, expected[i], expected[i + 1]), expected[i + 2]);
        QCOMPARE(Headers(&dialog, "cxGrid1"), (QStringList{"ID", "姓名"}));
        // A page's tab takes its name + ".Caption"; a page without a key keeps its text.
        QCOMPARE(Shown(&dialog, "TabSheet1", "tab"), QStringLiteral("Time zones"));
        QCOMPARE(Shown(&dialog, "TabSheet2", "tab"), QStringLiteral("时间段"));
        QCOMPARE(child->findChild<QLabel *>("Label1")->text(), QStringLiteral("子"));
    }

    // Captions longer than the built-in ones get their room: the labels are laid
    // out again and the dialog grows to hold them.
    void dialogMakesRoomForLongerCaptions()
    {
        // Localizes through ShownDialog, so the texts change only when show() is called below.
        ShownDialog dialog;
        dialog.setObjectName("FrmWide");
        auto *form = new QFormLayout;
        QList<QLabel *> labels;
        for (const char *name : {"Label1", "Label2"}) {
            auto *edit = new QLineEdit(&dialog);
            // Both labels start with the same short text. Label1 then gets a much longer caption
            // and Label2 a shorter one, so one row must widen.
            labels << new QLabel(QStringLiteral("旧密码:"), &dialog);
            labels.last()->setObjectName(QLatin1String(name));
            labels.last()->setBuddy(edit);
            form->addRow(labels.last(), edit);
        }
        auto *outer = new QVBoxLayout(&dialog);
        outer->addLayout(form);
        m_folder.write("Wide.ini", "[FrmWide]\nLabel1.Caption=Repeat the new administrator password:\nLabel2.Caption=Old:\n");
        ApplyLanguage(m_folder.path(), "Wide");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        // The grab is saved beside the test binary for inspection only and is never compared.
        dialog.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("localized_dialog_grown.png"));
        QCOMPARE(labels[0]->text(), QStringLiteral("Repeat the new administrator password:"));
        for (const QLabel *label : labels)
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        QVERIFY(dialog.width() >= dialog.sizeHint().width());
    }

private:
    // A temporary folder that lives for the whole test object. Language files written in one slot
    // remain for later ones.
    test::LanguageFolder m_folder;
    // The main window lives across all slots, so each test sees the state left by the previous
    // one.
    std::unique_ptr<QMainWindow> m_main;
    int m_statusChanges = 0;
};

// QTEST_MAIN creates a full QApplication, which the widgets, windows and the font checks need.
QTEST_MAIN(TestLocalizeForms)
#include "test_localize_forms.moc"
