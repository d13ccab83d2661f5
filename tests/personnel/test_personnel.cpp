// Departments, the person query, deleting and moving persons and the terminal
// permissions, on SQLite and (when a server is named) PostgreSQL.
#include "../store/db/engine_database.h"

#include "personnel/departments.h"
#include "personnel/permissions.h"
#include "personnel/person_changes.h"
#include "personnel/person_grid_model.h"
#include "personnel/person_query.h"
#include "personnel/template_index.h"
#include "personnel/template_path.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velora;
using velora::test::EngineDatabase;

namespace {

// Runs the statement with bound values and flattens the result: cells joined by ':' and rows by a
// space, so rows (1,7) and (2,1) give "1:7 2:1". An empty result gives an empty string.
QString rows(const TDM &dm, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = dm.run(sql, values);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char(':'));
    }
    return out.join(QLatin1Char(' '));
}

// Creates the parent folders first, since template paths point into subfolders that may not exist
// yet. A failed open only returns from this helper, so the calling test goes on running.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("T");
}

// Keeps the order LoadPersons returned, so the comparisons in the tests check the sort order as
// well as the members.
QStringList userids(const std::vector<PersonRow> &persons)
{
    QStringList out;
    for (const PersonRow &p : persons)
        out << p.userid;
    return out;
}

} // namespace

// Every test runs once per engine row from initTestCase_data. init gives each run a freshly opened
// station database, and cleanup tears it down.
class TestPersonnel : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    // Opened on m_db, so it is released before m_db in cleanup.
    std::unique_ptr<TDM> m_dm;
    // One temporary folder for the whole life of the object, shared by every test and engine row.
    // Template files written by one test stay there for later ones.
    QTemporaryDir m_appDir;

    // Inserts straight into Userinfo with Groupid 1 and UserFlag 2, bypassing the personnel
    // functions. mgFlag is passed through unchanged; the grid test uses 3 for an administrator.
    void addPerson(const QString &userid, const QString &name, int dept, const QVariant &mgFlag = 0)
    {
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid,MgFlag,Groupid,UserFlag) "
                                         "Values(:a,:b,:c,:d,:e,:f)"),
                          {userid, name, dept, mgFlag, 1, 2})
                    .isActive());
    }
    // Folds every refusal into -1, so a failed add shows up as a wrong id in the later
    // comparisons.
    int addDept(const QString &name, int parent)
    {
        int id = -1;
        const DeptChange change = AddDepartment(*m_dm, name, parent, &id);
        return change == DeptChange::Done ? id : -1;
    }
    // Uses the number as the terminal id as well, and names the terminal "门" plus the number, so
    // terminal "2" is named "门2".
    void addTerminal(const QString &number, int group)
    {
        TerminalForm f;
        f.number = number;
        f.id = number;
        f.name = QStringLiteral("门%1").arg(number);
        f.group = group;
        QCOMPARE(TerminalRegistry(m_dm->database()).add(f), TerminalRegistry::Result::Saved);
    }

private slots:
    // Global data: each test function below runs once for every engine row added here.
    void initTestCase_data() { velora::test::addEngineRows(); }

    // Skips instead of failing when the engine row cannot be used. It fails when the engine
    // reports an error or the station database does not open.
    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_dm = OpenStationDatabase(*m_db, false, &error);
        QVERIFY2(m_dm, qPrintable(error));
    }

    // Reset order matters: the TDM is dropped before the database it was opened on.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // A fresh database holds only the root "总公司". The orphan row below, whose parent 9999 does not
    // exist, is why the second build finds 5 nodes, not 6.
    void treeOfDepartments()
    {
        DeptTree tree;
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        QCOMPARE(tree.nodes.size(), 1);
        QCOMPARE(tree.nodes[0].name, QStringLiteral("总公司"));
        const int root = tree.nodes[0].deptId;
        const int sales = addDept(QStringLiteral("销售部"), root);
        const int north = addDept(QStringLiteral("北区"), sales);
        const int works = addDept(QStringLiteral("工厂"), root);
        const int south = addDept(QStringLiteral("南区"), sales);
        // A department whose parent is gone is not shown.
        QVERIFY(m_dm->run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) Values(:a,:b)"), {QStringLiteral("孤儿"), 9999}).isActive());

        // The tree is a snapshot, so it must be built again to see the departments added since.
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        QCOMPARE(tree.nodes.size(), 5);
        QCOMPARE(tree.selected, 0);
        const int salesNode = tree.indexOf(sales);
        // Depth-first order: the whole sales branch (north, then south) comes before works,
        // although works was created before south.
        QCOMPARE(tree.subtreeIds(0), (QList<int>{root, sales, north, south, works}));
        QCOMPARE(tree.subtreeIds(salesNode), (QList<int>{sales, north, south}));
        // Only leaves may be deleted. The root and sales have children; north and works do not.
        QVERIFY(!tree.canDelete(0));
        QVERIFY(!tree.canDelete(salesNode));
        QVERIFY(tree.canDelete(tree.indexOf(north)));
        QVERIFY(tree.canDelete(tree.indexOf(works)));
    }

    // The name is stored exactly as typed, with surrounding spaces and quotes kept. Only a name of
    // nothing but spaces, or one already used (here the root's), is refused.
    void departmentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("stored");
        QTest::newRow("only spaces") << QStringLiteral("   ") << int(DeptChange::EmptyName) << QString();
        QTest::newRow("spaces kept") << QStringLiteral("  财务 ") << int(DeptChange::Done) << QStringLiteral("  财务 ");
        QTest::newRow("a quote") << QStringLiteral("O'Brien's") << int(DeptChange::Done) << QStringLiteral("O'Brien's");
        QTest::newRow("taken") << QStringLiteral("总公司") << int(DeptChange::NameTaken) << QString();
    }
    void departmentNames()
    {
        QFETCH(QString, name);
        QFETCH(int, change);
        QFETCH(QString, stored);
        DeptTree tree;
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        int id = -1;
        QCOMPARE(int(AddDepartment(*m_dm, name, tree.nodes[0].deptId, &id)), change);
        // Rows with SupDeptid 0, such as the root, are left out, so a refused add yields an empty
        // string.
        const QString names = rows(*m_dm, QStringLiteral("Select DeptName from Dept where SupDeptid<>0"));
        QCOMPARE(names, stored);
        // Checks that the id handed back points at the stored row. This is skipped on refusal,
        // where id stays -1.
        if (!stored.isEmpty())
            QCOMPARE(rows(*m_dm, QStringLiteral("Select DeptName from Dept where Deptid=:id"), {id}), stored);
    }

    // Renaming follows the same rules as adding: blank names and names already taken are refused.
    // Deleting a department moves its persons to the department given as the second argument.
    void renameAndDelete()
    {
        DeptTree tree;
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        const int root = tree.nodes[0].deptId;
        const int a = addDept(QStringLiteral("甲"), root);
        const int b = addDept(QStringLiteral("乙"), root);
        QCOMPARE(RenameDepartment(*m_dm, a, QStringLiteral("  ")), DeptChange::EmptyName);
        QCOMPARE(RenameDepartment(*m_dm, a, QStringLiteral("乙")), DeptChange::NameTaken);
        QCOMPARE(RenameDepartment(*m_dm, a, QStringLiteral("丙")), DeptChange::Done);
        QCOMPARE(DepartmentIdByName(*m_dm, QStringLiteral("丙")), a);
        addPerson("1", "一", a);
        addPerson("2", "二", a);
        addPerson("3", "三", b);
        // Deleting a department under "总公司" moves its persons there.
        QVERIFY(DeleteDepartment(*m_dm, a, root));
        // Persons 1 and 2 of the deleted department now carry the root id, and person 3 keeps
        // department b.
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid, Deptid from Userinfo order by Userid")),
                 QStringLiteral("1:%1 2:%1 3:%2").arg(root).arg(b));
        QCOMPARE(DepartmentIdByName(*m_dm, QStringLiteral("丙")), -1);
    }

    // Empty fields put no limit on the search, and the fields that are filled must all match. The
    // full list comes back as 5, 1001, 1002, so ids are ordered as numbers, not as text. The
    // terminal filter goes through the permissions set in search(): 1001 is on terminal 3, and
    // 1002 and 5 are on 4.
    void search_data()
    {
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("nothing typed") << "" << "" << "" << QStringList{"5", "1001", "1002"};
        QTest::newRow("1001 on terminal 3") << "1001" << "" << "3" << QStringList{"1001"};
        QTest::newRow("1002 is not on 3") << "1002" << "" << "3" << QStringList{};
        QTest::newRow("terminal 4") << "" << "" << "4" << QStringList{"5", "1002"};
        QTest::newRow("a quote in the name") << "" << "O'Neil" << "" << QStringList{"1002"};
        // A name made of quotes and an or clause matches nobody, because the value is compared as
        // plain text.
        QTest::newRow("quote as an attack") << "" << "x' or '1'='1" << "" << QStringList{};
        QTest::newRow("name and number") << "5" << "伍" << "" << QStringList{"5"};
    }
    // All three persons are in department 1, so only the permissions tell them apart.
    void search()
    {
        QFETCH(QString, userid);
        QFETCH(QString, name);
        QFETCH(QString, terminal);
        QFETCH(QStringList, found);
        addPerson("1001", "张三", 1);
        addPerson("1002", "O'Neil", 1);
        addPerson("5", "伍", 1);
        QVERIFY(SetPermissions(*m_dm, {"1001"}, {"3"}));
        QVERIFY(SetPermissions(*m_dm, {"1002", "5"}, {"4"}));
        std::vector<PersonRow> persons;
        QString error;
        QVERIFY2(LoadPersons(*m_dm, PersonFilter::search(userid, name, terminal), &persons, &error), qPrintable(error));
        QCOMPARE(userids(persons), found);
    }

    // The filter takes the ids of a's whole subtree, so person 2 in the child 甲一 is listed with
    // person 1. Person 3 in 乙 is not.
    void departmentFilterTakesTheBranch()
    {
        DeptTree tree;
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        const int root = tree.nodes[0].deptId;
        const int a = addDept(QStringLiteral("甲"), root);
        const int a1 = addDept(QStringLiteral("甲一"), a);
        const int b = addDept(QStringLiteral("乙"), root);
        addPerson("1", "一", a);
        addPerson("2", "二", a1);
        addPerson("3", "三", b);
        addPerson("4", "四", 0);  // in no department: only the root lists it
        // Rebuilt so that the departments added above are in the tree before subtreeIds is used.
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        std::vector<PersonRow> persons;
        QVERIFY(LoadPersons(*m_dm, PersonFilter::departments(tree.subtreeIds(tree.indexOf(a))), &persons));
        QCOMPARE(userids(persons), (QStringList{"1", "2"}));
        QVERIFY(LoadPersons(*m_dm, PersonFilter::everyone(), &persons));
        QCOMPARE(userids(persons), (QStringList{"1", "2", "3", "4"}));
    }

    // SetPermissions replaces each listed person's terminal set rather than adding to it. Person
    // 1's 2 and 7 become 1 and 4, and person 4, who is not in the last call, keeps 9. Every row
    // gets PowerFlag 0.
    void permissionsForSeveralPersons()
    {
        for (const char *id : {"1", "2", "3", "4"})
            addPerson(id, id, 1);
        QVERIFY(SetPermissions(*m_dm, {"1"}, {"2", "7"}));
        QVERIFY(SetPermissions(*m_dm, {"4"}, {"9"}));
        QVERIFY(SetPermissions(*m_dm, {"1", "2", "3"}, {"1", "4"}));
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid, ClientNumber, PowerFlag from UserPower order by Userid, ClientNumber")),
                 QStringLiteral("1:1:0 1:4:0 2:1:0 2:4:0 3:1:0 3:4:0 4:9:0"));
        QCOMPARE(PersonTerminalNumbers(*m_dm, "2"), (QStringList{"1", "4"}));
        QHash<QString, QString> machines;
        QVERIFY(LoadPersonTerminals(*m_dm, &machines));
        // LoadPersonTerminals maps each userid to its terminal numbers joined by commas.
        QCOMPARE(machines.value("3"), QStringLiteral("1,4"));
        QCOMPARE(machines.value("4"), QStringLiteral("9"));
    }

    // Source 5 gets Groupid 3, UserFlag 4 and two UserPower rows, one with PowerFlag 3, to show
    // that flags are copied as they are.
    void copyingPermissionsLeavesTheSource()
    {
        addPerson("5", "源", 1);
        QVERIFY(m_dm->run(QStringLiteral("update Userinfo set Groupid=3, UserFlag=4 where Userid='5'")).isActive());
        addPerson("6", "六", 1);
        addPerson("7", "七", 1);
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) Values('5','2',3)")).isActive());
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) Values('5','8',0)")).isActive());
        // Person 6 starts with terminal 1 to show that copying replaces the target's set.
        QVERIFY(SetPermissions(*m_dm, {"6"}, {"1"}));
        QList<int> progress;
        // The source is also among the targets. It still gets a progress tick (1, 2, 3) but its
        // own rows are neither lost nor doubled.
        QCOMPARE(CopyPermissions(*m_dm, "5", {"6", "5", "7"}, [&progress](int done) { progress << done; }),
                 CopyResult::Done);
        QCOMPARE(progress, (QList<int>{1, 2, 3}));
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid, ClientNumber, PowerFlag from UserPower order by Userid, ClientNumber")),
                 QStringLiteral("5:2:3 5:8:0 6:2:3 6:8:0 7:2:3 7:8:0"));
        // Groupid and UserFlag are copied along with the terminals.
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid, Groupid, UserFlag from Userinfo order by Userid")),
                 QStringLiteral("5:3:4 6:3:4 7:3:4"));
        // An unknown source is reported before anything is written. The progress callback may be
        // left out.
        QCOMPARE(CopyPermissions(*m_dm, "99", {"6"}), CopyResult::NoSuchSource);
    }

    // Persons 42 and 43 each get one Checkinout row, permission on terminal 1 and template files.
    // Only 42 is deleted, to show that nothing of the neighbouring id is touched.
    void deletingAPersonTakesItsRecordsAndTemplates()
    {
        const QString appDir = m_appDir.path() + QLatin1Char('/');
        addPerson("42", "四二", 1);
        addPerson("43", "四三", 1);
        for (const char *id : {"42", "43"}) {
            QVERIFY(m_dm->run(QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) Values(:a,:b,'I','1')"),
                              {QString::fromLatin1(id), QDateTime(QDate(2026, 1, 5), QTime(8, 0))})
                        .isActive());
            QVERIFY(SetPermissions(*m_dm, {QString::fromLatin1(id)}, {"1"}));
        }
        touch(TemplatePath(appDir, 42, 1));
        touch(TemplatePath(appDir, 42, 10));
        touch(TemplatePath(appDir, 43, 1));
        QList<int> progress;
        // An empty list comes back here, along with one progress tick for the one person.
        QCOMPARE(DeletePersons(*m_dm, appDir, {"42"}, [&progress](int done) { progress << done; }), QStringList{});
        QCOMPARE(progress, QList<int>{1});
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid from Userinfo")), QStringLiteral("43"));
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid from Checkinout")), QStringLiteral("43"));
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid from UserPower")), QStringLiteral("43"));
        QVERIFY(!QFile::exists(TemplatePath(appDir, 42, 1)));
        QVERIFY(!QFile::exists(TemplatePath(appDir, 42, 10)));
        QVERIFY(QFile::exists(TemplatePath(appDir, 43, 1)));
    }

    // Department 7 was never created, and the move still succeeds. Only the listed ids change.
    void movingPersons()
    {
        addPerson("1", "一", 1);
        addPerson("2", "二", 1);
        addPerson("3", "三", 1);
        QVERIFY(MovePersons(*m_dm, {"1", "3"}, 7));
        QCOMPARE(rows(*m_dm, QStringLiteral("Select Userid, Deptid from Userinfo order by Userid")),
                 QStringLiteral("1:7 2:1 3:7"));
    }

    // Terminals are added as 3 then 1 in group 1, yet terminals[0] is "1", so terminals are sorted
    // by number within a group.
    void permissionTreeLoadsByGroup()
    {
        addTerminal("3", 1);
        addTerminal("1", 1);
        addTerminal("2", 4);
        addPerson("8", "八", 1);
        QVERIFY(SetPermissions(*m_dm, {"8"}, {"2"}));
        PermissionTicks ticks = PermissionTicks::load(*m_dm);
        QCOMPARE(ticks.group(1).terminals.size(), 2);
        QCOMPARE(ticks.group(1).terminals[0].number, QStringLiteral("1"));
        QCOMPARE(ticks.group(4).terminals[0].name, QStringLiteral("门2"));
        // Ticking the person's numbers also ticks the group that holds a ticked terminal (4), and
        // leaves group 1 unticked.
        ticks.tickNumbers(PersonTerminalNumbers(*m_dm, "8"));
        QCOMPARE(ticks.tickedNumbers(), QStringList{"2"});
        QVERIFY(ticks.group(4).ticked);
        QVERIFY(!ticks.group(1).ticked);
    }

    void personGridShowsMarksFromTheIndex()
    {
        const QString appDir = m_appDir.path() + QLatin1Char('/');
        // Clears the shared folder so the 42 and 43 templates from an earlier test are not
        // indexed.
        QDir(TemplateFolder(appDir)).removeRecursively();
        addPerson("10", "十", 1, 3);
        addPerson("9", "九", 1);
        QVERIFY(m_dm->run(QStringLiteral("update Userinfo set Pwd='123' where Userid='9'")).isActive());
        // Given as 2, 1 but shown as "1,2", so the machine column is sorted.
        QVERIFY(SetPermissions(*m_dm, {"9"}, {"2", "1"}));
        // Template number 2 of person 10 appears in column Finger1 + 1, so the numbers are 1-based
        // from Finger1.
        touch(TemplatePath(appDir, 10, 2));
        TemplateIndex index(appDir);
        index.refresh();
        PersonGridModel model(index);
        QVERIFY(model.reload(*m_dm, PersonFilter::everyone()));
        QCOMPARE(model.rowCount(), 2);
        // Reads one cell through the model's data(). No reload happens below, so later reads show
        // the index's current state.
        auto cell = [&model](int row, int column, int role = Qt::DisplayRole) { return model.data(model.index(row, column), role); };
        QCOMPARE(cell(0, PersonGridModel::Userid).toString(), QStringLiteral("9"));  // numbers in numeric order
        QCOMPARE(cell(0, PersonGridModel::Machines).toString(), QStringLiteral("1,2"));
        QCOMPARE(cell(0, PersonGridModel::PasswordMark, PersonGridModel::MarkRole).toBool(), true);
        QCOMPARE(cell(1, PersonGridModel::PasswordMark, PersonGridModel::MarkRole).toBool(), false);
        QCOMPARE(cell(1, PersonGridModel::Finger1 + 1, PersonGridModel::MarkRole).toBool(), true);
        QCOMPARE(cell(1, PersonGridModel::Finger1, PersonGridModel::MarkRole).toBool(), false);
        QCOMPARE(cell(1, PersonGridModel::Name, PersonGridModel::AdministratorRole).toBool(), true);
        QCOMPARE(cell(0, PersonGridModel::Name, PersonGridModel::AdministratorRole).toBool(), false);

        // A template written later shows once the folder was read again, and
        // the watcher reads it again by itself.
        index.watch();
        // The spy is made before the file changes, so the signal caused by touch is caught. wait
        // returns false if 5000 ms pass with no signal.
        QSignalSpy changed(&index, &TemplateIndex::changed);
        touch(TemplatePath(appDir, 9, 1));
        QVERIFY(changed.wait(5000));
        QCOMPARE(cell(0, PersonGridModel::Finger1, PersonGridModel::MarkRole).toBool(), true);
        // Removing a file triggers a change as well, and clears the mark without a reload.
        QFile::remove(TemplatePath(appDir, 10, 2));
        QVERIFY(changed.wait(5000));
        QCOMPARE(cell(1, PersonGridModel::Finger1 + 1, PersonGridModel::MarkRole).toBool(), false);
    }
};

// Exercises the tick rules in memory, with no database. Group 0 has three terminals and group 1
// has two, all unnamed.
class TestPermissionTicks : public QObject {
    Q_OBJECT
private slots:
    // Each step: "g" toggles group g, "g.t" toggles terminal t of group g; then
    // the ticks as "group ticked|terminals" for groups 0 and 1.
    void tickRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("ticks");
        QTest::newRow("group ticks all") << QStringList{"0"} << "1|111 0|00";
        QTest::newRow("terminal ticks group") << QStringList{"1.1"} << "0|000 1|01";
        // Ticking terminals 0 and 2 ticks the group, so toggling the group now unticks it along
        // with every terminal.
        QTest::newRow("group unticks all") << QStringList{"0.0", "0.2", "0"} << "0|000 0|00";
        // After 0 and 1 are ticked and 0 is unticked, terminal 1 is still ticked, so the group
        // stays ticked.
        QTest::newRow("last terminal unticks group") << QStringList{"0.0", "0.1", "0.0"} << "1|010 0|00";
        QTest::newRow("last one goes") << QStringList{"0.0", "0.1", "0.0", "0.1"} << "0|000 0|00";
        // Ticking a terminal ticks its group, and toggling that ticked group then clears it.
        QTest::newRow("group after terminal") << QStringList{"1.0", "1"} << "0|000 0|00";
    }
    // Each step splits on '.'. One part toggles a group; two parts toggle a terminal by its
    // 0-based position in that group.
    void tickRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, ticks);
        PermissionTicks tree;
        for (const char *n : {"1", "2", "3"})
            tree.addTerminal(0, QString::fromLatin1(n), QString());
        for (const char *n : {"4", "5"})
            tree.addTerminal(1, QString::fromLatin1(n), QString());
        for (const QString &step : steps) {
            const QStringList parts = step.split('.');
            if (parts.size() == 1)
                tree.toggleGroup(parts[0].toInt());
            else
                tree.toggleTerminal(parts[0].toInt(), parts[1].toInt());
        }
        QStringList shown;
        for (int g = 0; g < 2; ++g) {
            QString t;
            for (const auto &terminal : tree.group(g).terminals)
                t += terminal.ticked ? '1' : '0';
            // Builds "group|terminals" for each group, e.g. "1|010" for a ticked group with only
            // its middle terminal ticked.
            shown << QStringLiteral("%1|%2").arg(tree.group(g).ticked ? 1 : 0).arg(t);
        }
        QCOMPARE(shown.join(' '), ticks);
    }
};

// Runs both test objects with the same arguments and ORs their results, so a failure in either
// gives a nonzero exit. The application object supplies the event loop QSignalSpy::wait needs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        // The block scope destroys the object, and its temporary folder with it, before the next
        // object runs.
        TestPersonnel t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestPermissionTicks t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_personnel.moc"
