// An operator's walk through the window on a 1024 × 600 screen, against a
// simulated network terminal and one that does not answer: first start, a
// terminal added, new records read, a query exported, the daily summary,
// persons backed up, edited and uploaded, real-time monitoring, the USB disk
// tab, the application menu's dialogs, English and back. Every step leaves a
// screenshot next to the test program (walk_*.png) and checks what the
// operator is told.

#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/real_time_tab.h"
#include "app/window/record_export_group.h"
#include "app/window/records_tab.h"
#include "app/window/daily_summary_view.h"
#include "app/window/ribbon.h"
#include "app/window/terminals_tab.h"
#include "common/ini_file.h"
#include "sim_persons.h"
#include "sim_transports.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"
#include "store/widgets/terminal_dialog.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace velora;
using sim::SimPersons;

namespace {

struct Boxes : velora::test::MessageBoxRecorder {
    Boxes() { logged = true; }
};

void saveShot(QWidget &w, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap shot = w.grab();
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("walk_") + name + QStringLiteral(".png")));
}

// Shoots the next modal dialog once it is open, checks that no caption of it is
// cut, then closes it.
void shootNextDialog(const QString &name)
{
    // A dialog that first asks its terminal opens after a few turns of the event loop.
    auto *wait = new QTimer(qApp);
    wait->setInterval(10);
    auto turns = std::make_shared<int>(0);
    QObject::connect(wait, &QTimer::timeout, qApp, [name, wait, turns] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog && ++*turns < 1000)
            return;
        wait->deleteLater();
        wait->stop();
        QVERIFY2(dialog, qPrintable(name));
        saveShot(*dialog, name);
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name + QStringLiteral(": ") + label->text()));
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isVisible())
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name + QStringLiteral(": ") + button->text()));
        dialog->reject();
    });
    wait->start();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QToolButton *button(QWidget &window, const char *name)
{
    auto *b = window.findChild<QToolButton *>(QString::fromLatin1(name));
    if (!b)
        qWarning() << "no button" << name;
    return b;
}

QString lastLine(const MainWindow &window, int back = 0)
{
    const QStringList lines = window.messagePane().toPlainText().split('\n');
    return lines.value(lines.size() - 1 - back);
}

} // namespace

namespace {

// A station folder whose window opens in Chinese, its server on a free port.
bool prepareStationFolder(const QTemporaryDir &dir)
{
    IniFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
    return settings.setValue("SYSCONTROL", "NETPort", QString::number(freePort())) &&
           settings.setValue("SYSCONTROL", "Language", "Chinese");
}

} // namespace

class TestWindowWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("VELORA_LANG_DIR", QFile::encodeName(QStringLiteral(VELORA_SOURCE_DIR "/lang"))); }

    void operatorsWalk()
    {
        Boxes boxes;
        QTemporaryDir dir;
        QVERIFY(prepareStationFolder(dir));
        sim::SimTerminal device;
        device.config().firmware = "V1.53.80";
        device.generateRecords(200, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 5);
        device.group<SimPersons>().enrolMany(5, 1, {1});
        sim::SimTcpServer simServer{device};
        const quint16 simPort = freePort();
        QVERIFY(simServer.listen(simPort, QStringLiteral("127.0.0.1")));
        const quint16 deadPort = freePort();

        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveShot(window, "01_first_start");
        // Every large command's icon fills its square, so the captions stand in line.
        for (const QToolButton *command : window.ribbon().findChildren<QToolButton *>())
            if (command->property("localizeKind").toString() == QStringLiteral("largeButton"))
                QVERIFY2(command->icon().actualSize(QSize(32, 32)) == QSize(32, 32), qPrintable(command->objectName()));

        // A network terminal added through the dialog.
        QTimer::singleShot(0, qApp, [simPort] {
            auto *dialog = qobject_cast<TerminalDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>("E_Name")->setText(QStringLiteral("前台"));
            dialog->findChild<QLineEdit *>("E_IP")->setText(QStringLiteral("127.0.0.1:%1").arg(simPort));
            saveShot(*dialog, "02_terminal_dialog");
            dialog->confirm();
        });
        button(window, "S_AddC")->click();
        QCOMPARE(window.station().list.rowCount(), 1);
        saveShot(window, "03_terminal_added");

        button(window, "S_ReadNewRec")->click();
        // The download runs beside the window; the ribbon comes back at its end.
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        saveShot(window, "04_read_new_records");
        QVERIFY(lastLine(window).endsWith(QStringLiteral("读取考勤记录完成，记录总数：200 ，读取成功：200 ")));
        QVERIFY(button(window, "S_ReadNewRec")->isEnabled());

        // The query over the records' days, then an export.
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        saveShot(window, "05_records_tab");
        window.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 3, 1));
        window.findChild<QDateEdit *>("E_To")->setDate(QDate(2026, 3, 31));
        button(window, "S_Search")->click();
        saveShot(window, "06_records_query");
        const QString exported = dir.filePath(QStringLiteral("export.txt"));
        window.recordsTab().exportGroup().chooseFile = [exported](const QString &) { return exported; };
        button(window, "S_Export")->click();
        QVERIFY(QFile::exists(exported));
        saveShot(window, "07_records_exported");

        window.recordsTab().views().setCurrentIndex(1);
        saveShot(window, "08_daily_summary");
        window.recordsTab().views().setCurrentIndex(0);

        // Persons: backed up from the terminal, one edited, uploaded.
        window.ribbon().setCurrentIndex(MainWindow::TerminalsPage);
        button(window, "S_Backup")->click();
        saveShot(window, "09_persons_backed_up");
        window.ribbon().setCurrentIndex(MainWindow::PersonsPage);
        button(window, "S_SearchU")->click();
        saveShot(window, "10_persons_tab");
        window.personsTab().grid().selectRow(0);
        shootNextDialog("11_person_editor");
        button(window, "S_ModifyU")->click();
        boxes.texts.clear();
        button(window, "S_UpFP")->click();
        saveShot(window, "12_persons_uploaded");

        // Real-time monitoring while two records arrive.
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        button(window, "S_Start")->click();
        device.generateRecords(2, QDateTime(QDate(2026, 3, 20), QTime(9, 0)), 5);
        window.realTimeTab().monitorTick();
        QTRY_VERIFY(window.station().tdm.MemRecord().rowCount() >= 2);
        saveShot(window, "13_real_time_on");
        // The start time is shown whole: frame and margins take two pixels each on either side.
        for (const char *name : {"E_Start", "E_IN"}) {
            const auto *field = window.findChild<QLineEdit *>(name);
            QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance(field->text()) + 8, name);
        }
        button(window, "S_End")->click();
        saveShot(window, "14_real_time_off");
        const auto *end = window.findChild<QLineEdit *>("E_End");
        QVERIFY(end->width() >= end->fontMetrics().horizontalAdvance(end->text()) + 8);

        window.ribbon().setCurrentIndex(MainWindow::UsbDiskPage);
        button(window, "U_Refresh")->click();
        saveShot(window, "15_usb_disk");

        // The application menu's dialogs.
        const QMenu *menu = window.ribbon().applicationMenu();
        int n = 16;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || action->objectName() == QStringLiteral("S_Exit"))
                continue;
            shootNextDialog(QStringLiteral("%1_menu_%2").arg(n++).arg(action->objectName()));
            action->trigger();
        }

        // English, every tab, and back.
        auto *language = window.findChild<QComboBox *>("C_Language");
        QVERIFY(!window.statusText().isEmpty());
        language->setCurrentIndex(language->findText(QStringLiteral("English")));
        // No Chinese final text of an earlier operation left in the English status bar.
        QVERIFY2(window.statusText().isEmpty(), qPrintable(window.statusText()));
        for (int page : {MainWindow::TerminalsPage, MainWindow::RealTimePage, MainWindow::PersonsPage, MainWindow::RecordsPage,
                         MainWindow::UsbDiskPage}) {
            window.ribbon().setCurrentIndex(page);
            saveShot(window, QStringLiteral("30_english_tab%1").arg(page));
        }
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        window.recordsTab().views().setCurrentIndex(1);
        saveShot(window, "31_english_summary");
        window.recordsTab().views().setCurrentIndex(0);
        n = 32;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || action->objectName() == QStringLiteral("S_Exit"))
                continue;
            shootNextDialog(QStringLiteral("%1_english_menu_%2").arg(n++).arg(action->objectName()));
            action->trigger();
        }
        // The terminal's own settings, read from it, in English.
        window.ribbon().setCurrentIndex(MainWindow::TerminalsPage);
        for (const char *name : {"S_Set", "S_SetRing", "S_SetGroup", "S_Status"}) {
            shootNextDialog(QStringLiteral("38_english_") + QLatin1String(name));
            button(window, name)->click();
        }
        language->setCurrentIndex(language->findText(QStringLiteral("Chinese")));
        saveShot(window, "40_back_to_chinese");
        // The terminal tab fits the window again: no scroll bar left from the longer English captions.
        QCOMPARE(window.ribbon().page("RibbonTab1")->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(button(window, "S_ReadNewRec")->text(), QStringLiteral("读取  新记录"));
        QCOMPARE(window.ribbon().tabText(MainWindow::RecordsPage), QStringLiteral("记录管理"));

        // A terminal that does not answer.
        TerminalForm dead;
        dead.number = QStringLiteral("2");
        dead.id = QStringLiteral("2");
        dead.name = QStringLiteral("仓库");
        dead.linkMode = 1;
        dead.ip = QStringLiteral("127.0.0.1:%1").arg(deadPort);
        QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(dead), TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();
        window.station().list.setTicked(0, false);
        window.station().list.setTicked(1, true);
        button(window, "S_ReadNewRec")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        saveShot(window, "41_dead_terminal");
        QCOMPARE(lastLine(window, 1).mid(21), QStringLiteral("2[仓库]连接不到机器"));
        // The next line says what to check, as velora-cli does.
        QVERIFY2(lastLine(window).mid(21).startsWith(
                     QStringLiteral("2[仓库]127.0.0.1 端口 %1 没有应答：请检查终端是否开机").arg(deadPort)),
                 qPrintable(lastLine(window)));
        // The final text tells where to look, and is shown whole.
        QVERIFY2(window.statusText().endsWith(QStringLiteral("详见信息栏")), qPrintable(window.statusText()));
        const auto *status = window.findChild<QLabel *>("StatusText");
        QVERIFY(status->width() >= status->sizeHint().width());
        QVERIFY(button(window, "S_ReadNewRec")->isEnabled());
    }

    // Commands tried before there is anything to work on, in English.
    void emptyStatesInEnglish()
    {
        Boxes boxes;
        QTemporaryDir dir;
        IniFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.setValue("SYSCONTROL", "NETPort", QString::number(freePort())));
        QVERIFY(settings.setValue("SYSCONTROL", "Language", "English"));
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button(window, "S_ReadNewRec")->click();
        saveShot(window, "50_english_read_without_terminals");
        shootNextDialog("51_english_terminal_dialog");
        button(window, "S_AddC")->click();
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        button(window, "S_Search")->click();
        saveShot(window, "52_english_empty_query");
        window.recordsTab().views().setCurrentIndex(1);
        saveShot(window, "53_english_empty_summary");
        window.ribbon().setCurrentIndex(MainWindow::PersonsPage);
        shootNextDialog("54_english_person_editor");
        button(window, "S_AddU")->click();
        button(window, "S_UpFP")->click();
        saveShot(window, "55_english_upload_nothing");
        window.ribbon().setCurrentIndex(MainWindow::RealTimePage);
        button(window, "S_Start")->click();
        saveShot(window, "56_english_real_time_without_terminals");
        button(window, "S_End")->click();
    }

    // What the operator is told when things go wrong.
    void failuresSayWhatToDo()
    {
        Boxes boxes;
        QTemporaryDir dir;
        QVERIFY(prepareStationFolder(dir));
        sim::SimTerminal device;
        device.generateRecords(20, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 5);
        sim::SimTcpServer simServer{device};
        const quint16 simPort = freePort();
        QVERIFY(simServer.listen(simPort, QStringLiteral("127.0.0.1")));
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalForm form;
        form.number = QStringLiteral("1");
        form.id = QStringLiteral("1");
        form.name = QStringLiteral("前台");
        form.linkMode = 1;
        form.ip = QStringLiteral("127.0.0.1:%1").arg(simPort);
        QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(form), TerminalRegistry::Result::Saved);
        TerminalForm dead = form;
        dead.number = dead.id = QStringLiteral("2");
        dead.name = QStringLiteral("仓库");
        dead.ip = QStringLiteral("127.0.0.1:%1").arg(freePort());
        QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(dead), TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button(window, "S_ReadNewRec")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        button(window, "S_SyncTime")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.station().session.busy(), 60000);
        saveShot(window, "60_sync_time_one_dead");
        window.ribbon().setCurrentIndex(MainWindow::RecordsPage);
        window.findChild<QDateEdit *>("E_From")->setDate(QDate(2026, 3, 1));
        window.findChild<QDateEdit *>("E_To")->setDate(QDate(2026, 3, 31));
        button(window, "S_Search")->click();
        window.recordsTab().exportGroup().chooseFile = [](const QString &) { return QStringLiteral("/nonexistent/dir/x.txt"); };
        boxes.texts.clear();
        button(window, "S_Export")->click();
        saveShot(window, "61_export_failed");
        window.recordsTab().views().setCurrentIndex(1);
        window.recordsTab().summaryView().refresh();
        window.recordsTab().summaryView().chooseFile = [](const QString &) { return QStringLiteral("/nonexistent/dir/x.xlsx"); };
        window.recordsTab().summaryView().exportButton().click();
        saveShot(window, "62_summary_export_failed");
        // Both failed exports say why and what to check, and leave their commands usable.
        QCOMPARE(boxes.texts.size(), 2);
        for (const QString &text : boxes.texts)
            QVERIFY2(text.contains(QStringLiteral("/nonexistent/dir/")) && text.contains(QStringLiteral("请检查")), qPrintable(text));
        QVERIFY(button(window, "S_Export")->isEnabled());
        QVERIFY(window.recordsTab().summaryView().exportButton().isEnabled());
        QVERIFY(window.statusText().endsWith(QStringLiteral("详见信息栏")));

        // The settings of the terminal that does not answer.
        window.ribbon().setCurrentIndex(MainWindow::TerminalsPage);
        window.station().list.setTicked(0, false);
        boxes.texts.clear();
        shootNextDialog("63_parameters_of_dead_terminal");
        button(window, "S_Set")->click();
        // The dialog shows what this station last wrote, and the operator is told it is not the terminal's.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("获取终端参数失败")});
        QCOMPARE(lastLine(window, 1).mid(21), QStringLiteral("2[仓库]连接不到机器"));
        // The good terminal's parameters open without a word.
        window.station().list.setTicked(0, true);
        window.station().list.setTicked(1, false);
        boxes.texts.clear();
        shootNextDialog("64_parameters_of_good_terminal");
        button(window, "S_Set")->click();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }
};

QTEST_MAIN(TestWindowWalk)
#include "test_window_walk.moc"
