// The export group of the records tab and the USB-disk tab in the main window,
// on a station of their own; screenshots go to /tmp/shots-export/.

#include "app/window/main_window.h"
#include "app/window/record_export_group.h"
#include "app/window/records_tab.h"
#include "app/window/ribbon.h"
#include "app/window/usb_disk_tab.h"
#include "common/ini_file.h"
#include "store/db/tdm.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;

namespace {

using Boxes = velora::test::MessageBoxRecorder;

// Grabs the widget's current rendering and writes it as a PNG named after the shot, beside the
// test executable, so a person can look at the layout after the run.
void saveShot(QWidget &w, const QString &name)
{
    w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as an empty array, so a missing export fails the byte
    // comparison rather than stopping the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A started window over a database holding person 1234 and two of his records.
struct WindowStation {
    // Holds the settings file and database for the window; declared before the window, it is
    // destroyed after it.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    WindowStation()
    {
        // Listening on port 0 lets the system pick a free local port. Its number becomes the
        // station's NETPort, and the probe is closed before the window starts so the window's own
        // server can bind that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        IniFile(QDir(dir.path()).filePath("ZADeriz.dat")).setValue("SYSCONTROL", "NETPort", QString::number(probe.serverPort()));
        probe.close();
        window = std::make_unique<MainWindow>(AppDir(dir.path()));
        QVERIFY(window->startUp());
        // Seeding needs the database that startUp opened, so it comes after the start-up check.
        const TDM &dm = window->station().tdm;
        QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('1234','王小明')")).isActive());
        for (const char *time : {"2011-05-03 08:07:09", "2011-05-03 17:31:00"})
            QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values('1234',:t,'I','1')"),
                           {QString::fromLatin1(time)})
                        .isActive());
        // A fixed size and the wait for exposure make the grabs show a laid-out window.
        window->resize(1200, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

class TestExportUsbTabs : public QObject {
    Q_OBJECT
private slots:
    void exportGroup()
    {
        // Declared before the station, so it outlives the window and keeps the texts of the
        // message boxes the window raises.
        Boxes boxes;
        WindowStation s;
        MainWindow &w = *s.window;
        w.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        RecordExportGroup &group = w.recordsTab().exportGroup();
        // Before any search the records model is empty, so the export command starts disabled.
        QVERIFY(!group.exportButton().isEnabled());

        // A day without records leaves the command off.
        w.findChild<QDateEdit *>("E_From")->setDate(QDate(2011, 5, 4));
        w.findChild<QDateEdit *>("E_To")->setDate(QDate(2011, 5, 4));
        // searchRecords reruns the query over the chosen dates; a day without records keeps export
        // off, and the day holding the two seeded records turns it on.
        w.recordsTab().searchRecords();
        QVERIFY(!group.exportButton().isEnabled());

        w.findChild<QDateEdit *>("E_From")->setDate(QDate(2011, 5, 3));
        w.findChild<QDateEdit *>("E_To")->setDate(QDate(2011, 5, 3));
        w.recordsTab().searchRecords();
        QVERIFY(group.exportButton().isEnabled());
        saveShot(w, "records_tab_export_group");

        // The separator fields serve the text format only.
        auto *format = w.findChild<QComboBox *>("E_Format");
        // Index 0 is the text format, whose file filter is checked below; index 1 turns the
        // separator controls off, and index 3 turns the encoding list off further down.
        QCOMPARE(format->count(), 4);
        format->setCurrentIndex(1);
        QVERIFY(!w.findChild<QComboBox *>("E_Space")->isEnabled());
        QVERIFY(!w.findChild<QLineEdit *>("E_SLength")->isEnabled());
        format->setCurrentIndex(0);
        QVERIFY(w.findChild<QLineEdit *>("E_SLength")->isEnabled());

        // ".TXT" is written as ".txt"; the message names the file.
        QString filter;
        // chooseFile takes the place of the save dialog: it receives the format's file filter and
        // returns the path to write.
        group.chooseFile = [&](const QString &f) {
            filter = f;
            return s.dir.filePath(QStringLiteral("may.TXT"));
        };
        group.exportRecords();
        QCOMPARE(filter, QStringLiteral("文本文件 (*.txt)"));
        const QString written = s.dir.filePath(QStringLiteral("may.txt"));
        // Each line holds the ID, time, sensor and check type, tab-separated and ended by CRLF;
        // the ID is zero-padded to six characters here.
        QCOMPARE(readFile(written), QByteArray("001234\t2011-05-03 08:07:09\t1\tI\r\n001234\t2011-05-03 17:31:00\t1\tI\r\n"));
        // takeLast pops the newest message, so each check consumes exactly the box it expects.
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("记录已成功导出到“ %1 ”").arg(written));
        QVERIFY(!w.stopButton().isEnabled());

        // An existing file is replaced only when the operator agrees.
        boxes.answer = false;
        // With an ID length of 0 a rewrite would start with the unpadded ID; the file still
        // starting with the padded one shows that declining left it untouched.
        w.findChild<QLineEdit *>("E_ULength")->setText(QStringLiteral("0"));
        group.exportRecords();
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("此文件夹中已包含一个名为\" may.txt \"的文件,\n是否替换现有文件?"));
        QVERIFY(readFile(written).startsWith("001234"));
        boxes.answer = true;

        // The encoding list starts as the settings say; text and CSV files take
        // it, workbooks are Unicode whatever it says.
        auto *encoding = w.findChild<QComboBox *>("E_Encoding");
        QVERIFY(encoding);
        QCOMPARE(encoding->count(), 3);
        QCOMPARE(encoding->currentText(), QStringLiteral("UTF-8"));
        w.station().settings.ExportEncoding = QStringLiteral("gb18030");
        // started re-reads the settings, so the encoding list follows ExportEncoding; the
        // lower-case setting selects the upper-case entry.
        w.recordsTab().started();
        QCOMPARE(encoding->currentText(), QStringLiteral("GB18030"));
        format->setCurrentIndex(3);
        QVERIFY(!encoding->isEnabled());
        format->setCurrentIndex(1);
        QVERIFY(encoding->isEnabled());
        format->setCurrentIndex(0);
        // Ticking the second field adds the person's name as the second column, the only text
        // whose bytes depend on the encoding.
        w.findChild<QListWidget *>("E_Field")->item(1)->setCheckState(Qt::Checked);
        group.chooseFile = [&](const QString &) { return s.dir.filePath(QStringLiteral("gb18030.txt")); };
        group.exportRecords();
        // The ID is unpadded because its length is now 0, and the name column holds GB18030 bytes
        // instead of UTF-8.
        QCOMPARE(readFile(s.dir.filePath(QStringLiteral("gb18030.txt"))),
                 QByteArray("1234\t\xCD\xF5\xD0\xA1\xC3\xF7\t2011-05-03 08:07:09\t1\tI\r\n"
                            "1234\t\xCD\xF5\xD0\xA1\xC3\xF7\t2011-05-03 17:31:00\t1\tI\r\n"));
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("记录已成功导出到“ %1 ”").arg(s.dir.filePath(QStringLiteral("gb18030.txt"))));
        saveShot(w, "records_tab_export_encoding");
        // Back to the first entry so the exports below do not depend on the GB18030 choice.
        encoding->setCurrentIndex(0);

        // Nothing ticked: Msg82, no dialog.
        auto *fields = w.findChild<QListWidget *>("E_Field");
        QCOMPARE(fields->count(), 9);
        for (int i = 0; i < fields->count(); ++i)
            fields->item(i)->setCheckState(Qt::Unchecked);
        // Clearing the captured filter shows afterwards whether chooseFile was called at all.
        filter.clear();
        group.exportRecords();
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("请选择导出的字段！"));
        QVERIFY(filter.isEmpty());

        // Stop ends the export after the row being written; the file keeps the rows so far.
        const TDM &dm = w.station().tdm;
        // One transaction around the 2000 inserts keeps seeding quick; with the two seeded records
        // the day's search then holds 2002 rows.
        QVERIFY(dm.database().transaction());
        for (int i = 0; i < 2000; ++i)
            QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values('7',:t,'O','2')"),
                           {QDateTime(QDate(2011, 5, 3), QTime(9, 0)).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})
                        .isActive());
        QVERIFY(dm.database().commit());
        w.recordsTab().searchRecords();
        fields->item(0)->setCheckState(Qt::Checked);
        group.chooseFile = [&](const QString &) { return s.dir.filePath(QStringLiteral("stopped.txt")); };
        // A zero-time shot fires only when events are processed, which happens inside
        // exportRecords once writing has begun, so the click lands mid-export.
        QTimer::singleShot(0, &w.stopButton(), &QPushButton::click);
        group.exportRecords();
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("记录已成功导出到“ %1 ”").arg(s.dir.filePath(QStringLiteral("stopped.txt"))));
        // Stop's confirmation came before the success message, so it is the second one popped.
        QCOMPARE(boxes.texts.takeLast(), QStringLiteral("确定要结束当前的操作吗？"));
        const qsizetype lines = readFile(s.dir.filePath(QStringLiteral("stopped.txt"))).count("\r\n");
        // At least one line but fewer than all 2002 were written, so the export ended early; the
        // count is printed if the check fails.
        QVERIFY2(lines > 0 && lines < 2002, qPrintable(QString::number(lines)));
        QVERIFY(!w.stopButton().isEnabled());

        // Another tab closes the query and with it the command.
        w.ribbon().setCurrentIndex(MainWindow::TerminalsPage);
        // Leaving the records page closes the query, which turns the export command off again.
        QVERIFY(!group.exportButton().isEnabled());
    }

    void usbDiskTab()
    {
        Boxes boxes;
        WindowStation s;
        MainWindow &w = *s.window;
        QTemporaryDir drive;
        // The drive is a temporary directory holding a subfolder named 3 with one data file.
        QDir().mkpath(drive.filePath(QStringLiteral("3")));
        QFile kq(drive.filePath(QStringLiteral("3/bak.kq")));
        QVERIFY(kq.open(QIODevice::WriteOnly));
        // The length is passed explicitly because the literal contains zero bytes, which would
        // otherwise end it at the first one.
        kq.write(QByteArray("\x00\x00\x01" "\x00\x00\x00\x04\xD2" "\x00\x01\x51\x80" "\x01\x00" "\x00\x00\x00", 17));
        kq.close();

        UsbDiskTab *tab = w.findChild<UsbDiskTab *>();
        QVERIFY(tab);
        QStringList drives;
        // The lambda captures the local list by reference, so assigning drives later changes what
        // the tab finds.
        tab->listDrives = [&] { return drives; };

        // No disk: the command says to insert one.
        w.ribbon().setCurrentIndex(MainWindow::UsbDiskPage);
        // Switching to the USB disk page with no drives leaves the drive list empty.
        QCOMPARE(tab->driveList().count(), 0);
        // The empty drive list itself says so.
        QCOMPARE(tab->driveList().placeholderText(), QStringLiteral("请先插入U盘！"));
        saveShot(w, "usb_disk_tab_no_disk");
        tab->readRecords();
        // Comparing the whole list proves the insert-disk message was the only box shown.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("请先插入U盘！")});

        // The drive check looks again before it gives up.
        drives = {QStringLiteral("/media/op/OTHER"), drive.path()};
        // readRecords asks listDrives again, now finds two paths and ends with the one holding the
        // data file selected.
        tab->readRecords();
        QCOMPARE(tab->driveList().currentText(), drive.path());
        const QString pane = w.messagePane().toPlainText();
        // The pane begins with the path of the file read and ends with the counts of records found
        // and stored, one each.
        QVERIFY2(pane.startsWith(drive.filePath(QStringLiteral("3/bak.kq"))), qPrintable(pane));
        QVERIFY2(pane.endsWith(QStringLiteral("考勤记录总数：1 ；读取成功：1")), qPrintable(pane));
        saveShot(w, "usb_disk_tab");
    }
};

QTEST_MAIN(TestExportUsbTabs)
#include "test_export_usb_tabs.moc"
