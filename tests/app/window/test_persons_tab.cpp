// The persons tab: department tree and menu, the person grid with its marks,
// selection rules and menu, the permission dialog, the transfer commands'
// interface, and screenshots of the tab and the permission dialog.
#include "app/window/family_view.h"
#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon.h"
#include "common/ini_file.h"
#include "personnel/departments.h"
#include "personnel/permissions.h"
#include "personnel/person_grid_model.h"
#include "personnel/template_index.h"
#include "personnel/template_path.h"
#include "personnel/widgets/copy_permissions_dialog.h"
#include "personnel/widgets/dept_name_dialog.h"
#include "personnel/widgets/move_persons_dialog.h"
#include "personnel/widgets/permission_dialog.h"
#include "personnel/widgets/person_editor_dialog.h"
#include "platform/fingerprint_scanner.h"
#include "store/terminal_registry.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace velora;

namespace {

using Boxes = velora::test::MessageBoxRecorder;

// Creates the screenshot folder on each call and returns the PNG path for name, so a grab can be
// saved without further setup.
QString shotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral("/tmp/shots-personnel"));
    return QStringLiteral("/tmp/shots-personnel/") + name + QStringLiteral(".png");
}

// Creates the parent folders and writes a single byte, enough for a template file to exist; the
// checks in this file look only at whether such files exist.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("T");
}

// The next modal dialog of type D, when it shows, gets handled by act.
template <typename D>
void whenShown(std::function<void(D *)> act)
{
    // A zero-delay timer fires once the caller has entered the modal dialog's event loop, so
    // whenShown must be called before the command that opens the dialog; a failed QVERIFY only
    // leaves this lambda.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(dialog);
    });
}

// A started window whose database holds departments 总公司 > 销售部 > 北区 and
// 总公司 > 工厂, 50 persons (10 in 北区, 20 in 销售部, 20 in 工厂, person 3 an
// administrator, persons 1-12 with a password), template files, and three
// terminals in groups 0 and 2.
struct PersonsStation {
    // Members are built in declaration order: dir exists before window uses its path, and the box
    // recorder is in place before startUp can raise a box; on destruction the window goes before
    // dir.
    QTemporaryDir dir;
    Boxes boxes;
    MainWindow window{AppDir(dir.path())};
    int root = 0, sales = 0, north = 0, works = 0;

    PersonsStation()
    {
        QVERIFY(window.startUp());
        const TDM &dm = window.station().tdm;
        DeptTree tree;
        // The tree is built under the top name 总公司; its first node is that root, whose id is the
        // parent of 销售部 and 工厂.
        QVERIFY(BuildDeptTree(dm, QStringLiteral("总公司"), &tree));
        root = tree.nodes[0].deptId;
        QCOMPARE(AddDepartment(dm, QStringLiteral("销售部"), root, &sales), DeptChange::Done);
        QCOMPARE(AddDepartment(dm, QStringLiteral("北区"), sales, &north), DeptChange::Done);
        QCOMPARE(AddDepartment(dm, QStringLiteral("工厂"), root, &works), DeptChange::Done);
        const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
        const QStringList duties{"经理", "职员", "技术员", "主管", "操作工"};
        for (int i = 1; i <= 50; ++i) {
            // Persons 1 to 10 go to 北区, 11 to 30 to 销售部 and 31 to 50 to 工厂, giving the 10, 20 and
            // 20 the tab tests count on.
            const int dept = i <= 10 ? north : i <= 30 ? sales : works;
            // For i = 13 the row gets surname index 3, sex 男 (13 % 3 is 1), phone 13800000013,
            // card 100013 and birthday 1993-02-14; only person 3 gets MgFlag 3 and persons 1 to 12
            // password 1234.
            QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Sex,Deptid,MgFlag,Duty,Telephone,Pwd,Cardnum,Brithday) "
                                          "Values(:a,:b,:c,:d,:e,:f,:g,:h,:i,:j)"),
                           {QString::number(i), surnames[i % 10] + QStringLiteral("员%1").arg(i), i % 3 ? "男" : "女", dept,
                            i == 3 ? 3 : 0, duties[i % 5], QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                            i <= 12 ? QStringLiteral("1234") : QString(), QString::number(100000 + i),
                            QDateTime(QDate(1980 + i % 20, 1 + i % 12, 1 + i % 28), QTime(0, 0))})
                        .isActive());
        }
        TerminalRegistry registry(dm.database());
        for (int n = 1; n <= 3; ++n) {
            TerminalForm f;
            f.number = QString::number(n);
            f.id = QString::number(n);
            f.name = QStringLiteral("门口%1").arg(n);
            // Terminals 1 and 2 land in group 0 and terminal 3 in group 2, which the permission
            // dialog shows as its first and third group.
            f.group = n == 3 ? 2 : 0;
            QCOMPARE(registry.add(f), TerminalRegistry::Result::Saved);
        }
        window.station().loadTerminalList();
        // Persons 1 to 4 may use terminals 1 and 3 and person 5 terminal 2; the grid's machine
        // column and the search by terminal are checked against these.
        QVERIFY(SetPermissions(dm, {"1", "2", "3", "4"}, {"1", "3"}));
        QVERIFY(SetPermissions(dm, {"5"}, {"2"}));
        const QString appDir = window.station().appDir.path();
        // Finger 1 files for every odd id and finger 2 files for ids 1, 4, 7 and so on; refresh
        // makes the tab's template index read the files just written.
        for (int i = 1; i <= 50; i += 2)
            touch(TemplatePath(appDir, i, 1));
        for (int i = 1; i <= 50; i += 3)
            touch(TemplatePath(appDir, i, 2));
        window.personsTab().templates().refresh();
        window.resize(1200, 700);
        // The window is shown and waited for so that grabs, popups and visibility checks work on a
        // real, exposed window.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ribbon().setCurrentIndex(MainWindow::PersonsPage);
    }

    PersonsTab &tab() { return window.personsTab(); }
    QTreeWidgetItem *deptItem(const QString &name)
    {
        // QList::value returns a null pointer when nothing matches, so deptItem gives null for a
        // missing department instead of failing.
        const auto items = tab().deptTree().findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return items.value(0);
    }
    QStringList gridIds()
    {
        // Ids are collected in the model's row order, so gridIds().first() is the person in the
        // top row.
        QStringList ids;
        for (int r = 0; r < tab().personModel().rowCount(); ++r)
            ids << tab().personModel().person(r).userid;
        return ids;
    }
    QString cellText(int row, int column)
    {
        return tab().personModel().data(tab().personModel().index(row, column)).toString();
    }
};

} // namespace

class TestPersonsTab : public QObject {
    Q_OBJECT
private slots:
    void tabShowsDepartmentsAndPersons()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        QCOMPARE(st.window.frontView(), MainWindow::View::Persons);
        QCOMPARE(tab.deptTree().topLevelItemCount(), 1);
        QCOMPARE(tab.deptTree().currentItem()->text(0), QStringLiteral("总公司"));
        QCOMPARE(tab.personModel().rowCount(), 50);
        QCOMPARE(st.cellText(0, PersonGridModel::Userid), QStringLiteral("1"));
        // Row 1 is person 2 with terminals 1 and 3, row 4 person 5 with terminal 2, and row 2
        // person 3, the only administrator.
        QCOMPARE(st.cellText(1, PersonGridModel::Machines), QStringLiteral("1,3"));
        QCOMPARE(st.cellText(4, PersonGridModel::Machines), QStringLiteral("2"));
        QVERIFY(tab.personModel().data(tab.personModel().index(2, PersonGridModel::Name), PersonGridModel::AdministratorRole).toBool());

        // A department shows its persons and those of the departments below it.
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("销售部")));
        // 销售部 lists 30: its own 20 persons plus the 10 of 北区 beneath it.
        QCOMPARE(tab.personModel().rowCount(), 30);
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区")));
        QCOMPARE(tab.personModel().rowCount(), 10);
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("总公司")));
        QCOMPARE(tab.personModel().rowCount(), 50);

        // Family 5 shows ten fingers; family 0 two and no card number.
        st.window.station().settings.DeviceType = 5;
        st.window.applyFamilyView();
        QVERIFY(!tab.grid().isColumnHidden(PersonGridModel::Finger1 + 9));
        QVERIFY(!tab.grid().isColumnHidden(PersonGridModel::Cardnum));
        st.window.station().settings.DeviceType = 0;
        st.window.applyFamilyView();
        QVERIFY(tab.grid().isColumnHidden(PersonGridModel::Finger1 + 2));
        QVERIFY(!tab.grid().isColumnHidden(PersonGridModel::Finger1 + 1));
        QVERIFY(tab.grid().isColumnHidden(PersonGridModel::Cardnum));
        QVERIFY(tab.grid().isColumnHidden(PersonGridModel::Pwd));
        QVERIFY(!tab.grid().isColumnHidden(PersonGridModel::PasswordMark));
        // Family 3 is set back before the screenshots; the short wait lets the selected row
        // repaint before grab.
        st.window.station().settings.DeviceType = 3;
        st.window.applyFamilyView();
        tab.grid().selectRow(5);
        QTest::qWait(50);
        st.window.grab().save(shotPath(QStringLiteral("persons_tab")));
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区")));
        st.window.grab().save(shotPath(QStringLiteral("persons_tab_north")));
    }

    void personEditorCommands()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        st.window.station().settings.DeviceType = 5;
        // With the factory returning no scanner, the editor reports the fingerprint reader as not
        // connected, which seenInfo checks.
        tab.setScannerFactory([]() -> std::unique_ptr<FingerprintScanner> { return nullptr; });
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区")));
        // Ticking only terminals 1 and 3 is what gives the new person UserPower rows on exactly
        // those two, each with PowerFlag 0.
        QVERIFY(st.window.station().tickOnly({QStringLiteral("1"), QStringLiteral("3")}));
        // "增加人员": a new person in the selected department, on the two ticked terminals.
        QString seenInfo;
        // The callback runs on the open editor before it would wait for input; it fills the number
        // and name and declines the follow-up box so only one person is added.
        tab.editorOpened = [&](PersonEditorDialog &e) {
            QCOMPARE(e.mode(), PersonEditorDialog::Mode::Add);
            seenInfo = e.info();
            e.findChild<QLineEdit *>(QStringLiteral("L_bh"))->setText(QStringLiteral("901"));
            e.findChild<QLineEdit *>(QStringLiteral("L_xm"))->setText(QStringLiteral("新员工"));
            st.boxes.answer = false;  // no further person
            QVERIFY(e.save());
        };
        st.window.findChild<QToolButton *>("S_AddU")->click();
        QCOMPARE(seenInfo, QStringLiteral("指纹仪未连接！"));
        const TDM &dm = st.window.station().tdm;
        QSqlQuery q = dm.run(QStringLiteral("Select ClientNumber, PowerFlag from UserPower where Userid='901' order by ClientNumber"));
        QStringList power;
        while (q.next())
            power << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        QCOMPARE(power, (QStringList{"1:0", "3:0"}));
        QCOMPARE(st.gridIds().count(QStringLiteral("901")), 1);
        const int row = tab.personModel().rowOfPerson(QStringLiteral("901"));
        QCOMPARE(tab.personModel().terminalsOf(QStringLiteral("901")), QStringLiteral("1,3"));

        // A double click on the one selected person opens it to change.
        QString opened;
        tab.editorOpened = [&](PersonEditorDialog &e) {
            QCOMPARE(e.mode(), PersonEditorDialog::Mode::Modify);
            opened = e.findChild<QLineEdit *>(QStringLiteral("L_bh"))->text();
            e.findChild<QLineEdit *>(QStringLiteral("L_lxdz"))->setText(QStringLiteral("新地址"));
            QVERIFY(e.save());
        };
        tab.grid().selectRow(row);
        // The signal is emitted directly with an index in column 2 of the selected row instead of
        // simulating mouse clicks.
        emit tab.grid().doubleClicked(tab.personModel().index(row, 2));
        QCOMPARE(opened, QStringLiteral("901"));
        QCOMPARE(st.cellText(tab.personModel().rowOfPerson(QStringLiteral("901")), PersonGridModel::Address), QStringLiteral("新地址"));
        // With two persons selected a double click does nothing; the menu's entry is the same command.
        opened.clear();
        tab.grid().selectRow(1);
        tab.grid().selectionModel()->select(tab.personModel().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(tab.selectedPersons().size(), 2);
        emit tab.grid().doubleClicked(tab.personModel().index(0, 2));
        QVERIFY(opened.isEmpty());
        tab.grid().selectRow(0);
        std::unique_ptr<QMenu> menu(tab.makePersonMenu(&st.window));
        menu->findChild<QAction *>("S_ModifyU")->trigger();
        QCOMPARE(opened, tab.personModel().person(0).userid);
        // Cleared because the callback captures locals of this test by reference.
        tab.editorOpened = {};
    }

    void selectionRulesAndMenus()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        auto enabled = [&st](const char *name) { return st.window.findChild<QToolButton *>(name)->isEnabled(); };
        // With nothing selected these four commands are off; selecting one row turns them all on.
        const char *commands[] = {"S_DelU", "S_Move", "S_SetPower", "S_Copypower"};
        for (const char *c : commands)
            QVERIFY2(!enabled(c), c);
        tab.grid().selectRow(3);
        for (const char *c : commands)
            QVERIFY2(enabled(c), c);
        std::unique_ptr<QMenu> menu(tab.makePersonMenu(&st.window));
        for (const char *name : {"S_AllU", "S_NoneU", "S_Move", "S_Copypower", "S_AddU", "S_ModifyU", "S_DelU", "S_ImportCsv",
                                 "S_SyncTerminals"})
            QVERIFY2(menu->findChild<QAction *>(name), name);
        // "修改人员" needs exactly one person; "增加人员" none.
        QVERIFY(enabled("S_AddU"));
        QVERIFY(enabled("S_ModifyU"));
        QVERIFY(menu->findChild<QAction *>("S_ModifyU")->isEnabled());
        // Adding row 4 to the selection makes two persons, which turns modify off while delete
        // stays on.
        tab.grid().selectionModel()->select(tab.personModel().index(4, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(!enabled("S_ModifyU"));
        QVERIFY(enabled("S_DelU"));
        // The menu is built again so its entries are created for the two-person selection.
        menu.reset(tab.makePersonMenu(&st.window));
        QVERIFY(!menu->findChild<QAction *>("S_ModifyU")->isEnabled());
        QVERIFY(menu->findChild<QAction *>("S_AddU")->isEnabled());
        // Select all must reach all 50 rows of the grid, and select none must bring the count back
        // to zero.
        menu->findChild<QAction *>("S_AllU")->trigger();
        QCOMPARE(tab.selectedPersons().size(), 50);
        menu->findChild<QAction *>("S_NoneU")->trigger();
        QCOMPARE(tab.selectedPersons().size(), 0);
        QVERIFY(!enabled("S_DelU"));
        QVERIFY(!enabled("S_ModifyU"));
        QVERIFY(enabled("S_AddU"));

        // The department menu: only a department with a parent and no children can go.
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("总公司")));
        std::unique_ptr<QMenu> deptMenu(tab.makeDeptMenu(&st.window));
        QVERIFY(deptMenu->findChild<QAction *>("S_AddD")->isEnabled());
        QVERIFY(deptMenu->findChild<QAction *>("S_ModifyD")->isEnabled());
        QVERIFY(!deptMenu->findChild<QAction *>("S_DelD")->isEnabled());
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("销售部")));
        deptMenu.reset(tab.makeDeptMenu(&st.window));
        QVERIFY(!deptMenu->findChild<QAction *>("S_DelD")->isEnabled());
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区")));
        deptMenu.reset(tab.makeDeptMenu(&st.window));
        QVERIFY(deptMenu->findChild<QAction *>("S_DelD")->isEnabled());
    }

    void departmentCommands()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        // The current department becomes the parent, so the new one is expected under 工厂.
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("工厂")));
        whenShown<DeptNameDialog>([](DeptNameDialog *d) {
            d->edit().setText(QStringLiteral(" 装配车间 "));
            d->grab().save(shotPath(QStringLiteral("dept_name_dialog")));
            d->findChild<QPushButton *>("BtnOK")->click();
        });
        tab.addDepartment();
        // The name is looked up with its spaces, so the dialog keeps the text as typed rather than
        // trimming it.
        QTreeWidgetItem *added = st.deptItem(QStringLiteral(" 装配车间 "));
        QVERIFY(added);
        QCOMPARE(added->parent()->text(0), QStringLiteral("工厂"));

        // A name taken already is told with Msg79.
        whenShown<DeptNameDialog>([](DeptNameDialog *d) {
            d->edit().setText(QStringLiteral("北区"));
            d->findChild<QPushButton *>("BtnOK")->click();
        });
        tab.addDepartment();
        // This is the first box of the test, so it sits at index 0 of the recorded texts.
        QCOMPARE(st.boxes.texts.value(0), QStringLiteral("输入的部门名称与已有部门重复！"));

        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区")));
        whenShown<DeptNameDialog>([](DeptNameDialog *d) {
            QCOMPARE(d->edit().text(), QStringLiteral("北区"));
            d->edit().setText(QStringLiteral("北区一组"));
            d->findChild<QPushButton *>("BtnOK")->click();
        });
        tab.modifyDepartment();
        QVERIFY(st.deptItem(QStringLiteral("北区一组")));

        // Deleting it moves its ten persons to 销售部, which then lists 30 again.
        tab.deptTree().setCurrentItem(st.deptItem(QStringLiteral("北区一组")));
        tab.deleteDepartment();
        // The delete's confirmation is the second box recorded, after the duplicate-name warning.
        QCOMPARE(st.boxes.texts.value(1), QStringLiteral(" 确定要删除当前选择的部门吗？"));
        QVERIFY(!st.deptItem(QStringLiteral("北区一组")));
        // After the delete the current item becomes the parent 销售部, which still lists 30: its 20
        // plus the 10 moved up.
        QCOMPARE(tab.deptTree().currentItem()->text(0), QStringLiteral("销售部"));
        QCOMPARE(tab.personModel().rowCount(), 30);

        // The move dialog offers the same tree, the top department selected.
        MovePersonsDialog move(st.window.station().tdm, &st.window);
        QCOMPARE(move.tree().topLevelItem(0)->text(0), QStringLiteral("总公司"));
        // Child 1 of the root is 工厂 and its first child the department added above.
        QCOMPARE(move.tree().topLevelItem(0)->child(1)->child(0)->text(0), QStringLiteral(" 装配车间 "));
        QCOMPARE(move.chosenDeptId(), st.root);
        move.show();
        QVERIFY(QTest::qWaitForWindowExposed(&move));
        move.grab().save(shotPath(QStringLiteral("move_persons_dialog")));
    }

    void searchAndDelete()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        // Sets the three search fields, runs the search button and returns the ids shown, so each
        // case reads as one call.
        auto search = [&](const QString &id, const QString &name, const QString &terminal) {
            st.window.findChild<QLineEdit *>("E_Uid")->setText(id);
            st.window.findChild<QLineEdit *>("E_Uname")->setText(name);
            st.window.findChild<QLineEdit *>("E_Umachine")->setText(terminal);
            st.window.findChild<QToolButton *>("S_SearchU")->click();
            return st.gridIds();
        };
        // Person 2 is on terminal 3 and is found; person 5 is only on terminal 2, so the same
        // search for 5 finds nothing.
        QCOMPARE(search("2", "", "3"), QStringList{"2"});
        QCOMPARE(search("5", "", "3"), QStringList{});
        // A name containing quotes and an always-true clause matches no person; the text is taken
        // as a plain name.
        QCOMPARE(search("", "x' or '1'='1", ""), QStringList{});
        QCOMPARE(search("", "", "2"), QStringList{"5"});
        QCOMPARE(search("", "", "").size(), 50);

        // Deleting persons 1 and 2 takes their template files with them; the marks follow.
        const QString appDir = st.window.station().appDir.path();
        // Person 1 has a finger 1 file from the setup, so the later check shows the delete removed
        // it.
        QVERIFY(QFile::exists(TemplatePath(appDir, 1, 1)));
        tab.grid().selectionModel()->select(tab.personModel().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        tab.grid().selectionModel()->select(tab.personModel().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Rows 0 and 1 hold persons 1 and 2; after deleting them 48 rows remain and person 3 is at
        // the top.
        tab.deletePersons();
        QCOMPARE(st.boxes.texts.last(), QStringLiteral("确定要删除选中的员工吗？"));
        QCOMPARE(tab.personModel().rowCount(), 48);
        QCOMPARE(st.gridIds().first(), QStringLiteral("3"));
        QVERIFY(!QFile::exists(TemplatePath(appDir, 1, 1)));
        QVERIFY(!tab.templates().has(1, 0));
    }

    void permissionDialog()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        tab.grid().selectRow(1);  // person 2: terminals 1 and 3
        const TDM &dm = st.window.station().tdm;
        // The dialog is opened for person 2 alone, whose terminals are 1 and 3.
        PermissionDialog dialog(dm, {"2"}, &st.window);
        QTreeWidget &tree = dialog.tree();
        // Five group nodes, named 第1组 upwards from index 0; each terminal shows as number[name]
        // under its group.
        QCOMPARE(tree.topLevelItemCount(), 5);
        QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("第1组"));
        QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("1[门口1]"));
        QCOMPARE(tree.topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
        QCOMPARE(tree.topLevelItem(0)->child(1)->checkState(0), Qt::Unchecked);
        // Group index 2 holds only terminal 3, so it starts ticked because its one terminal is.
        QCOMPARE(tree.topLevelItem(2)->checkState(0), Qt::Checked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab().save(shotPath(QStringLiteral("permission_dialog")));

        // Clicking the tick of group 3 (terminal 3 in it) unticks the group and its terminal;
        // ticking terminal 2 by its box keeps group 1 ticked.
        QTreeWidgetItem *group3 = tree.topLevelItem(2);
        group3->setCheckState(0, Qt::Unchecked);
        QCOMPARE(group3->child(0)->checkState(0), Qt::Unchecked);
        tree.topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
        QCOMPARE(dialog.ticks().tickedNumbers(), (QStringList{"1", "2"}));
        dialog.findChild<QPushButton *>("BtnOK")->click();
        QCOMPARE(PersonTerminalNumbers(dm, "2"), (QStringList{"1", "2"}));

        // Several persons start unticked and all get exactly the ticked terminals.
        PermissionDialog several(dm, {"6", "7", "8"}, &st.window);
        QCOMPARE(several.ticks().tickedNumbers(), QStringList{});
        // Going by the saved result, toggle(2, -1) ticks group index 2 as a whole and toggle(0, 0)
        // the first terminal of group 0, giving terminals 3 and 1 to each of the three persons.
        several.toggle(2, -1);
        several.toggle(0, 0);
        QVERIFY(several.save());
        for (const char *id : {"6", "7", "8"})
            QCOMPARE(PersonTerminalNumbers(dm, id), (QStringList{"1", "3"}));
    }

    void copyPermissionsDialog()
    {
        PersonsStation st;
        const TDM &dm = st.window.station().tdm;
        CopyPermissionsDialog dialog(dm, {"5", "6", "7"}, &st.window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab().save(shotPath(QStringLiteral("copy_permissions_dialog")));
        // 999 names no person, so copy fails with a warning and changes nothing.
        dialog.sourceEdit().setText("999");
        QVERIFY(!dialog.copy());
        QCOMPARE(st.boxes.texts.last(), QStringLiteral("输入的人员编号不存在，请检查！"));
        dialog.sourceEdit().setText("1");
        // Person 1 has terminals 1 and 3, so 5, 6 and 7 end with exactly those; person 5's
        // terminal 2 is not kept.
        QVERIFY(dialog.copy());
        QCOMPARE(st.boxes.texts.mid(st.boxes.texts.size() - 2),
                 (QStringList{"确定要复制选择人员的功能权限吗？", "复制选择人员的功能权限完成！"}));
        for (const char *id : {"5", "6", "7"})
            QCOMPARE(PersonTerminalNumbers(dm, id), (QStringList{"1", "3"}));
    }

    // The grid's column headers, the commands and the permission dialog's
    // group nodes take the texts of the language file.
    void textsFollowTheLanguage()
    {
        QTemporaryDir dir;
        QFile language(dir.filePath("English.ini"));
        QVERIFY(language.open(QIODevice::WriteOnly));
        // One file holds keys for two forms: three texts of the main window and the second group
        // node of the permission dialog.
        language.write("[FrmMain]\nPersonGridName.Caption=Name\nPersonGridFinger1.Caption=Finger 1\nS_SetPower.Caption=Terminals\n"
                       "[FrmSetPower]\ncxTreeView1.Items[1].Text=Group two\n");
        language.close();
        // The settings name English as the language; the checks below show the window reading
        // English.ini from the app dir.
        IniFile(dir.filePath("ZADeriz.dat")).setValue("SYSCONTROL", "Language", "English");
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        const PersonGridModel &model = window.personsTab().personModel();
        QCOMPARE(model.headerData(PersonGridModel::Name, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(model.headerData(PersonGridModel::Finger1, Qt::Horizontal).toString(), QStringLiteral("Finger 1"));
        // Userid has no key in the file and keeps its built-in text.
        QCOMPARE(model.headerData(PersonGridModel::Userid, Qt::Horizontal).toString(), QStringLiteral("编号"));
        QCOMPARE(window.findChild<QToolButton *>("S_SetPower")->text(), QStringLiteral("Terminals"));
        PermissionDialog dialog(window.station().tdm, {}, &window);
        QCOMPARE(dialog.tree().topLevelItem(1)->text(0), QStringLiteral("Group two"));
        // Only Items[1] is given, so index 1 reads Group two while index 2 keeps its default name.
        QCOMPARE(dialog.tree().topLevelItem(2)->text(0), QStringLiteral("第3组"));
    }

    // The transfer commands show while something runs them, and ask for their
    // work with the selected persons and ticked terminals at hand.
    void transferInterface()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        auto *download = st.window.findChild<QToolButton *>("S_DownFP");
        auto *upload = st.window.findChild<QToolButton *>("S_UpFP");
        auto *remove = st.window.findChild<QToolButton *>("S_DelU2");
        QVERIFY(download && upload && remove);
        QCOMPARE(download->text(), QStringLiteral("下载指纹"));
        // The window serves all three; withdrawn, they hide.
        for (QToolButton *b : {download, upload, remove})
            QVERIFY(b->isVisibleTo(&st.window));
        // All three kinds are withdrawn first, then two restored, so the delete button alone stays
        // hidden.
        for (const auto kind : {PersonsTab::Transfer::DownloadTemplates, PersonsTab::Transfer::UploadPersons,
                                PersonsTab::Transfer::DeleteFromTerminals})
            tab.setTransferAvailable(kind, false);
        for (QToolButton *b : {download, upload, remove})
            QVERIFY(!b->isVisibleTo(&st.window));
        tab.setTransferAvailable(PersonsTab::Transfer::DownloadTemplates, true);
        tab.setTransferAvailable(PersonsTab::Transfer::UploadPersons, true);
        QVERIFY(download->isVisibleTo(&st.window));
        QVERIFY(!remove->isVisibleTo(&st.window));
        // Family 11 cannot take persons or download fingerprints.
        st.window.station().settings.DeviceType = 11;
        st.window.applyFamilyView();
        QVERIFY(!download->isVisibleTo(&st.window));
        QVERIFY(!upload->isVisibleTo(&st.window));
        st.window.station().settings.DeviceType = 3;
        st.window.applyFamilyView();
        QVERIFY(upload->isVisibleTo(&st.window));

        QSignalSpy asked(&tab, &PersonsTab::transferRequested);
        // Row 4 is person 5 and unticking row 0 leaves terminals 2 and 3, the values the request
        // should carry.
        tab.grid().selectRow(4);
        st.window.station().list.setTicked(0, false);
        // The window's upload asks first; declined, nothing goes to the terminals.
        st.boxes.answer = false;
        upload->click();
        QVERIFY(st.boxes.texts.last().startsWith(QStringLiteral("本操作将处理所有选择的机器")));
        // Even with the box declined, the tab signals exactly one UploadPersons request, and at
        // that point it offers person 5 and terminals 2 and 3.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().value<PersonsTab::Transfer>(), PersonsTab::Transfer::UploadPersons);
        QCOMPARE(tab.selectedPersons().value(0).userid, QStringLiteral("5"));
        QCOMPARE(tab.tickedTerminalNumbers(), (QStringList{"2", "3"}));
    }

    // "导入人员" takes a CSV file: the good rows become persons (with the ticked
    // terminals when the operator agrees), the refused ones are told in the
    // message pane with their lines, and the counts in a box.
    void importCsvFromTheRibbonAndTheMenu()
    {
        PersonsStation st;
        PersonsTab &tab = st.tab();
        st.window.station().settings.DeviceType = 5;
        TerminalList &list = st.window.station().list;
        // Only row 1, terminal 2, is ticked, so imported persons that get permissions get that
        // terminal alone.
        for (int row = 0; row < list.rowCount(); ++row)
            list.setTicked(row, row == 1);
        const QString path = st.dir.filePath(QStringLiteral("staff.csv"));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("number,name,card,password,department\r\n"
                  "2001,王芳,5001,1234,销售部\r\n"
                  "2002,赵敏,,,\r\n"
                  "2003,\"Lee, Ann\",100001,,\r\n"
                  "02004,孙丽,,,\r\n");
        csv.close();
        int chosen = 0;
        // The chooser is replaced so no file dialog opens; the counter shows each import asked for
        // a file once.
        tab.importFileChooser = [&] {
            ++chosen;
            return path;
        };
        auto *import = st.window.findChild<QToolButton *>("S_ImportCsv");
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("导入人员"));
        QVERIFY(import->isVisibleTo(&st.window) && import->isEnabled());
        // Counted first so exactly the two boxes of this import can be compared: the question
        // about terminal 2, then the counts.
        const int before = static_cast<int>(st.boxes.texts.size());
        import->click();
        QCOMPARE(chosen, 1);
        QCOMPARE(st.boxes.texts.mid(before),
                 (QStringList{QStringLiteral("导入的人员是否获得所勾选考勤机（2）的权限？"), QStringLiteral("新增 2 人，拒绝 2 人\n被拒绝的行及原因列在“考勤机管理”页的信息栏中。")}));
        const QString pane = st.window.messagePane().toPlainText();
        QVERIFY2(pane.contains(path + QStringLiteral(":4: ")), qPrintable(pane));
        QVERIFY2(pane.contains(path + QStringLiteral(":5: ")), qPrintable(pane));
        QVERIFY(!pane.contains(path + QStringLiteral(":2: ")));
        QVERIFY(st.gridIds().contains(QStringLiteral("2001")));
        QVERIFY(st.gridIds().contains(QStringLiteral("2002")));
        QVERIFY(!st.gridIds().contains(QStringLiteral("2003")));
        const TDM &dm = st.window.station().tdm;
        // Person 2001's department is set from the name 销售部 to its id, and its card is stored as
        // given.
        QSqlQuery q = dm.run(QStringLiteral("select Deptid, Cardnum from Userinfo where Userid='2001'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), st.sales);
        QCOMPARE(q.value(1).toString(), QStringLiteral("5001"));
        q = dm.run(QStringLiteral("select Userid, ClientNumber from UserPower where Userid in ('2001','2002') order by Userid"));
        QStringList powers;
        while (q.next())
            powers << q.value(0).toString() + QLatin1Char('@') + q.value(1).toString();
        QCOMPARE(powers, (QStringList{"2001@2", "2002@2"}));

        // From the grid's menu, declining the terminals: the person has none.
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The columns come in the other order, so the header decides which field is which.
        csv.write("name,number\n钱七,2010\n");
        csv.close();
        st.boxes.answer = false;
        std::unique_ptr<QMenu> menu(tab.makePersonMenu(&st.window));
        QAction *fromMenu = menu->findChild<QAction *>("S_ImportCsv");
        QVERIFY(fromMenu && fromMenu->isEnabled());
        fromMenu->trigger();
        QCOMPARE(chosen, 2);
        // With none refused the count box has no second line pointing to the message pane.
        QCOMPARE(st.boxes.texts.last(), QStringLiteral("新增 1 人，拒绝 0 人"));
        QVERIFY(st.gridIds().contains(QStringLiteral("2010")));
        q = dm.run(QStringLiteral("select count(*) from UserPower where Userid='2010'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);

        // A file that cannot be opened says so and adds nobody.
        const int rows = tab.personModel().rowCount();
        tab.importPersonsFrom(st.dir.filePath(QStringLiteral("none.csv")));
        QVERIFY(st.boxes.texts.last().startsWith(QStringLiteral("无法读取文件 ") + st.dir.filePath(QStringLiteral("none.csv"))));
        QCOMPARE(tab.personModel().rowCount(), rows);

        QDir().mkpath(QStringLiteral("/tmp/shots-personnel"));
        std::unique_ptr<QMenu> shown(tab.makePersonMenu(&st.window));
        // The menu is popped up at a point inside the window and waited for so its grab shows it
        // drawn.
        shown->popup(st.window.mapToGlobal(QPoint(500, 300)));
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QVERIFY(shown->grab().save(shotPath(QStringLiteral("person_menu_import"))));
        QVERIFY(st.window.grab().save(shotPath(QStringLiteral("persons_tab_import"))));
        shown->hide();
    }

    // "登记指纹" goes to the first terminal of the list, ticked or not, without
    // asking; an unreachable one gets its line and its mark.
    void enrollmentButtonUsesTheFirstTerminal()
    {
        PersonsStation st;
        auto *enroll = st.window.findChild<QToolButton *>("Button3");
        QVERIFY(enroll);
        QCOMPARE(enroll->text(), QStringLiteral("登记指纹"));
        QVERIFY(enroll->isVisibleTo(&st.window));
        TerminalList &list = st.window.station().list;
        TerminalRow first = list.row(0);
        first.linkMode = QStringLiteral("1");
        first.address = QStringLiteral("127.0.0.1:1");  // nothing listens there
        list.updateRow(0, first);
        // Unticking shows the tick is ignored; marking it reachable first makes the change to 0
        // visible.
        list.setTicked(0, false);
        list.markReachable(0, true);
        // The box count must not grow, since enrolment runs without a confirmation.
        const int asked = st.boxes.texts.size();
        enroll->click();
        QCOMPARE(st.boxes.texts.size(), asked);
        QCOMPARE(list.row(0).connected, QStringLiteral("0"));
        QVERIFY(st.window.messagePane().toPlainText().contains(QStringLiteral("门口1")));
    }
};

// Creates the application object and runs each private slot above as a test; the moc include is
// needed because the Q_OBJECT class sits in this source file.
QTEST_MAIN(TestPersonsTab)
#include "test_persons_tab.moc"
