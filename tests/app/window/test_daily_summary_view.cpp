// The daily summary beside the raw records on the records tab, in the main
// window on a station of its own; screenshots go next to the test program.
#include "app/window/daily_summary_view.h"
#include "app/window/main_window.h"
#include "app/window/records_tab.h"
#include "attendance_summary/summary_export.h"
#include "app/window/ribbon.h"
#include "common/ini_file.h"
#include "store/db/tdm.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {

using Boxes = velora::test::MessageBoxRecorder;

// Renders the widget off-screen with grab() and writes a PNG named after the shot into the test
// program's directory.
void saveShot(QWidget &w, const QString &name)
{
    w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestDailySummaryView : public QObject {
    Q_OBJECT

private slots:
    void summaryBesideTheRecords()
    {
        // Collects every message box text in texts; the export checks below take the last one off
        // the list.
        Boxes boxes;
        QTemporaryDir dir;
        // Port 0 makes the system pick a free port for the station's NETPort; the probe is closed
        // before the window starts so the port is free again.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        IniFile settings(QDir(dir.path()).filePath("ZADeriz.dat"));
        settings.setValue("SYSCONTROL", "NETPort", QString::number(probe.serverPort()));
        // Five minutes of grace, which the attendance marks in the summary are checked against
        // below.
        settings.setValue("Attendance", "GraceMinutes", "5");
        probe.close();
        MainWindow w{AppDir(dir.path())};
        QVERIFY(w.startUp());
        const TDM &dm = w.station().tdm;
        // Root department with SupDeptid 0. Its generated Deptid is read back because the two
        // departments below hang under it.
        QVERIFY(dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('总公司',0)")).isActive());
        QSqlQuery root = dm.run(QStringLiteral("Select Deptid from Dept where DeptName='总公司'"));
        QVERIFY(root.next());
        const int rootId = root.value(0).toInt();
        for (const char *name : {"生产部", "行政部"})
            QVERIFY(dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(?,?)"), {QString::fromUtf8(name), rootId})
                        .isActive());
        // The two department ids are read in a fixed order. The department filter below expects
        // the second one, ids[1], to hold only 2001.
        QSqlQuery depts = dm.run(QStringLiteral("Select Deptid from Dept where DeptName='生产部' or DeptName='行政部' order by DeptName"));
        QList<int> ids;
        while (depts.next())
            ids << depts.value(0).toInt();
        QCOMPARE(ids.size(), 2);
        // Persons 1001 and 1002 are in the first department and 2001 in the second, each row being
        // Userid, Name and Deptid.
        const QList<QStringList> persons{{"1001", "张三", QString::number(ids[0])}, {"1002", "李四", QString::number(ids[0])},
                                         {"2001", "王五", QString::number(ids[1])}};
        for (const QStringList &p : persons)
            QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values(?,?,?)"), {p[0], p[1], p[2].toInt()})
                        .isActive());
        // 2 March: 1001 works 08:58 to 18:02, which gives 9:04 present. 1002 works 09:04 to 16:30.
        // 2001 works a night from 21:00 to 02:15 on 3 March, which gives 5:15. On 3 March only
        // 1001 punches, and only in.
        const QList<QStringList> punches{{"1001", "2026-03-02 08:58:00", "I"}, {"1001", "2026-03-02 18:02:00", "O"},
                                         {"1002", "2026-03-02 09:04:00", "I"}, {"1002", "2026-03-02 16:30:00", "O"},
                                         {"2001", "2026-03-02 21:00:00", "I"}, {"2001", "2026-03-03 02:15:00", "O"},
                                         {"1001", "2026-03-03 08:40:00", "I"}};
        for (const QStringList &p : punches)
            QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values(?,?,?,'1')"),
                           {p[0], p[1], p[2]})
                        .isActive());
        // Shown and exposed so that grab() later paints a laid-out window.
        w.resize(1280, 640);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // From 2 to 3 March, so both days of punches fall inside the searched range.
        w.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        RecordsTab &tab = w.recordsTab();
        w.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 3, 2));
        w.findChild<QDateEdit *>("E_To")->setDate(QDate(2026, 3, 3));
        tab.searchRecords();
        // Two views side by side: the raw records first.
        QTabWidget &views = tab.views();
        QCOMPARE(views.count(), 2);
        QCOMPARE(views.tabText(0), QStringLiteral("原始记录"));
        QCOMPARE(views.tabText(1), QStringLiteral("考勤日报"));
        QCOMPARE(views.currentIndex(), 0);

        // Rows come person by person and day by day: 1001 in rows 0 and 1, 1002 in rows 2 and 3,
        // 2001 in rows 4 and 5.
        views.setCurrentIndex(1);
        DailySummaryView &view = tab.summaryView();
        DailySummaryModel &model = view.model();
        // Three persons, two days: six rows (a day without a punch is an absence).
        QCOMPARE(model.rowCount(), 6);
        const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
        QCOMPARE(cell(0, SummaryUserid), QStringLiteral("1001"));
        // 18:02 minus 08:58 is 9 hours 4 minutes.
        QCOMPARE(cell(0, SummaryPresent), QStringLiteral("9:04"));
        QCOMPARE(cell(0, SummaryMarks), QString());
        // 09:04 is within the five minutes of grace; 16:30 is not.
        QCOMPARE(cell(2, SummaryMarks), QStringLiteral("早退"));
        QCOMPARE(cell(4, SummaryUserid), QStringLiteral("2001"));
        // The 02:15 punch on 3 March closes 2001's shift of 2 March; "(+1)" marks that it fell on
        // the following day.
        QCOMPARE(cell(4, SummaryLastOut), QStringLiteral("02:15:00 (+1)"));
        // The mark in row 2 is also coloured through the foreground role.
        QCOMPARE(model.index(2, SummaryMarks).data(Qt::ForegroundRole).value<QColor>(), QColor(0xB0, 0x20, 0x20));
        QVERIFY(view.exportButton().isEnabled());
        // Columns are sized to their contents before the screenshot so no text is cut off.
        view.grid().resizeColumnsToContents();
        saveShot(w, QStringLiteral("records_tab_daily_summary"));

        // One department.
        QComboBox &dept = view.departments();
        // The department list holds the all-departments entry first, then the two departments.
        QCOMPARE(dept.count(), 3);
        QCOMPARE(dept.itemText(0), QStringLiteral("全部部门"));
        dept.setCurrentIndex(dept.findText(QStringLiteral("行政部")));
        // With one department chosen, only 2001's two days remain.
        QVERIFY(view.refresh());
        QCOMPARE(model.rowCount(), 2);

        // Exported as a workbook, read back by openpyxl.
        view.format().setCurrentIndex(static_cast<int>(SummaryFormat::Xlsx));
        QString filter;
        // Stands in for the save dialog: the export passes it the file filter and gets back a path
        // without extension. The export then adds .xlsx itself.
        view.chooseFile = [&](const QString &f) {
            filter = f;
            return dir.filePath(QStringLiteral("march"));
        };
        view.exportSummary();
        const QString xlsx = dir.filePath(QStringLiteral("march.xlsx"));
        QCOMPARE(filter, QStringLiteral("Excel 文件(*.xlsx)"));
        // takeLast removes the confirmation so the PDF export's own message is the last one
        // compared next.
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("日报已成功导出到“ %1 ”").arg(xlsx));
        QProcess python;
        // The script loads the workbook's active sheet and prints row 2, the first row under the
        // header, as a Python list.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "print([list(r) for r in ws.iter_rows(min_row=2,max_row=2,values_only=True)][0])"),
                      xlsx});
        // The Python process is given up to a minute to finish.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QStringLiteral("['行政部', '2001', '王五', '2026-03-02', '周一', '21:00:00', '02:15:00 (+1)', '5:15', '2', '迟到']"));

        // And as a PDF.
        view.format().setCurrentIndex(static_cast<int>(SummaryFormat::Pdf));
        // The same chosen name is reused, so the PDF lands beside the workbook as march.pdf.
        view.exportSummary();
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("日报已成功导出到“ %1 ”").arg(dir.filePath(QStringLiteral("march.pdf"))));
        QFile pdf(dir.filePath(QStringLiteral("march.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file begins with the bytes %PDF-.
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));

        // Another ribbon tab lets go of the summary.
        w.ribbon().setCurrentIndex(MainWindow::TerminalsPage);
        // Leaving the records page empties the summary model and disables export.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!view.exportButton().isEnabled());
    }
};

QTEST_MAIN(TestDailySummaryView)
#include "test_daily_summary_view.moc"
