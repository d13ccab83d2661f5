// velora-bench-persons: how the persons tab holds up with 20,000 persons in
// one department.
//
// A station folder with 22,000 persons (20,000 in one department, 2,000 in
// another), one or two terminals each in UserPower and 22,000 template files.
// Timed, best of several runs each, in the same run:
//   reference  a plain query of the department's rows (Select * from Userinfo
//              where Deptid=?), every column of every row read;
//   open       switching to the tab "人员管理": persons and terminals loaded,
//              the grid painted;
//   switch     clicking the small department and back to the large one, each
//              with the grid painted;
//   repaint    the grid painted again (scrolled to the middle) with nothing
//              reloaded: the fingerprint marks come from the template index,
//              so no cell touches the disk.
// The figures are ratios against the reference, not thresholds.

#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon.h"
#include "personnel/departments.h"
#include "personnel/person_grid_model.h"
#include "personnel/person_query.h"
#include "personnel/template_index.h"
#include "personnel/template_path.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

using namespace velora;

namespace {

// Departments are chosen by id in the loop below: persons 1 to 20,000 go to the large department
// and 20,001 to 22,000 to the small one.
constexpr int kLarge = 20000;
constexpr int kSmall = 2000;
constexpr int kRuns = 5;

// Runs the work kRuns times with nothing reset between runs and returns the fastest in
// milliseconds. Later runs therefore see warm caches and whatever the previous run left behind.
// For example, 12,345,678 ns gives 12.3 ms.
double bestMs(const std::function<void()> &work)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Searches the whole tree for an exact match. value(0) gives nullptr when no item matches, so a
// missing name clears the selection rather than failing.
QTreeWidgetItem *itemNamed(QTreeWidget &tree, const QString &name)
{
    return tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
}

} // namespace

int main(int argc, char **argv)
{
    // A platform the caller sets is kept. Otherwise the offscreen platform lets the window paint
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every message goes to stderr and is answered with true, so no dialog can block the timed
    // steps.
    SetMessageBoxHook([](MessageKind, const QString &, const QString &text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return true;
    });
    QTemporaryDir dir;
    MainWindow window{AppDir(dir.path())};
    if (!window.startUp())
        return 1;
    const TDM &dm = window.station().tdm;
    DeptTree tree;
    BuildDeptTree(dm, QStringLiteral("总公司"), &tree);
    int large = 0;
    int small = 0;
    // Both departments hang under the first node of the tree built from the root name.
    AddDepartment(dm, QStringLiteral("大部门"), tree.nodes[0].deptId, &large);
    AddDepartment(dm, QStringLiteral("小部门"), tree.nodes[0].deptId, &small);

    std::fprintf(stderr, "filling %d persons...\n", kLarge + kSmall);
    QSqlDatabase db = dm.database();
    // All 22,000 persons and their UserPower rows are written in one transaction rather than one
    // commit per statement.
    db.transaction();
    const QString appDir = window.station().appDir.path();
    for (int i = 1; i <= kLarge + kSmall; ++i) {
        const QString id = QString::number(i);
        // Values vary by id: sex alternates, every 97th person has MgFlag 3, only multiples of 3
        // get the password, and the card is 100000 + id.
        dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Sex,Deptid,MgFlag,Duty,Telephone,Address,Pwd,Cardnum) "
                              "Values(:a,:b,:c,:d,:e,:f,:g,:h,:i,:j)"),
               {id, QStringLiteral("员工%1").arg(i), i % 2 ? "男" : "女", i <= kLarge ? large : small, i % 97 == 0 ? 3 : 0,
                QStringLiteral("职员"), QStringLiteral("1380000%1").arg(i), QStringLiteral("某市某路%1号").arg(i),
                i % 3 ? QString() : QStringLiteral("1234"), QString::number(100000 + i)});
        // Each person gets terminal 1 + id % 4, and odd ids also get terminal 9. So id 5 has
        // terminals 2 and 9, and id 4 has only terminal 1.
        dm.run(QStringLiteral("Insert into UserPower(Userid,ClientNumber,PowerFlag) Values(:a,:b,0)"), {id, QString::number(1 + i % 4)});
        if (i % 2)
            dm.run(QStringLiteral("Insert into UserPower(Userid,ClientNumber,PowerFlag) Values(:a,'9',0)"), {id});
    }
    db.commit();
    QDir().mkpath(TemplateFolder(appDir));
    int templateFiles = 0;
    // The slots per person are id % 3: none, one or two. Over 22,000 ids that gives 7,334 × 1 +
    // 7,333 × 2 = 22,000 empty files, and only their presence matters.
    for (int i = 1; i <= kLarge + kSmall; ++i)
        for (int slot = 1; slot <= (i % 3 == 0 ? 0 : i % 3); ++slot) {
            QFile f(TemplatePath(appDir, i, slot));
            templateFiles += f.open(QIODevice::WriteOnly) ? 1 : 0;
        }

    window.resize(1280, 800);
    window.show();
    app.processEvents();
    PersonsTab &tab = window.personsTab();
    // The template index is filled before the department tree and grid load, so the fingerprint
    // marks are read from it.
    tab.templates().refresh();
    tab.buildDeptTree();
    QTableView &grid = tab.grid();
    // The repaint is synchronous. Processing events afterwards lets queued work finish inside the
    // timed span.
    auto paint = [&] {
        grid.viewport()->repaint();
        app.processEvents();
    };

    const double reference = bestMs([&] {
        QSqlQuery q(db);
        // The query is forward-only and reads every column of every row, so the reference pays for
        // the same full rows the tab loads.
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("Select * from Userinfo where Deptid=?"));
        q.addBindValue(large);
        q.exec();
        int rows = 0;
        const int columns = q.record().count();
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                q.value(c);
            ++rows;
        }
        if (rows != kLarge)
            std::fprintf(stderr, "reference read %d rows\n", rows);
    });

    std::vector<PersonRow> rows;
    // These parts of the tab's load are timed on their own, for the breakdown lines, and are not
    // added to the open figure.
    const double persons = bestMs([&] { LoadPersons(dm, PersonFilter::departments({large}), &rows); });
    const double scan = bestMs([&] { tab.templates().refresh(); });
    QHash<QString, QString> machines;
    const double terminals = bestMs([&] { LoadPersonTerminals(dm, &machines); });

    // The large department is selected first, so each opening of the tab shows its 20,000 rows.
    tab.deptTree().setCurrentItem(itemNamed(tab.deptTree(), QStringLiteral("大部门")));
    const double open = bestMs([&] {
        // Leaving for the records page and coming back makes every run go through the switch to
        // the persons page again.
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        app.processEvents();
        window.ribbon().setCurrentIndex(MainWindow::PersonsPage);
        paint();
    });
    if (tab.personModel().rowCount() != kLarge)
        std::fprintf(stderr, "the tab shows %d rows\n", tab.personModel().rowCount());

    const double toSmall = bestMs([&] {
        tab.deptTree().setCurrentItem(itemNamed(tab.deptTree(), QStringLiteral("大部门")));
        paint();
        tab.deptTree().setCurrentItem(itemNamed(tab.deptTree(), QStringLiteral("小部门")));
        paint();
    });
    tab.deptTree().setCurrentItem(itemNamed(tab.deptTree(), QStringLiteral("大部门")));
    paint();
    // The grid is scrolled to the middle so the painted rows lie deep inside the 20,000, away from
    // the first rows.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    // Ten paints make one run, and the best run is divided by 10 to give the time of a single
    // paint.
    const double repaint = bestMs([&] {
        for (int i = 0; i < 10; ++i)
            paint();
    }) / 10;

    std::printf("persons in the department          %d (of %d, with %d template files)\n", kLarge, kLarge + kSmall, templateFiles);
    std::printf("reference: plain query of the rows %8.1f ms\n", reference);
    std::printf("  of which the persons' rows       %8.1f ms   %5.2f x reference\n", persons, persons / reference);
    std::printf("  of which every person's terminals%8.1f ms   %5.2f x reference\n", terminals, terminals / reference);
    std::printf("reading the template folder once   %8.1f ms   %5.2f x reference (when its files change)\n", scan,
                scan / reference);
    std::printf("open the tab (load + paint)        %8.1f ms   %5.2f x reference\n", open, open / reference);
    std::printf("switch large -> small department   %8.1f ms   %5.2f x reference (both loads and paints)\n", toSmall,
                toSmall / reference);
    std::printf("repaint the grid                   %8.2f ms   %5.3f x reference\n", repaint, repaint / reference);
    SetMessageBoxHook({});
    return 0;
}
