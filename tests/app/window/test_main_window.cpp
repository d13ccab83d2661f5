/*
 * Drives the main window end to end on temporary station directories: start-up defaults, the
 * terminal list and its hints, family views that hide commands and tabs, the station clock,
 * terminal, login and password dialogs, language files, colour schemes and exit. Helpers give each
 * station a free NETPort and build terminal forms from a number. StationWithTerminal puts a
 * simulated network terminal on the station's port at a second loopback address before the window
 * starts. Downloads and real-time polls run on worker threads, so those tests wait with QTRY until
 * the session is idle, while a MessageBoxRecorder in most tests answers questions and keeps the
 * texts.
 */
#include "records/record_store.h"
#include "ui/message_box.h"
#include "app/window/download_schedule_dialog.h"
#include "app/window/login_dialog.h"
#include "app/window/family_view.h"
#include "app/window/main_window.h"
#include "app/window/real_time_tab.h"
#include "app/window/records_tab.h"
#include "app/window/scheduled_download.h"
#include "app/window/terminal_band.h"
#include "app/window/terminals_tab.h"
#include "app/window/password_dialog.h"
#include "app/window/popup_notice.h"
#include "app/window/colour_scheme.h"
#include "app/window/ribbon.h"
#include "link/terminal_server.h"
#include "store/admin_password.h"
#include "store/db/tdm.h"
#include "common/ini_file.h"
#include "store/terminal_list.h"
#include "store/terminal_registry.h"
#include "store/widgets/terminal_dialog.h"
#include "app/core/real_time_monitor.h"
#include "records/record_query.h"
#include "store/db/mem_table.h"
#include "sim_transports.h"
#include "message_box_recorder.h"
#include "text/messages.h"

#include <QApplication>
#include <QScreen>
#include <QDateEdit>
#include <QTcpServer>
#include <QPushButton>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace velora;

namespace {

// Answers message boxes and remembers what they said.
using Boxes = velora::test::MessageBoxRecorder;

// Screenshots go next to the test program, for a person to look at (and into
// the folder VELORA_SHOTS names, when it is set).
void saveShot(QWidget &w, const QString &name)
{
    // One grab feeds both saves, so the two copies show the same frame.
    const QPixmap shot = w.grab();
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
    const QString extra = qEnvironmentVariable("VELORA_SHOTS");
    // The extra copy is written only when VELORA_SHOTS names a folder that exists or can be
    // created.
    if (!extra.isEmpty() && QDir().mkpath(extra))
        shot.save(QDir(extra).filePath(name + QStringLiteral(".png")));
}

// A port nothing listens on, made the station's NETPort.
quint16 useFreePort(const QString &appDir)
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port; closing the probe before writing the setting
    // leaves it free for the station's server or the simulated terminal.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    IniFile(QDir(appDir).filePath("ZADeriz.dat")).setValue("SYSCONTROL", "NETPort", QString::number(port));
    return port;
}

// Name, address and group follow from the number: number 7 gets a name ending in 7, an address
// ending in .7 and group 7 % 5 = 2. comIndex 2 shows as serial port 3 in the band's hint.
TerminalForm terminal(const QString &number, const QString &id, int mode)
{
    TerminalForm f;
    f.number = number;
    f.id = id;
    f.name = QStringLiteral("门口%1").arg(number);
    f.linkMode = mode;
    f.ip = QStringLiteral("192.168.1.%1").arg(number);
    f.comIndex = 2;
    // A number that is not an integer converts to 0 and lands in group 0.
    f.group = number.toInt() % 5;
    return f;
}

// A started window beside a simulated network terminal at 127.0.0.2 on the
// station's port, holding some records.
struct StationWithTerminal {
    // Members start in declaration order: the directory, the port written into its settings file,
    // the device, the server serving that device, and last the window, which reads those settings
    // when it starts.
    QTemporaryDir dir;
    quint16 port = useFreePort(dir.path());
    sim::SimTerminal device;
    sim::SimTcpServer simServer{device};
    MainWindow window{AppDir(dir.path())};

    explicit StationWithTerminal(int records)
    {
        // Generated records start at 08:00 on one fixed day, which the record query below
        // searches.
        device.generateRecords(records, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        // Listening before the window starts: the window's own server then finds the port busy.
        QVERIFY(simServer.listen(port, "127.0.0.2"));
        QVERIFY(window.startUp());
    }

    // Registers the terminal as number 1 and loads the list.
    bool registerTerminal()
    {
        // Link mode 1 is the network link, as the hint of terminal 2 in the five-terminal test
        // shows.
        TerminalForm form = terminal(QStringLiteral("1"), QStringLiteral("1"), 1);
        form.ip = QStringLiteral("127.0.0.2");
        // Any result but Saved counts as failure, and the list is then not reloaded.
        if (TerminalRegistry(window.station().tdm.database()).add(form) != TerminalRegistry::Result::Saved)
            return false;
        // The window's list sees the new row only after this reload.
        window.station().loadTerminalList();
        return true;
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithAnEmptyStation()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        // No settings file exists before start-up; startUp creates it with the defaults checked
        // below.
        QVERIFY(!QFile::exists(dir.filePath("ZADeriz.dat")));
        QVERIFY(window.startUp());
        QVERIFY(window.station().databaseConnected);
        QCOMPARE(window.station().list.rowCount(), 0);
        // The settings file is there from the first start, with the defaults.
        const IniFile settingsFile(dir.filePath("ZADeriz.dat"));
        QVERIFY(QFile::exists(settingsFile.path()));
        QCOMPARE(settingsFile.value("SYSCONTROL", "NETPort", QString()), QStringLiteral("5010"));
        QCOMPARE(settingsFile.value("SYSCONTROL", "NET_RespTimeout", QString()), QStringLiteral("5"));
        QCOMPARE(settingsFile.value("System", "Style", QString()), QStringLiteral("Blue"));
        QVERIFY(window.windowTitle().endsWith(" V3.9.8"));
        // startUp also creates the Log, Template and AttPic folders.
        for (const char *sub : {"Log", "Template", "AttPic"})
            QVERIFY(QDir(dir.filePath(sub)).exists());
        QCOMPARE(window.station().statusCache.Size, 16);
        window.resize(1100, 650);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveShot(window, "main_window_empty");
        // A clean first start raises no message box.
        QVERIFY(boxes.texts.isEmpty());
    }

    void fiveTerminalsTabsAndFamily()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalRegistry registry(window.station().tdm.database());
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(registry.add(terminal(QString::number(i), QString::number(100 + i), i - 1)), TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();
        QCOMPARE(window.station().list.rowCount(), 5);
        // A row's caption is the number followed by the name in brackets.
        QCOMPARE(window.station().list.row(0).caption(), QStringLiteral("1[门口1]"));
        // Row 1 is terminal 2; marking it reachable makes its hint's connection state read normal.
        window.station().list.markReachable(1, true);
        window.station().list.setModel(1, QStringLiteral("R16+"));
        window.addInfoLog(QStringLiteral("2[门口2]读取考勤记录完成"));
        // Line by line: a busy NETPort on this machine puts the server's line first.
        QVERIFY(window.messagePane().toPlainText().contains(QRegularExpression(
            "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]2\\[门口2\\]", QRegularExpression::MultilineOption)));

        // The hint of a network terminal names its address and state.
        QCOMPARE(window.band().hint(1), QStringLiteral("机器编号：2\n机器名称：门口2\n机器序列号：102\n连接方式：网络\nIP地址：192.168.1.2\n连接状态：正常"));
        // Terminal 3's hint names its link and serial port in place of an address.
        QCOMPARE(window.band().hint(2).split('\n').at(3), QStringLiteral("连接方式：RS485"));
        QCOMPARE(window.band().hint(2).split('\n').at(4), QStringLiteral("串口号：3"));

        window.resize(1100, 650);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveShot(window, "main_window_five_terminals");

        // Each tab brings its view to the front.
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        // Each ribbon page selects a front view; the USB disk page shares the message pane view.
        QCOMPARE(window.frontView(), MainWindow::View::Records);
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        QCOMPARE(window.frontView(), MainWindow::View::RealTime);
        window.ribbon().setCurrentIndex(MainWindow::UsbDiskPage);
        QCOMPARE(window.frontView(), MainWindow::View::Messages);

        // Group 3 only: terminal 3.
        window.station().loadTerminalList(3);
        // Groups are number % 5, so among terminals 1 to 5 only terminal 3 falls in group 3.
        QCOMPARE(window.station().list.rowCount(), 1);
        QCOMPARE(window.station().list.row(0).clientNumber, QStringLiteral("3"));

        // A family 8 terminal hides the USB disk tab; family 3 shows it again.
        window.station().loadTerminalList();
        // With only the R86 row left, terminalModelsChanged derives the family from the list's
        // models, stores it in the settings and the settings file, and applies the family's view.
        window.station().list.setModel(0, QStringLiteral("R86"));
        for (int i = 1; i < 5; ++i)
            window.station().list.removeRowAt(1);
        window.terminalModelsChanged();
        QCOMPARE(window.station().settings.DeviceType, 8);
        QVERIFY(!window.ribbon().isTabVisible(MainWindow::UsbDiskPage));
        QCOMPARE(IniFile(dir.filePath("ZADeriz.dat")).intValue("System", "DeviceType", 0), 8);
        // A full reload brings the other rows back, and the recomputed family 3 shows the USB disk
        // tab again.
        window.station().loadTerminalList();
        window.terminalModelsChanged();
        QCOMPARE(window.station().settings.DeviceType, 3);
        QVERIFY(window.ribbon().isTabVisible(MainWindow::UsbDiskPage));
    }

    // What each family hid before capabilities existed, written out: the
    // commands, whether the USB disk tab is hidden, and the person-grid columns.
    void familyView_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QStringList>("hiddenCommands");
        QTest::addColumn<bool>("usbTabHidden");
        QTest::addColumn<QStringList>("hiddenColumns");
        const QStringList logs{"S_DownLoadLog", "S_ListLog"};
        QStringList fingers3to10;
        for (int i = 3; i <= 10; ++i)
            fingers3to10 << QStringLiteral("指纹%1").arg(i);
        const QStringList fingers1and2{"指纹1", "指纹2"};
        // Families 0 and 1 also hide the card number column, families 4, 7 and 11 hide all ten
        // finger columns, and 5, 6 and 10 hide none.
        QTest::newRow("0") << 0 << logs + QStringList{"S_SetRing", "S_SetGroup", "S_Message", "S_Status", "S_OpenDoor", "S_Setlan", "S_AttPic"}
                           << false << fingers3to10 + QStringList{"卡号"};
        QTest::newRow("1") << 1 << logs + QStringList{"S_SetRing", "S_SetGroup", "S_Message", "S_Status", "S_OpenDoor", "S_AttPic"}
                           << false << fingers3to10 + QStringList{"卡号"};
        QTest::newRow("2") << 2 << logs + QStringList{"S_SetGroup", "S_Message", "S_Status", "S_AttPic"} << false << fingers3to10;
        QTest::newRow("3") << 3 << logs + QStringList{"S_Status", "S_AttPic"} << false << fingers3to10;
        QTest::newRow("4") << 4 << logs + QStringList{"S_DownFP", "S_Status", "S_AttPic"} << false << fingers3to10 + fingers1and2;
        QTest::newRow("5") << 5 << logs + QStringList{"S_SetGroup", "S_AttPic"} << false << QStringList{};
        QTest::newRow("6") << 6 << logs << false << QStringList{};
        QTest::newRow("7") << 7 << logs + QStringList{"S_SetRing", "S_SetGroup", "S_DownFP", "S_Status", "S_AttPic"} << false
                           << fingers3to10 + fingers1and2;
        for (int family : {8, 9})
            QTest::newRow(qPrintable(QString::number(family)))
                << family << logs + QStringList{"S_ClearMG", "S_Message", "S_SetRing", "S_SetGroup", "S_AttPic", "S_Status"} << true
                << fingers3to10;
        // Family 10 is the only family that keeps the two log commands.
        QTest::newRow("10") << 10 << QStringList{"S_SetGroup", "S_AttPic"} << false << QStringList{};
        QTest::newRow("11") << 11 << logs + QStringList{"S_SetGroup", "S_AttPic", "S_DownFP", "S_UpFP", "S_SyncTerminals"} << false
                            << fingers3to10 + fingers1and2;
        // A family with no entry of its own hides only the logs and fingers 3 to 10.
        QTest::newRow("unknown") << 42 << logs << false << fingers3to10;
    }

    void familyView()
    {
        QFETCH(int, family);
        QFETCH(QStringList, hiddenCommands);
        QFETCH(bool, usbTabHidden);
        QFETCH(QStringList, hiddenColumns);
        const FamilyView view = FamilyView::ofFamily(family);
        // Comparing as sets makes the order of the expected names irrelevant.
        QCOMPARE(view.hiddenCommands, QSet<QString>(hiddenCommands.begin(), hiddenCommands.end()));
        QCOMPARE(view.hiddenTabs.contains("RibbonTab5"), usbTabHidden);
        // The USB disk tab is the only tab any family hides, so the set has zero or one entry.
        QCOMPARE(view.hiddenTabs.size(), usbTabHidden ? 1 : 0);
        QCOMPARE(view.hiddenColumns, QSet<QString>(hiddenColumns.begin(), hiddenColumns.end()));
    }

    // The window shows exactly the commands and tabs of its family: ribbon
    // buttons of every family command, the list menu's door and administrator
    // commands, the USB disk tab.
    void windowShowsTheFamilysCommands()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        QStringList familyCommands;
        // The commands of every capability view are gathered, thirteen in all.
        for (const CapabilityView &v : CapabilityViews())
            familyCommands << v.commands;
        QCOMPARE(familyCommands.size(), 13);
        // A test group on the first page gives each family command a large button, so every
        // command's visibility can be checked against the view.
        RibbonGroup *group = window.ribbon().page("RibbonTab1")->addGroup("TestGroup", "test");
        for (const QString &name : familyCommands)
            group->addLargeButton(name, name);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int family : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 42}) {
            window.station().settings.DeviceType = family;
            // applyFamilyView re-applies the view for the DeviceType just set, without restarting
            // the window.
            window.applyFamilyView();
            const FamilyView view = FamilyView::ofFamily(family);
            for (const QString &name : familyCommands)
                // The test's own buttons: the persons tab's transfer commands also wait for something to run them.
                QVERIFY2(group->findChild<QToolButton *>(name)->isVisibleTo(&window) == view.shows(name),
                         qPrintable(QStringLiteral("family %1, %2").arg(family).arg(name)));
            // The USB disk tab is hidden only for families 8 and 9.
            QCOMPARE(window.ribbon().isTabVisible(MainWindow::UsbDiskPage), family != 8 && family != 9);
            std::unique_ptr<QMenu> menu(window.terminalsTab().makeTerminalMenu(&window));
            // In the terminal menu the door command hides for families 0 and 1, clearing for 8 and
            // 9, and the first command stays visible for every family.
            QCOMPARE(menu->findChild<QAction *>("S_OpenDoor")->isVisible(), family != 0 && family != 1);
            QCOMPARE(menu->findChild<QAction *>("S_ClearMG")->isVisible(), family != 8 && family != 9);
            QVERIFY(menu->findChild<QAction *>("S_All")->isVisible());
        }
    }

    // Stamps, the last run time and the download schedule read the station's clock.
    void timesComeFromTheStationClock()
    {
        QTemporaryDir dir;
        Boxes boxes;
        // The manual clock moves only when the test advances it, so every stamp below is exact.
        ManualClock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
        MainWindow window{AppDir(dir.path()), nullptr, clock};
        QVERIFY(window.startUp());
        window.addInfoLog(QStringLiteral("前台"));
        QCOMPARE(window.messagePane().toPlainText().split('\n').last(), QStringLiteral("[2031-05-06 07:08:09]前台"));

        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        // Starting monitoring stamps E_Start from the clock; stopping one minute later stamps
        // E_End with 07:09:09.
        window.realTimeTab().startMonitoring();
        QCOMPARE(window.findChild<QLineEdit *>("E_Start")->text(), QStringLiteral("2031-05-06 07:08:09"));
        clock.advanceSecs(60);
        window.realTimeTab().stopMonitoring();
        QCOMPARE(window.findChild<QLineEdit *>("E_End")->text(), QStringLiteral("2031-05-06 07:09:09"));

        DownloadTimes times;
        times.enabled = true;
        times.text = QStringLiteral("08:00");
        QVERIFY(times.save(window.station().tdm));
        ScheduledDownload &schedule = window.scheduledDownload();
        // scheduleNext picks the next listed time after now, at 07:09:09 that is 08:00 the same
        // day, and arms the timer.
        schedule.scheduleNext();
        QCOMPARE(schedule.schedule().dueAt(), QDateTime(QDate(2031, 5, 6), QTime(8, 0)));
        QVERIFY(schedule.timer().isActive());
        // tick compares the clock with the due time only when it runs, so advancing the clock
        // alone triggers nothing.
        clock.advanceSecs(49 * 60);
        schedule.tick();  // 07:58:09: not yet
        QCOMPARE(schedule.schedule().dueAt(), QDateTime(QDate(2031, 5, 6), QTime(8, 0)));
        clock.advanceSecs(2 * 60);
        schedule.tick();  // 08:00:09: the run, then tomorrow's time
        QCOMPARE(schedule.schedule().dueAt(), QDateTime(QDate(2031, 5, 7), QTime(8, 0)));

        // shutDown writes LastRunTime from the station clock, so it holds the last advanced time,
        // not the wall clock.
        window.shutDown();
        QCOMPARE(IniFile(dir.filePath("ZADeriz.dat")).value("System", "LastRunTime", ""), QStringLiteral("2031-05-06 08:00:09"));
    }

    void deleteNeedsATickAndAConfirmation()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalRegistry registry(window.station().tdm.database());
        for (int i = 1; i <= 3; ++i)
            registry.add(terminal(QString::number(i), QString::number(i), 1));
        // Person 7 has rights on terminal 2 and one record from its sensor, so the effect of
        // deleting that terminal on each table can be checked.
        QVERIFY(window.station().tdm.run("Insert into UserPower (Userid, ClientNumber, PowerFlag) values (?, ?, ?)", {"7", "2", 0}).isActive());
        QVERIFY(window.station().tdm.run("Insert into Checkinout (Userid, CheckTime, CheckType, Sensorid) values (?, ?, ?, ?)",
                                      {"7", QDateTime(QDate(2026, 1, 5), QTime(8, 0)), "I", "2"}).isActive());
        window.station().loadTerminalList();

        for (int i = 0; i < 3; ++i)
            window.station().list.setTicked(i, false);
        // With nothing ticked, delete says no terminal is chosen, and modify, which needs exactly
        // one tick, asks for a single terminal.
        window.terminalsTab().deleteTerminals();
        QCOMPARE(boxes.texts.last(), QStringLiteral("尚未选择考勤机！"));
        window.terminalsTab().modifyTerminal();
        QCOMPARE(boxes.texts.last(), QStringLiteral("请只选择一个考勤机！"));

        window.station().list.setTicked(1, true);
        boxes.answer = false;
        window.terminalsTab().deleteTerminals();
        // The confirmation lists each ticked terminal by its caption; answering no leaves all
        // three rows.
        QCOMPARE(boxes.texts.last(), QStringLiteral("删除终端\r\n\r\n本操作将处理所有选择的机器：\r\n2[门口2]\r\n确定要继续吗？"));
        QCOMPARE(window.station().list.rowCount(), 3);
        boxes.answer = true;
        window.terminalsTab().deleteTerminals();
        QCOMPARE(window.station().list.rowCount(), 2);
        QCOMPARE(window.station().list.findByNumber("2"), -1);
        // Deleting a terminal removes its UserPower rows but keeps the attendance records that
        // came from it.
        QSqlQuery power = window.station().tdm.run("Select count(*) from UserPower");
        QVERIFY(power.next());
        QCOMPARE(power.value(0).toInt(), 0);
        QSqlQuery records = window.station().tdm.run("Select count(*) from Checkinout");
        QVERIFY(records.next());
        QCOMPARE(records.value(0).toInt(), 1);
    }

    void terminalDialogRules()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalRegistry registry(window.station().tdm.database());
        // An empty registry proposes number 1.
        QCOMPARE(registry.proposal().number, QStringLiteral("1"));
        for (const char *n : {"9", "10", "11"})
            registry.add(terminal(QString::fromLatin1(n), QString::fromLatin1(n), 1));
        // The last terminal by number is 11, not "9".
        QCOMPARE(registry.proposal().number, QStringLiteral("12"));
        // Numbers compare as integers, so after 9, 10 and 11 both number and id proposals are 12.
        QCOMPARE(registry.proposal().id, QStringLiteral("12"));

        TerminalDialog dialog(TerminalDialog::Mode::Add, registry);
        dialog.setForm(registry.proposal());
        // A terminal on a USB drive: the address rules have a test of their own.
        dialog.findChild<QRadioButton *>("RB4")->setChecked(true);
        dialog.findChild<QLineEdit *>("E_Name")->clear();
        // Checks run in order: the missing name is told first, then a number or id already in use.
        dialog.confirm();
        QCOMPARE(boxes.texts.last(), QStringLiteral("终端信息输入不完整！（机器名称）"));
        dialog.findChild<QLineEdit *>("E_Name")->setText(QStringLiteral("仓库"));
        // 10 is taken by an existing terminal, so the duplicate message follows.
        dialog.findChild<QLineEdit *>("E_SID")->setText(QStringLiteral("10"));
        dialog.confirm();
        QCOMPARE(boxes.texts.last(), QStringLiteral("机器编号或机器序号已经存在！"));
        // The USB link leaves the address field disabled.
        QVERIFY(!dialog.findChild<QLineEdit *>("E_IP")->isEnabled());
        dialog.findChild<QRadioButton *>("RB3")->setChecked(true);
        QVERIFY(dialog.findChild<QComboBox *>("E_Com2")->isEnabled());
        // On RB3 the serial port at index 2 is stored as address 3, with link mode 2, which the
        // list shows as RS485, and baud rate code 1.
        dialog.findChild<QComboBox *>("E_Com2")->setCurrentIndex(2);
        dialog.findChild<QLineEdit *>("E_SID")->setText(QStringLiteral("12"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        saveShot(dialog, "terminal_dialog");
        dialog.confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto row = registry.loadRow("12");
        QVERIFY(row);
        QCOMPARE(row->linkMode, QStringLiteral("2"));
        QCOMPARE(row->address, QStringLiteral("3"));
        QCOMPARE(row->baudrate, QStringLiteral("1"));

        // Modify: a terminal keeps its own id; another terminal's id is refused.
        TerminalForm same = TerminalRegistry::formFor(*row);
        // formFor turns a stored row back into a form; saving it with its own id succeeds.
        QCOMPARE(registry.modify(same), TerminalRegistry::Result::Saved);
        same.id = QStringLiteral("9");
        QCOMPARE(registry.modify(same), TerminalRegistry::Result::Duplicate);
        // Switched to USB, the terminal keeps its old address in the database.
        same.id = QStringLiteral("12");
        same.linkMode = 3;
        QCOMPARE(registry.modify(same), TerminalRegistry::Result::Saved);
        // The address column keeps 3 even though a USB link has no address.
        QCOMPARE(registry.loadRow("12")->address, QStringLiteral("3"));
        QCOMPARE(registry.loadRow("12")->linkMode, QStringLiteral("3"));
    }

    void realTimeTabWhileRecordsArrive()
    {
        Boxes boxes;
        StationWithTerminal station(8);
        QVERIFY(station.registerTerminal());
        MainWindow &window = station.window;
        window.resize(1100, 650);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        window.realTimeTab().startMonitoring();
        // startMonitoring turns the monitor on and starts the poll timer; monitorTick runs one
        // poll at once instead of waiting for it.
        QVERIFY(window.realTimeTab().monitor()->isOn());
        QVERIFY(window.realTimeTab().pollTimer().isActive());
        window.realTimeTab().monitorTick();
        // Network terminals are polled on worker threads; the window keeps running meanwhile.
        QTRY_COMPARE(window.station().tdm.MemRecord().rowCount(), 8);
        // The eight generated records split into four check-ins and four check-outs, and E_End
        // stays empty while monitoring runs.
        QTRY_COMPARE(window.findChild<QLineEdit *>("E_IN")->text(), QStringLiteral("4"));
        QCOMPARE(window.findChild<QLineEdit *>("E_Out")->text(), QStringLiteral("4"));
        QVERIFY(window.findChild<QLineEdit *>("E_End")->text().isEmpty());
        // As many popups as fit beside each other along the panel's edge.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Each popup takes 252 pixels of the work area's width: a 1920-pixel work area fits 1922 /
        // 252 = 7, and eight records cap the count at 8.
        QCOMPARE(window.realTimeTab().popupCount(), std::min(8, (work.width() + 2) / 252));
        QVERIFY(window.realTimeTab().pollTimer().isActive());
        saveShot(window, "main_window_real_time");

        // Leaving the tab ends monitoring; coming back does not restart it.
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        QVERIFY(!window.realTimeTab().monitor()->isOn());
        QVERIFY(!window.realTimeTab().pollTimer().isActive());
        // Leaving the tab stamps E_End as monitoring stops.
        QVERIFY(!window.findChild<QLineEdit *>("E_End")->text().isEmpty());
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        QVERIFY(!window.realTimeTab().monitor()->isOn());

        // The record query opens on the current month.
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        // From is the first of the current month and To the day before the next month's first,
        // that is the month's last day.
        QCOMPARE(window.findChild<QDateEdit *>("E_From")->date().day(), 1);
        QCOMPARE(window.findChild<QDateEdit *>("E_To")->date(),
                 window.findChild<QDateEdit *>("E_From")->date().addMonths(1).addDays(-1));
        // The record query over the day shows the eight records.
        window.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 3, 2));
        window.findChild<QDateEdit *>("E_To")->setDate(QDate(2026, 3, 2));
        window.recordsTab().searchRecords();
        QCOMPARE(window.recordsTab().recordModel().rowCount(), 8);
        // QTRY waits for the count label, which can follow the model with a delay.
        QTRY_COMPARE(window.recordsTab().countText(), QStringLiteral("共 8 条记录"));
        QVERIFY(window.findChild<QToolButton *>("S_Export")->isEnabled());
        saveShot(window, "main_window_record_query");
        // A header click sorts in the database; the query's own order is the default.
        window.findChild<QTableView *>("cxGrid1")->sortByColumn(RecordQueryModel::CheckTime, Qt::DescendingOrder);
        QCOMPARE(window.recordsTab().recordModel().rowCount(), 8);
        // Descending by time puts the first row's time at or after the last one's.
        QVERIFY(window.recordsTab().recordModel().record(0).checkTime >= window.recordsTab().recordModel().record(7).checkTime);
        QDir().mkpath(QStringLiteral("/tmp/shots-records"));
        window.grab().save(QStringLiteral("/tmp/shots-records/record_query_sorted.png"));
        // Index -1 clears the sort indicator, so later queries come back in the query's own order.
        window.findChild<QTableView *>("cxGrid1")->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        window.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 4, 2));
        window.findChild<QDateEdit *>("E_To")->setDate(QDate(2026, 4, 2));
        window.recordsTab().searchRecords();
        // An empty day shows the no-records text rather than a zero count.
        QCOMPARE(window.recordsTab().countText(), QStringLiteral("没有记录"));
        window.grab().save(QStringLiteral("/tmp/shots-records/record_query_none.png"));
        // Only From goes back, so the range runs over a month and again contains the records
        // before the tab switch closes the query.
        window.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 3, 2));
        window.recordsTab().searchRecords();

        // Another tab closes the query.
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        QCOMPARE(window.recordsTab().recordModel().rowCount(), 0);
    }

    void scheduledDownloadSettingsAndRun()
    {
        Boxes boxes;
        StationWithTerminal station(3);
        MainWindow &window = station.window;
        sim::SimTerminal &device = station.device;

        DownloadScheduleDialog dialog(window.station().tdm);
        dialog.setEnabledBox(true);
        // Enabling the schedule with no times is refused.
        QVERIFY(!dialog.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("需要输入定时下载的时间！"));
        for (int h : {18, 8, 12, 20, 22})
            dialog.addTime(QTime(h, 0));
        dialog.addTime(QTime(23, 0));
        QCOMPARE(boxes.texts.last(), QStringLiteral("最多只能设置5个时间！"));
        dialog.clearTimes();
        dialog.addTime(QTime(18, 0));
        // After clearing, a repeated time is refused; times keep the order added, 18:00 before
        // 08:00, not sorted.
        dialog.addTime(QTime(18, 0));
        QCOMPARE(boxes.texts.last(), QStringLiteral("该时间已经存在！"));
        dialog.addTime(QTime(8, 0));
        QCOMPARE(dialog.times().text, QStringLiteral("18:00;08:00"));
        QVERIFY(dialog.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("定时下载设置完成！"));
        window.scheduledDownload().scheduleNext();
        QVERIFY(window.scheduledDownload().timer().isActive());
        // confirm stored the enabled flag and the time text in the database, as load shows.
        const DownloadTimes stored = DownloadTimes::load(window.station().tdm);
        QVERIFY(stored.enabled);
        QCOMPARE(stored.text, QStringLiteral("18:00;08:00"));

        // The scheduled download takes unticked terminals too.
        QVERIFY(station.registerTerminal());
        // Row 0 is unticked, yet the scheduled run still reads it.
        window.station().list.setTicked(0, false);
        // While monitoring runs the time is skipped.
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        window.realTimeTab().startMonitoring();
        // While monitoring runs, the scheduled run is skipped and told in the pane, and all three
        // records stay new on the device.
        window.scheduledDownload().run();
        QVERIFY(window.messagePane().toPlainText().endsWith("正在执行其他操作，本次定时下载被忽略！"));
        QCOMPARE(device.newRecordCount(), 3);
        window.realTimeTab().stopMonitoring();
        // Once monitoring stops the run goes ahead; it returns at once and the session stays busy
        // until the worker finishes.
        window.scheduledDownload().run();
        // The download runs beside the window.
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        // No new records left on the device means the run read all three.
        QCOMPARE(device.newRecordCount(), 0);
        // The end is told in the pane (the family check may follow it).
        QVERIFY(window.messagePane().toPlainText().contains("]读取考勤记录完成\n"));
        QCOMPARE(window.statusText(), QStringLiteral("读取考勤记录完成"));
    }

    void loginGivesThreeTries()
    {
        Boxes boxes;
        LoginDialog login(AdminPassword::hash(QStringLiteral("secret")), Qt::white, Qt::black);
        // Each wrong entry lowers the remaining tries, two then one, and the third failure ends
        // with Exhausted.
        QCOMPARE(login.submit("wrong"), LoginDialog::Outcome::TryAgain);
        QVERIFY(boxes.texts.last().contains("还有 2 次机会，\r\n请重新输入"));
        // The comparison is case-sensitive: Secret fails against secret.
        QCOMPARE(login.submit("Secret"), LoginDialog::Outcome::TryAgain);
        QVERIFY(boxes.texts.last().contains("还有 1 次机会"));
        QCOMPARE(login.submit("nope"), LoginDialog::Outcome::Exhausted);
        QCOMPARE(boxes.texts.last(), QStringLiteral("管理员密码输入错误，系统终止运行！"));
        QVERIFY(!login.succeeded());

        // A new dialog starts with full tries.
        LoginDialog second(AdminPassword::hash(QStringLiteral("secret")), Qt::white, Qt::black);
        QCOMPARE(second.submit("secret"), LoginDialog::Outcome::Success);
        QVERIFY(second.succeeded());
    }

    void passwordChange()
    {
        Boxes boxes;
        const QString stored = AdminPassword::hash(QStringLiteral("old"));
        PasswordDialog dialog(stored);
        // The old password is checked first; then new and confirmation must match.
        dialog.setFields("bad", "new", "new");
        QVERIFY(!dialog.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("旧密码输入不正确，请重新输入！"));
        dialog.setFields("old", "new", "neww");
        QVERIFY(!dialog.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("输入的新密码和确认密码不一致，请重新输入！"));
        dialog.setFields("old", "new", "new");
        QVERIFY(dialog.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("管理员密码修改成功！"));
        // The stored form is one that verify accepts for the new password.
        QVERIFY(AdminPassword::verify(dialog.newStored(), "new"));

        PasswordDialog off(dialog.newStored());
        // An empty new password with an empty confirmation is accepted and yields an empty stored
        // value.
        off.setFields("new", "", "");
        QVERIFY(off.confirm());
        QVERIFY(off.newStored().isEmpty());

        // Nothing is announced before the new password is written; a failed write keeps the old one.
        PasswordDialog failing(stored);
        // setSave replaces the writer; returning false with an error text makes confirm fail and
        // quote that text.
        failing.setSave([](const QString &, QString *error) {
            *error = QStringLiteral("disk full");
            return false;
        });
        failing.setFields("old", "new", "new");
        QVERIFY(!failing.confirm());
        QCOMPARE(boxes.texts.last(), QStringLiteral("管理员密码未能保存（disk full），原密码仍然有效。"));
        QVERIFY(failing.newStored().isEmpty());

        // An older station's scrambled password lets its operator in, and changes like any other.
        const AdminPassword::LegacyScrambler legacy{0x1234, 52845, 22719};
        LoginDialog older(AdminPassword::scramble(QStringLiteral("old"), legacy), Qt::white, Qt::black);
        // The scrambler must be set for the dialog to accept the plain password against a
        // scrambled stored value; typed returns what was entered.
        older.setLegacyScrambler(legacy);
        QCOMPARE(older.submit("old"), LoginDialog::Outcome::Success);
        QCOMPARE(older.typed(), QStringLiteral("old"));
        PasswordDialog fromOlder(AdminPassword::scramble(QStringLiteral("old"), legacy));
        fromOlder.setLegacyScrambler(legacy);
        fromOlder.setFields("old", "new", "new");
        QVERIFY(fromOlder.confirm());
        // Changing from a scrambled value stores a form that verify accepts, like any other
        // change.
        QVERIFY(AdminPassword::verify(fromOlder.newStored(), "new"));
    }

    // The stored language is applied once at start-up: a language file with a bad number is told once.
    void storedLanguageAppliedOnce()
    {
        QTemporaryDir dir;
        Boxes boxes;
        QFile language(dir.filePath("English.ini"));
        QVERIFY(language.open(QIODevice::WriteOnly));
        // abc is not a number, so the PageCode entry is bad.
        language.write("[LanguageOptions]\nPageCode=abc\n[FrmMain]\n");
        language.close();
        // Listed before it, so choosing it moves the list.
        QFile other(dir.filePath("Chinese.ini"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[FrmMain]\n");
        other.close();
        IniFile(dir.filePath("ZADeriz.dat")).setValue("SYSCONTROL", "Language", "English");
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        // Exactly one message mentions PageCode, though choosing the language moves the list.
        QCOMPARE(boxes.texts.filter(QStringLiteral("PageCode")).size(), 1);
    }

    // The record and real-time grids' column headers come from the language file.
    void gridHeadersFollowTheLanguage()
    {
        QTemporaryDir dir;
        QFile language(dir.filePath("English.ini"));
        QVERIFY(language.open(QIODevice::WriteOnly));
        // Only the two name columns get captions from the file.
        language.write("[FrmMain]\nRecordGridName.Caption=Name\nRealTimeGridUname.Caption=Name\n");
        language.close();
        IniFile(dir.filePath("ZADeriz.dat")).setValue("SYSCONTROL", "Language", "English");
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        QCOMPARE(window.recordsTab().recordModel().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        // Column 0 has no entry in the file and keeps its built-in caption.
        QCOMPARE(window.recordsTab().recordModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
        window.show();  // the real-time grid gets its rows when the window first shows
        QCoreApplication::processEvents();
        // The real-time grid has a model only after the window has shown and events have run.
        QAbstractItemModel *realTime = window.realTimeTab().grid()->model();
        QVERIFY(realTime);
        QStringList headers;
        for (int c = 0; c < realTime->columnCount(); ++c)
            headers << realTime->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(headers.contains(QStringLiteral("Name")), qPrintable(headers.join(',')));
    }

    // A terminal set to "上班" in the window stores its records as clock-ins from then on.
    void forcedStatusTakesEffectAfterModify()
    {
        StationWithTerminal st(0);
        QVERIFY(st.registerTerminal());
        RecordStore *store = st.window.recordStore();
        QVERIFY(store);
        store->reloadTerminalStatus();
        // Before the change the terminal's status is 0.
        QCOMPARE(store->recStatusOf(1), 0);
        // Modify needs exactly one ticked row.
        st.window.station().list.setTicked(0, true);
        // The lambda runs once the modal dialog's event loop processes events; the active modal
        // widget is then the terminal dialog, whose form gets recStatus 1 before confirm closes
        // it.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TerminalDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            TerminalForm form = dialog->form();
            form.recStatus = 1;
            dialog->setForm(form);
            dialog->confirm();
        });
        st.window.terminalsTab().modifyTerminal();
        // After modifyTerminal returns the store already reports status 1, with no reload called
        // here.
        QCOMPARE(store->recStatusOf(1), 1);
    }

    void databaseFailureStillOpensTheWindow()
    {
        QTemporaryDir dir;
        Boxes boxes;
        // The database path lies in a folder that does not exist, so opening it fails.
        IniFile(dir.filePath("ZADeriz.dat")).setValue("SYSCONTROL", "DBConnection", "Driver=QSQLITE;Database=/nonexistent/dir/x.db");
        MainWindow window{AppDir(dir.path())};
        // startUp still succeeds and the window opens without a database.
        QVERIFY(window.startUp());
        QVERIFY(!window.station().databaseConnected);
        // The system's text, then which database and why.
        QVERIFY(boxes.texts.last().startsWith(QStringLiteral("数据库连接失败，请重新配置数据库！\n\n")));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("/nonexistent/dir/x.db")));
        // The terminal server is not started when the database is missing.
        QVERIFY(!window.station().server.isListening());
    }

    // A new terminal: the network link and an empty name are proposed, the port
    // is explained beside the address, and what cannot be an address is refused
    // with the field named.
    void newTerminalDialog()
    {
        QTemporaryDir dir;
        Boxes boxes;
        const quint16 port = useFreePort(dir.path());
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalRegistry registry(window.station().tdm.database());
        TerminalDialog dialog(TerminalDialog::Mode::Add, registry);
        // setNetPort gives the dialog the port it explains in the note.
        dialog.setNetPort(port);
        dialog.setForm(registry.proposal());
        // The proposal selects the network link, leaves the name empty and offers id 1.
        QVERIFY(dialog.findChild<QRadioButton *>("RB2")->isChecked());
        QVERIFY(dialog.findChild<QLineEdit *>("E_Name")->text().isEmpty());
        QCOMPARE(dialog.findChild<QLineEdit *>("E_ID")->text(), QStringLiteral("1"));
        const QLabel *note = dialog.findChild<QLabel *>("L_PortNote");
        QVERIFY(note->text().contains(QString::number(port)) && note->text().contains(QStringLiteral(":端口号")));

        dialog.confirm();
        QCOMPARE(boxes.texts.last(), QStringLiteral("终端信息输入不完整！（机器名称）"));
        dialog.findChild<QLineEdit *>("E_Name")->setText(QStringLiteral("前台"));
        // Trailing letters make the address invalid; the message quotes the text and names the
        // port.
        dialog.findChild<QLineEdit *>("E_IP")->setText(QStringLiteral("127.0.0.1abc"));
        dialog.confirm();
        QVERIFY(boxes.texts.last().startsWith(QStringLiteral("IP地址不正确：127.0.0.1abc")));
        QVERIFY(boxes.texts.last().contains(QString::number(port)));
        // Port 0 is refused and the dialog stays open.
        dialog.findChild<QLineEdit *>("E_IP")->setText(QStringLiteral("127.0.0.1:0"));
        dialog.confirm();
        QVERIFY(boxes.texts.last().startsWith(QStringLiteral("IP地址后的端口号不正确：127.0.0.1:0")));
        QVERIFY(dialog.result() != QDialog::Accepted);
        // An explicit port 5011 is accepted and stored with the address.
        dialog.findChild<QLineEdit *>("E_IP")->setText(QStringLiteral("127.0.0.1:5011"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        saveShot(dialog, "terminal_dialog_new");
        dialog.confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(registry.loadRow("1")->address, QStringLiteral("127.0.0.1:5011"));

        // The dial-in note names the port the terminal must dial.
        dialog.findChild<QRadioButton *>("RB5")->setChecked(true);
        QVERIFY(note->text().contains(QString::number(port)) && !note->text().contains(QStringLiteral(":端口号")));
        dialog.findChild<QRadioButton *>("RB4")->setChecked(true);
        // The USB link hides the note.
        QVERIFY(note->isHidden());
    }

    // A station at the default family 0 whose terminal is an R16+ (family 3):
    // the first operation that read the model says so once in the pane.
    void familyOfTheModelsIsToldOnce()
    {
        Boxes boxes;
        StationWithTerminal station(2);
        QVERIFY(station.registerTerminal());
        MainWindow &window = station.window;
        // The station still has DeviceType 0.
        QCOMPARE(window.station().settings.DeviceType, 0);
        const QString told = QStringLiteral("终端型号（R16+）属于设备系列 3，而本站设置的系列是 0");
        // Counts how often the sentence appears in the whole pane.
        auto timesTold = [&] { return window.messagePane().toPlainText().count(told); };
        window.terminalsTab().readNewRecords();
        QTRY_COMPARE(timesTold(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        // A second read tells nothing new.
        window.terminalsTab().readNewRecords();
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        QCoreApplication::processEvents();  // the check runs once the command is through
        QCOMPARE(timesTold(), 1);
    }

    // A download runs beside the window: the command returns at once, the
    // window's timers keep firing while the terminal trickles its pages, and
    // Stop ends the read with nothing marked read on the terminal.
    void downloadRunsBesideTheWindow()
    {
        Boxes boxes;
        StationWithTerminal station(300);
        station.device.addFault({sim::FaultKind::Trickle, 0, 0, 2});
        QVERIFY(station.registerTerminal());
        MainWindow &window = station.window;
        TerminalSession &session = window.station().session;
        window.terminalsTab().readNewRecords();
        // readNewRecords returns while the session is busy; the ribbon stays disabled and Stop
        // enabled meanwhile.
        QVERIFY(session.busy());
        QVERIFY(!window.ribbon().isEnabled());
        QVERIFY(window.stopButton().isEnabled());

        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        // A 10 ms timer reaching 20 ticks shows the event loop ran for about 200 ms during the
        // download.
        tick.start(10);
        QTRY_VERIFY(ticks >= 20);
        QVERIFY(session.busy());

        // Cleared so index 0 is the confirmation Stop asks for.
        boxes.texts.clear();
        window.stopButton().click();
        QCOMPARE(boxes.texts.value(0), MessageText(Msg::ConfirmStop));
        QTRY_VERIFY_WITH_TIMEOUT(!session.busy(), 30000);
        QCOMPARE(window.statusText(), MessageText(Msg::OperationStopped));
        // All 300 records are still new on the terminal.
        QCOMPARE(station.device.newRecordCount(), 300);
        QVERIFY(window.ribbon().isEnabled());
        QVERIFY(!window.stopButton().isEnabled());
    }

    // The window closed while a terminal that does not answer is being read:
    // the workers are let go of with the window, and the terminal keeps its
    // records.
    void closingDuringADownload()
    {
        Boxes boxes;
        // Held by a unique_ptr so the test can destroy the station while the read is still
        // blocked.
        auto station = std::make_unique<StationWithTerminal>(30);
        station->device.addFault({sim::FaultKind::Silence, 0, 0, 0});
        QVERIFY(station->registerTerminal());
        station->window.terminalsTab().readNewRecords();
        QVERIFY(station->window.station().session.busy());
        // 100 ms lets the worker reach the silent terminal.
        QTest::qWait(100);
        station->window.close();
        // reset destroys the window, server, device and directory in reverse declaration order;
        // the test passes if this returns.
        station.reset();
    }

    // With "terminals at once" raised, the window's download reads network
    // terminals side by side, after the same question; the unreachable one is
    // marked and told, the other one's records are stored.
    void downloadSideBySideWhenTheSettingAllows()
    {
        Boxes boxes;
        StationWithTerminal station(3);
        QVERIFY(station.registerTerminal());
        TerminalForm gone = terminal(QStringLiteral("2"), QStringLiteral("2"), 1);
        // Nothing listens at this address, so terminal 2 cannot be reached.
        gone.ip = QStringLiteral("127.0.0.3");
        QCOMPARE(TerminalRegistry(station.window.station().tdm.database()).add(gone), TerminalRegistry::Result::Saved);
        MainWindow &window = station.window;
        window.station().loadTerminalList();
        // TerminalsAtOnce 4 lets up to four network terminals be read together.
        window.station().settings.TerminalsAtOnce = 4;
        window.terminalsTab().readNewRecords();
        // The first box is the question listing the chosen terminals, terminal 2 among them.
        QVERIFY(boxes.texts.value(0).contains(QStringLiteral("2[门口2]")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        const TerminalList &list = window.station().list;
        // The reached terminal is marked connected 1, the unreachable one 0.
        QCOMPARE(list.row(0).connected, QStringLiteral("1"));
        QCOMPARE(list.row(1).connected, QStringLiteral("0"));
        QCOMPARE(station.device.newRecordCount(), 0);
        QSqlQuery count = window.station().tdm.run(QStringLiteral("select count(*) from Checkinout"));
        QVERIFY(count.next());
        // Only the simulated terminal's three records are stored.
        QCOMPARE(count.value(0).toInt(), 3);
        QTRY_VERIFY(window.messagePane().toPlainText().contains(QStringLiteral("2[门口2]连接不到机器")));
        QVERIFY(!window.station().session.busy());
    }

    // The terminal list shows words for its codes, and when each terminal last
    // answered; a failed download says so in the list and the message pane.
    void listWordsAfterAFailedDownload()
    {
        Boxes boxes;
        StationWithTerminal station(3);
        QVERIFY(station.registerTerminal());
        TerminalForm gone = terminal(QStringLiteral("2"), QStringLiteral("2"), 1);
        gone.ip = QStringLiteral("127.0.0.3");
        QCOMPARE(TerminalRegistry(station.window.station().tdm.database()).add(gone), TerminalRegistry::Result::Saved);
        // Terminal 3 uses link 2, shown as RS485, and is unticked below so it is not read.
        QCOMPARE(TerminalRegistry(station.window.station().tdm.database()).add(terminal("3", "3", 2)),
                 TerminalRegistry::Result::Saved);
        MainWindow &window = station.window;
        window.station().loadTerminalList();
        window.station().list.setTicked(2, false);
        window.resize(1100, 650);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.terminalsTab().readNewRecords();
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);

        const TerminalList &list = window.station().list;
        // Cell numbers count from the column after the first, hence the +1.
        auto shown = [&list](int row, int cell) { return list.data(list.index(row, cell + 1), Qt::DisplayRole).toString(); };
        QCOMPARE(shown(0, 3), QStringLiteral("网络"));
        QCOMPARE(shown(0, 5), QStringLiteral("已连接"));
        QCOMPARE(shown(0, 6), QString());  // no baud rate on a network link
        QCOMPARE(shown(0, 7), QStringLiteral("实际状态"));
        // The last-answer time is filled only for the terminal that answered.
        QVERIFY(!shown(0, 11).isEmpty());
        QCOMPARE(shown(1, 5), QStringLiteral("未连接"));
        QVERIFY(shown(1, 11).isEmpty());
        QCOMPARE(shown(2, 3), QStringLiteral("RS485"));
        // Baud rate code 1 shows as 9600.
        QCOMPARE(shown(2, 6), QStringLiteral("9600"));
        // The codes stay what the registry keeps.
        QCOMPARE(list.row(0).linkMode, QStringLiteral("1"));
        QCOMPARE(list.row(1).connected, QStringLiteral("0"));
        QCOMPARE(list.row(2).baudrate, QStringLiteral("1"));
        QTRY_VERIFY(window.messagePane().toPlainText().contains(QStringLiteral("2[门口2]连接不到机器")));
        saveShot(window, "failed_download");

        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        saveShot(window, "records_tab_first_open");
    }

    // Popups line up above the status bar with its progress bar and Stop button;
    // the real-time grid numbers its rows in the order shown.
    void popupsKeepTheStatusBarClear()
    {
        Boxes boxes;
        StationWithTerminal station(6);
        QVERIFY(station.registerTerminal());
        MainWindow &window = station.window;
        // The window covers the work area, so popups and the status bar share the screen's lower
        // edge.
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        window.realTimeTab().startMonitoring();
        window.realTimeTab().monitorTick();
        QTRY_COMPARE(window.realTimeTab().grid()->model()->rowCount(), 6);
        QVERIFY(window.realTimeTab().popupCount() > 0);
        // The status bar in global coordinates, comparable with the popups' places.
        const QRect bar(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
        for (const QRect &place : window.realTimeTab().popups().openPlaces())
            QVERIFY2(!place.intersects(bar), qPrintable(QStringLiteral("%1,%2").arg(place.bottom()).arg(bar.top())));

        const QAbstractItemModel *grid = window.realTimeTab().grid()->model();
        QCOMPARE(grid->rowCount(), 6);
        for (int row = 0; row < grid->rowCount(); ++row)
            QCOMPARE(grid->headerData(row, Qt::Vertical, Qt::DisplayRole).toInt(), row + 1);
        window.realTimeTab().stopMonitoring();
    }

    // Every scheme keeps its texts readable: the ribbon's labels and buttons,
    // pressed toggles, the Stop button, the tables.
    void schemesAreReadable()
    {
        Boxes boxes;
        StationWithTerminal station(2);
        QVERIFY(station.registerTerminal());
        MainWindow &window = station.window;
        window.resize(1100, 650);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        for (const auto scheme : {MainWindow::Scheme::Blue, MainWindow::Scheme::Black, MainWindow::Scheme::Silver}) {
            window.setScheme(scheme);
            const SchemeColours c = SchemeColours::of(scheme);
            // The text colour must reach a contrast of at least 4.5 to 1 against both the ribbon
            // and control backgrounds.
            for (const QColor &background : {c.ribbon, c.control})
                QVERIFY2(ContrastRatio(c.text, background) >= 4.5, qPrintable(SchemeName(scheme)));
            // Processing events lets the new scheme paint before the grab.
            QCoreApplication::processEvents();
            saveShot(window, QStringLiteral("scheme_") + SchemeName(scheme));
        }
    }

    void exitAsksAndSavesTheWindowSettings()
    {
        QTemporaryDir dir;
        Boxes boxes;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        window.setScheme(MainWindow::Scheme::Silver);
        window.show();
        // Answering no makes close return false and keeps the window open.
        boxes.answer = false;
        QVERIFY(!window.close());
        QCOMPARE(boxes.texts.last(), QStringLiteral("确定要退出通讯软件吗？"));
        boxes.answer = true;
        // Answering yes closes the window and writes the scheme and last run time to the settings
        // file.
        QVERIFY(window.close());
        IniFile ini(dir.filePath("ZADeriz.dat"));
        QCOMPARE(ini.value("System", "Style", ""), QStringLiteral("Silver"));
        QVERIFY(!ini.value("System", "LastRunTime", "").isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
