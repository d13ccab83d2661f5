// The main window's command surface: every ribbon command, application-menu
// entry and context-menu entry runs something (or is hidden for the family),
// the application menu reaches its dialogs, the base parameters and the
// database command, keys and tool tips, and a small screen. Screenshots of
// every tab at 1024 × 600, of the application menu and of the new dialogs go
// next to the test program.

#include "app/core/station.h"
#include "app/window/family_view.h"
#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/real_time_tab.h"
#include "app/window/ribbon.h"
#include "app/window/terminals_tab.h"
#include "common/ini_file.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"
#include "store/widgets/base_parameters_dialog.h"
#include "store/widgets/database_dialog.h"
#include "app/window/about_dialog.h"
#include "app/window/colour_scheme.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace velora;

namespace {

// How many connections a signal of an object has: Qt keeps receivers()
// protected, and a pointer to it taken through a subclass reads any object's.
struct SignalReceivers : QObject {
    // SIGNAL() turns the signature into the string form receivers() expects; a result of 0 means
    // nothing is connected to that signal.
    static int count(const QObject *object, const char *signal)
    {
        int (QObject::*receivers)(const char *) const = &SignalReceivers::receivers;
        return (object->*receivers)(signal);
    }
};

// A button counts as live when its clicked signal has a receiver, it opens a menu or it carries a
// default action; otherwise only its button group can make it live.
bool runsSomething(const QToolButton *button)
{
    if (SignalReceivers::count(button, SIGNAL(clicked(bool))) > 0 || button->menu() || button->defaultAction())
        return true;
    // An exclusive toggle answers through its group.
    const QButtonGroup *group = button->group();
    return group && (SignalReceivers::count(group, SIGNAL(idClicked(int))) > 0 ||
                     SignalReceivers::count(group, SIGNAL(buttonClicked(QAbstractButton*))) > 0);
}

// An action counts as live when triggered has a receiver or the action opens a submenu.
bool runsSomething(const QAction *action)
{
    return SignalReceivers::count(action, SIGNAL(triggered(bool))) > 0 || action->menu();
}

// Answers message boxes and remembers what they said.
using Boxes = velora::test::MessageBoxRecorder;

// Does the work of an operator in the next modal dialog, once it is open.
void inNextDialog(const std::function<void(QDialog *)> &work)
{
    // The zero-delay timer fires on the next pass of the event loop, which is the modal dialog's
    // own loop once the caller triggers the command, so this must be called before the trigger.
    // With no modal dialog open, the QVERIFY fails and returns from the lambda.
    QTimer::singleShot(0, qApp, [work] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        work(dialog);
        // Rejecting a dialog that the work left open lets the command's exec return, so the test
        // goes on.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Saves next to the test program and, when VELORA_SHOTS names a folder, also there, creating the
// folder first; a failed mkpath skips the second copy.
void saveShot(QWidget &w, const QString &name)
{
    const QPixmap shot = w.grab();
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
    const QString extra = qEnvironmentVariable("VELORA_SHOTS");
    if (!extra.isEmpty() && QDir().mkpath(extra))
        shot.save(QDir(extra).filePath(name + QStringLiteral(".png")));
}

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so the port is free again for the window to take.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A station folder with a free NETPort and a started window.
struct StartedWindow {
    // Members are built in order: the folder, then the port, then the window; the window is
    // destroyed first, before the folder is removed.
    QTemporaryDir dir;
    quint16 port = freePort();
    std::unique_ptr<MainWindow> window;

    StartedWindow()
    {
        // NETPort is written before the window is built, so startUp listens on the free port.
        IniFile(dir.filePath("ZADeriz.dat")).setValue("SYSCONTROL", "NETPort", QString::number(port));
        window = std::make_unique<MainWindow>(AppDir(dir.path()));
        window->startUp();
    }
    // Looks up an application-menu entry by object name and returns nullptr when none matches.
    QAction *entry(const char *name) const
    {
        for (QAction *action : window->ribbon().applicationMenu()->actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        return nullptr;
    }
    // Key actions are named Key_ followed by the key text, so key("F5") finds Key_F5.
    QAction *key(const QString &name) const { return window->findChild<QAction *>(QStringLiteral("Key_") + name); }
};

// Each tab widget is cast to RibbonPage; a tab that is no RibbonPage gives a null entry.
QList<RibbonPage *> pages(const Ribbon &ribbon)
{
    QList<RibbonPage *> list;
    for (int i = 0; i < ribbon.count(); ++i)
        list << qobject_cast<RibbonPage *>(ribbon.widget(i));
    return list;
}

// The named command buttons of a ribbon page.
QList<QToolButton *> commands(const QWidget *page)
{
    // Buttons without a name, and Qt's own children whose names start with qt_, are left out, so
    // only the surface's commands are checked.
    QList<QToolButton *> list;
    for (QToolButton *b : page->findChildren<QToolButton *>())
        if (!b->objectName().isEmpty() && !b->objectName().startsWith("qt_"))
            list << b;
    return list;
}

} // namespace

class TestCommandSurface : public QObject {
    Q_OBJECT
private slots:
    // No dead button: in every family, each ribbon command, quick-access button,
    // application-menu entry and context-menu entry is connected to what it
    // runs, or it is hidden, and then only because the family lacks it.
    void everyCommandRunsSomethingOrIsHiddenByTheFamily()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int checked = 0;
        // The twelve families 0 to 11; applyFamilyView reads DeviceType, so it runs after each
        // change.
        for (int family = 0; family <= 11; ++family) {
            window.station().settings.DeviceType = family;
            window.applyFamilyView();
            const FamilyView view = FamilyView::ofFamily(family);
            auto where = [family](const QString &name) { return qPrintable(QStringLiteral("family %1: %2").arg(family).arg(name)); };
            for (RibbonPage *page : pages(window.ribbon())) {
                for (QToolButton *button : commands(page)) {
                    ++checked;
                    // Hidden is accepted only where the family's view lists the button among
                    // hiddenCommands.
                    if (button->isHidden()) {
                        QVERIFY2(view.hiddenCommands.contains(button->objectName()), where(button->objectName() + " hidden"));
                        continue;
                    }
                    QVERIFY2(runsSomething(button), where(button->objectName() + " runs nothing"));
                }
            }
            // Quick-access buttons are checked for a connection but not for being hidden.
            for (QToolButton *button : window.ribbon().quickAccessBar()->findChildren<QToolButton *>())
                QVERIFY2(runsSomething(button), where(button->objectName()));
            for (QAction *action : window.ribbon().applicationMenu()->actions()) {
                if (action->isSeparator())
                    continue;
                // Application-menu entries follow the same rule as ribbon buttons: visible, or
                // hidden by the family.
                QVERIFY2(action->isVisible() || view.hiddenCommands.contains(action->objectName()), where(action->objectName()));
                QVERIFY2(runsSomething(action), where(action->objectName() + " runs nothing"));
            }
            // The three context menus are built afresh for each family so they reflect its view,
            // and the unique_ptrs delete them at the end of each round.
            const std::unique_ptr<QMenu> menus[3] = {std::unique_ptr<QMenu>(window.terminalsTab().makeTerminalMenu(&window)),
                                                     std::unique_ptr<QMenu>(window.personsTab().makeDeptMenu(&window)),
                                                     std::unique_ptr<QMenu>(window.personsTab().makePersonMenu(&window))};
            for (const auto &menu : menus)
                for (QAction *action : menu->actions()) {
                    if (action->isSeparator())
                        continue;
                    QVERIFY2(action->isVisible() || view.hiddenCommands.contains(action->objectName()), where(action->objectName()));
                    QVERIFY2(runsSomething(action), where(action->objectName() + " runs nothing"));
                }
        }
        // At least 30 named ribbon buttons per family on average: 12 × 30 = 360.
        QVERIFY(checked >= 12 * 30);
        // Nothing was clicked, so any message box would mean that building the view itself raised
        // one.
        QVERIFY(boxes.texts.isEmpty());
    }

    // A walk over every command a clean station can run: each one that is
    // enabled answers (a message says what is missing, its dialog opens, or the
    // commands it switches change); the queries answer in their views.
    void everyCommandAnswers()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        window.station().list.tickAll();
        window.station().settings.DeviceType = 10;  // the family with the most commands
        window.applyFamilyView();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList dialogs;
        // A zero-interval timer fires on every pass of the event loop, including inside a dialog's
        // exec, so each dialog a click opens is named and closed at once.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&dialogs] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialogs << d->objectName();
                d->reject();
            }
        });
        closer.start(0);
        // These queries are clicked but not held to changing anything that seen watches.
        const QStringList quietQueries{"S_Search", "S_SearchU", "U_Refresh"};
        // What an operator sees change: messages, dialogs, the message pane and which commands can run.
        auto seen = [&] {
            // The count of boxes and dialogs, the message pane, the status text and one 0 or 1 per
            // ribbon button; any difference between before and after a click counts as an answer.
            QString state = QString::number(boxes.texts.size() + dialogs.size()) + window.messagePane().toPlainText() +
                            window.statusText();
            for (QToolButton *b : window.ribbon().findChildren<QToolButton *>())
                state += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            return state;
        };
        QStringList walked;
        for (int i = 0; i < window.ribbon().count(); ++i) {
            // The page is made current first, so its buttons are the shown ones.
            window.ribbon().setCurrentIndex(i);
            for (QToolButton *button : commands(window.ribbon().widget(i))) {
                // Hidden or disabled buttons are skipped; click() on a disabled button does
                // nothing.
                if (!button->isVisibleTo(&window) || !button->isEnabled())
                    continue;
                const QString before = seen();
                button->click();
                walked << button->objectName();
                if (!quietQueries.contains(button->objectName()))
                    QVERIFY2(seen() != before, qPrintable(button->objectName() + " did not answer"));
            }
        }
        closer.stop();
        // At least 20 commands ran, the dialog named FrmNew opened, and the expected message box
        // text appeared.
        QVERIFY(walked.size() >= 20);
        QVERIFY(dialogs.contains("FrmNew"));
        QVERIFY(boxes.texts.contains("尚未选择考勤机！"));
    }

    // The application menu in its order, each entry opening its dialog; exit asks first.
    void applicationMenuReachesItsDialogs()
    {
        Boxes boxes;
        StartedWindow w;
        QStringList names;
        for (QAction *action : w.window->ribbon().applicationMenu()->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        // Separators are written as -, so the order of the entries and their grouping are compared
        // at once.
        QCOMPARE(names, QStringList({"S_BaseSet", "S_State", "S_AutoDown", "-", "S_OP", "S_DB", "-", "S_About", "S_Exit"}));
        const QList<QPair<const char *, QString>> dialogs{{"S_BaseSet", "FrmBaseSet"}, {"S_State", "FrmStatus"},
                                                          {"S_AutoDown", "FrmAutoDown"}, {"S_OP", "FrmSetPwd"},
                                                          {"S_DB", "FrmDatabase"},     {"S_About", "FrmAbout"}};
        // inNextDialog is armed before each trigger; the trigger runs the dialog modally, the
        // queued work records the dialog's name inside it, and the dialog is then rejected.
        for (const auto &[entry, dialogName] : dialogs) {
            QString opened;
            inNextDialog([&opened](QDialog *d) { opened = d->objectName(); });
            w.entry(entry)->trigger();
            QCOMPARE(opened, dialogName);
        }
        // Opening these dialogs and closing them unchanged raises no message box.
        QVERIFY(boxes.texts.isEmpty());
        // Shown first, so isVisible afterwards tells whether the exit went through.
        w.window->show();
        // The recorder answers no to the exit question, so the window must stay open.
        boxes.answer = false;
        w.entry("S_Exit")->trigger();
        QCOMPARE(boxes.texts, QStringList{"确定要退出通讯软件吗？"});
        QVERIFY(w.window->isVisible());
    }

    // "基本参数设置": the fields as OK reads them reach ZADeriz.dat, the links,
    // the server's port and the speech worker; a port that is none changes nothing.
    void baseParameters()
    {
        Boxes boxes;
        StartedWindow w;
        Station &station = w.window->station();
        // The started station listens, and speech is off before the dialog changes it.
        QVERIFY(station.server.isListening());
        QVERIFY(!w.window->realTimeTab().speaking());
        const quint16 newPort = freePort();

        // 70000 exceeds the port range; confirm shows a box naming 65535 and leaves the dialog
        // open, and inNextDialog then rejects it.
        inNextDialog([](QDialog *d) {
            auto *dialog = qobject_cast<BaseParametersDialog *>(d);
            QCOMPARE(dialog->comTimeoutField().text(), QStringLiteral("2"));
            QCOMPARE(dialog->portField().text().isEmpty(), false);
            dialog->portField().setText("70000");
            dialog->confirm();
            QVERIFY(dialog->isVisible());
        });
        w.entry("S_BaseSet")->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains("65535"));
        // The refused port never reached the settings; they keep the port that StartedWindow
        // wrote.
        QCOMPARE(station.settings.NETPort, int(w.port));

        // Out-of-range timeouts are saved at their bounds: a COM timeout of 0 becomes 1 and a
        // network timeout of 99 becomes 20, as the file checks below show.
        inNextDialog([newPort](QDialog *d) {
            auto *dialog = qobject_cast<BaseParametersDialog *>(d);
            dialog->comTimeoutField().setText("0");
            dialog->netTimeoutField().setText("99");
            dialog->portField().setText(QString::number(newPort));
            dialog->speechBox().setChecked(true);
            dialog->autoDeleteBox().setChecked(true);
            dialog->terminalsAtOnceField().setText("16");
            dialog->confirm();
        });
        w.entry("S_BaseSet")->trigger();
        QCOMPARE(boxes.texts.last(), QStringLiteral("基本参数设置完成！"));
        const IniFile file(QDir(w.dir.path()).filePath("ZADeriz.dat"));
        QCOMPARE(file.intValue("SYSCONTROL", "COM_RespTimeout", -1), 1);
        QCOMPARE(file.intValue("SYSCONTROL", "NET_RespTimeout", -1), 20);
        QCOMPARE(file.intValue("SYSCONTROL", "NETPort", -1), int(newPort));
        QCOMPARE(file.intValue("SYSCONTROL", "EnableTTS", -1), 1);
        QCOMPARE(file.intValue("SYSCONTROL", "AutoDelRec", -1), 1);
        QCOMPARE(file.intValue("SYSCONTROL", "TerminalsAtOnce", -1), 16);
        // The new values reach the running station, not only the file.
        QCOMPARE(station.settings.TerminalsAtOnce, 16);
        QCOMPARE(station.timeouts.netRespTimeoutSec, 20);
        QCOMPARE(station.timeouts.netPort, int(newPort));
        // The server has moved to the new port: a client connects there within 5 s.
        QVERIFY(station.server.isListening());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, newPort);
        QVERIFY(client.waitForConnected(5000));
        // Turning speech on starts the real-time tab's speaking worker.
        QVERIFY(w.window->realTimeTab().speaking());

        // Speech off again ends the worker.
        inNextDialog([](QDialog *d) {
            auto *dialog = qobject_cast<BaseParametersDialog *>(d);
            dialog->speechBox().setChecked(false);
            dialog->confirm();
        });
        w.entry("S_BaseSet")->trigger();
        QVERIFY(!w.window->realTimeTab().speaking());
    }

    // "设置数据库连接": a file that is no database is refused and nothing is
    // written; a working one is written and the station ends to start again on it.
    void databaseCommand()
    {
        Boxes boxes;
        StartedWindow w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // 4096 bytes of j make a file that exists but is no SQLite database.
        const QString junk = QDir(w.dir.path()).filePath("junk.db");
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'j'));
        }
        // Counts programEnds, which the successful change must raise exactly once.
        QSignalSpy ends(w.window.get(), &MainWindow::programEnds);
        inNextDialog([&](QDialog *d) {
            auto *dialog = qobject_cast<DatabaseDialog *>(d);
            // The dialog opens on SQLite, with velora.sqlite3 in the station folder.
            QVERIFY(dialog->sqliteButton().isChecked());
            QCOMPARE(dialog->fileField().text(), QDir(w.dir.path()).filePath("velora.sqlite3"));
            // Unchanged: OK closes, nothing happens.
            dialog->fileField().setText(junk);
            // Confirm on the junk file shows a failure box, keeps the dialog open and writes no
            // DBConnection.
            dialog->confirm();
            QVERIFY(dialog->isVisible());
            QVERIFY(!IniFile(QDir(w.dir.path()).filePath("ZADeriz.dat")).value("SYSCONTROL", "DBConnection").has_value());
            // A new file name passes the connection test; confirm then writes the setting and
            // closes the dialog.
            dialog->fileField().setText(QDir(w.dir.path()).filePath("second.sqlite3"));
            QVERIFY(dialog->testConnection());
            dialog->confirm();
            QVERIFY(!dialog->isVisible());
        });
        w.entry("S_DB")->trigger();
        // Three boxes in order: the failure, the test's success, and the note to log in again.
        QCOMPARE(boxes.texts.size(), 3);
        QVERIFY(boxes.texts[0].startsWith("数据库连接失败，请重新配置数据库！"));
        QCOMPARE(boxes.texts[1], QStringLiteral("数据库连接测试成功！"));
        QCOMPARE(boxes.texts[2], QStringLiteral("数据库设置成功，需要重新登录软件！"));
        // The full path typed in is stored with only its file name.
        QCOMPARE(IniFile(QDir(w.dir.path()).filePath("ZADeriz.dat")).value("SYSCONTROL", "DBConnection", ""),
                 QStringLiteral("Driver=QSQLITE;Database=second.sqlite3"));
        // Ended without asking, its window settings saved.
        QVERIFY(!w.window->isVisible());
        QCOMPARE(ends.count(), 1);
        QVERIFY(IniFile(QDir(w.dir.path()).filePath("ZADeriz.dat")).value("System", "LastRunTime").has_value());

        // The next start works on the new database.
        MainWindow again{AppDir(w.dir.path())};
        QVERIFY(again.startUp());
        QVERIFY(again.station().databaseConnected);
        QVERIFY(QFile::exists(QDir(w.dir.path()).filePath("second.sqlite3")));
    }

    // Keys: the refresh key runs the current tab's query, Ctrl+1 … Ctrl+5 bring
    // tabs to the front, Ctrl+Q asks to exit; every command tells its hint and key.
    void keysAndToolTips()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        // Every named ribbon button, every quick-access button and the application button carry a
        // tool tip.
        for (RibbonPage *page : pages(window.ribbon()))
            for (QToolButton *button : commands(page))
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        for (QToolButton *button : window.ribbon().quickAccessBar()->findChildren<QToolButton *>())
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        QVERIFY(!window.ribbon().findChild<QToolButton *>("ApplicationButton")->toolTip().isEmpty());
        // A tip is the hint, two spaces, and the key in parentheses.
        QCOMPARE(window.findChild<QToolButton *>("S_ReadNewRec")->toolTip(), QStringLiteral("读取 新记录  (Ctrl+D)"));
        QCOMPARE(window.findChild<QToolButton *>("S_Search")->toolTip(), QStringLiteral("查询记录  (F5)"));
        QCOMPARE(w.entry("S_Exit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // The spies count clicks, which F5 must send to the current tab's search button.
        QSignalSpy records(window.findChild<QToolButton *>("S_Search"), &QToolButton::clicked);
        QSignalSpy persons(window.findChild<QToolButton *>("S_SearchU"), &QToolButton::clicked);
        w.key("Ctrl+4")->trigger();
        QCOMPARE(window.ribbon().currentIndex(), int(MainWindow::RecordsPage));
        // F5 on the records page clicks S_Search only; on the persons page it clicks S_SearchU,
        // and records stays at 1.
        w.key("F5")->trigger();
        QCOMPARE(records.count(), 1);
        w.key("Ctrl+3")->trigger();
        QCOMPARE(window.ribbon().currentIndex(), int(MainWindow::PersonsPage));
        w.key("F5")->trigger();
        QCOMPARE(persons.count(), 1);
        QCOMPARE(records.count(), 1);
        // A tab hidden for the family is not reached by its key.
        window.station().settings.DeviceType = 8;
        window.applyFamilyView();
        w.key("Ctrl+5")->trigger();
        QCOMPARE(window.ribbon().currentIndex(), int(MainWindow::PersonsPage));

        // While an operation runs, the menu's keys wait too.
        window.setCommandsEnabled(false);
        int opened = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&opened] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++opened;
                d->reject();
            }
        });
        closer.start(0);
        w.key("Ctrl+,")->trigger();
        QCOMPARE(opened, 0);
        window.setCommandsEnabled(true);
        w.key("Ctrl+,")->trigger();
        QCOMPARE(opened, 1);
        closer.stop();

        window.show();
        // Answering no keeps the window open; the only box is the exit question.
        boxes.answer = false;
        w.key("Ctrl+Q")->trigger();
        QCOMPARE(boxes.texts, QStringList{"确定要退出通讯软件吗？"});
    }

    // A language file relabels the new entries and their hints; the keys stay in the tips.
    void languageReachesTheNewTexts()
    {
        Boxes boxes;
        StartedWindow w;
        // The language file sits in the station folder as Test.ini; entries under FrmMain are
        // keyed by object name plus .Caption or .Hint.
        IniFile lang(QDir(w.dir.path()).filePath("Test.ini"));
        lang.setValue("FrmMain", "S_BaseSet.Caption", "Base settings");
        lang.setValue("FrmMain", "S_ReadNewRec.Hint", "Reads the new records");
        lang.setValue("FrmMain", "S_blue.Hint", "Blue colours");
        // Language=Test is set before the new window starts, so its startUp reads Test.ini.
        IniFile(QDir(w.dir.path()).filePath("ZADeriz.dat")).setValue("SYSCONTROL", "Language", "Test");
        MainWindow window{AppDir(w.dir.path())};
        window.startUp();
        QCOMPARE(window.ribbon().applicationMenu()->findChild<QAction *>("S_BaseSet")->text(), QStringLiteral("Base settings"));
        // The translated hint keeps its key suffix; S_blue has no key, so its tip is the hint
        // alone.
        QCOMPARE(window.findChild<QToolButton *>("S_ReadNewRec")->toolTip(), QStringLiteral("Reads the new records  (Ctrl+D)"));
        QCOMPARE(window.findChild<QToolButton *>("S_blue")->toolTip(), QStringLiteral("Blue colours"));
    }

    // 1024 × 600: the window keeps that size, each tab's commands can all be
    // scrolled into sight, and the work area keeps room. Screenshots of every tab.
    void smallScreen()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        // Three terminals with addresses .21 to .23 are registered straight into the station's
        // database and then reloaded, so the tabs have rows to show.
        TerminalRegistry registry(window.station().tdm.database());
        for (int i = 1; i <= 3; ++i) {
            TerminalForm f;
            f.number = QString::number(i);
            f.id = QString::number(i);
            f.name = QStringLiteral("前台%1").arg(i);
            f.linkMode = 1;
            f.ip = QStringLiteral("192.168.1.%1").arg(20 + i);
            QCOMPARE(registry.add(f), TerminalRegistry::Result::Saved);
        }
        window.station().loadTerminalList();
        // A log line fills the message pane for the screenshots.
        window.addInfoLog(QStringLiteral("1[前台1]读取考勤记录完成，记录总数：60 ，读取成功：60 "));
        window.station().settings.DeviceType = 3;
        window.applyFamilyView();
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must not force itself larger than 1024 × 600.
        QCOMPARE(window.size(), QSize(1024, 600));
        const char *shots[5] = {"surface_1024x600_terminals", "surface_1024x600_real_time", "surface_1024x600_persons",
                                "surface_1024x600_records", "surface_1024x600_usb_disk"};
        for (int i = 0; i < window.ribbon().count(); ++i) {
            window.ribbon().setCurrentIndex(i);
            QApplication::processEvents();
            auto *page = qobject_cast<RibbonPage *>(window.ribbon().widget(i));
            QVERIFY(window.centralWidget()->findChild<QWidget *>("WorkArea")->height() > 150);
            saveShot(window, QString::fromLatin1(shots[i]));
            for (QToolButton *button : commands(page)) {
                if (!button->isVisibleTo(page))
                    continue;
                // Scrolls with zero margins; the button's rectangle, mapped into the viewport,
                // must then lie wholly inside it.
                page->ensureWidgetVisible(button, 0, 0);
                QApplication::processEvents();
                const QRect inViewport(button->mapTo(page->viewport(), QPoint(0, 0)), button->size());
                QVERIFY2(page->viewport()->rect().contains(inViewport),
                         qPrintable(QStringLiteral("%1 cannot be brought into sight").arg(button->objectName())));
            }
            // A page that scrolls sideways gets a second shot in its scrolled state and is then
            // scrolled back to the start.
            if (page->horizontalScrollBar()->maximum() > 0) {
                saveShot(window, QString::fromLatin1(shots[i]) + QStringLiteral("_scrolled"));
                page->horizontalScrollBar()->setValue(0);
            }
        }
    }

    // 1280 × 800, in Chinese and in English: every ribbon page shows all its
    // commands without scrolling, in every family. Screenshots of every page
    // at 1280 × 800 and 1024 × 600 in both languages.
    void everyPageFitsAWideScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QStringLiteral("Chinese");
        QTest::newRow("English") << QStringLiteral("English");
    }

    void everyPageFitsAWideScreen()
    {
        QFETCH(QString, language);
        // The shipped language files, as an installed station has them.
        qputenv("VELORA_LANG_DIR", QFile::encodeName(QStringLiteral(VELORA_SOURCE_DIR "/lang")));
        // The destructor unsets the variable on every way out, including a QVERIFY that returns
        // early.
        struct LanguageFolder {
            ~LanguageFolder() { qunsetenv("VELORA_LANG_DIR"); }
        } unsetAfterwards;
        Boxes boxes;
        QTemporaryDir dir;
        // Port and language are written before the window is built, so startUp reads both.
        IniFile settings(dir.filePath("ZADeriz.dat"));
        settings.setValue("SYSCONTROL", "NETPort", QString::number(freePort()));
        settings.setValue("SYSCONTROL", "Language", language);
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1280, 800));
        // The export button's text shows which language was loaded.
        QCOMPARE(window.findChild<QToolButton *>("S_Export")->text(),
                 language == QLatin1String("English") ? QStringLiteral("Export") : QStringLiteral("导出记录"));
        QStringList tooWide;
        for (int family = 0; family <= 11; ++family) {
            window.station().settings.DeviceType = family;
            window.applyFamilyView();
            for (int i = 0; i < window.ribbon().count(); ++i) {
                // Tabs hidden for the family are skipped.
                if (!window.ribbon().isTabVisible(i))
                    continue;
                window.ribbon().setCurrentIndex(i);
                QApplication::processEvents();
                auto *page = qobject_cast<RibbonPage *>(window.ribbon().widget(i));
                // A page is too wide when its content's minimum width exceeds the viewport or its
                // horizontal scroll bar has range; every case is collected, so one failure lists
                // them all.
                const int needed = page->widget()->minimumSizeHint().width();
                if (needed > page->viewport()->width() || page->horizontalScrollBar()->maximum() > 0)
                    tooWide << QStringLiteral("family %1: page %2 needs %3 of %4 pixels")
                                   .arg(family)
                                   .arg(page->objectName())
                                   .arg(needed)
                                   .arg(page->viewport()->width());
            }
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(language + QStringLiteral(": ") + tooWide.join(QStringLiteral("; "))));
        const char *names[5] = {"terminals", "real_time", "persons", "records", "usb_disk"};
        window.station().settings.DeviceType = 5;
        window.applyFamilyView();
        for (const QSize size : {QSize(1280, 800), QSize(1024, 600)}) {
            window.resize(size);
            // i < 5 keeps the index within the five names.
            for (int i = 0; i < window.ribbon().count() && i < 5; ++i) {
                window.ribbon().setCurrentIndex(i);
                QApplication::processEvents();
                saveShot(window, QStringLiteral("surface_%1x%2_%3_%4")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(language.toLower(), QLatin1String(names[i])));
            }
        }
    }

    // The scheme's ribbon colour fills every page, also the pages that scroll.
    void schemeColourFillsThePages()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each of the three schemes is checked on every tab.
        for (MainWindow::Scheme scheme : {MainWindow::Scheme::Black, MainWindow::Scheme::Silver, MainWindow::Scheme::Blue}) {
            window.setScheme(scheme);
            for (int i = 0; i < window.ribbon().count(); ++i) {
                window.ribbon().setCurrentIndex(i);
                QApplication::processEvents();
                auto *page = qobject_cast<RibbonPage *>(window.ribbon().widget(i));
                // Right below the groups' titles, where no group reaches.
                const QImage shot = window.grab().toImage();
                const QPoint at = page->viewport()->mapTo(&window, QPoint(page->viewport()->width() / 2,
                                                                         page->viewport()->height() - 2));
                // The point is scaled by the image's device pixel ratio because the grabbed image
                // counts physical pixels; name() compares the colours as #rrggbb.
                const QColor below = shot.pixelColor(at * shot.devicePixelRatio());
                QCOMPARE(below.name(), SchemeColours::of(scheme).ribbon.name());
            }
        }
    }

    // The application menu and the dialogs of this surface, for a person to look at.
    void screenshotsOfMenuAndDialogs()
    {
        Boxes boxes;
        StartedWindow w;
        MainWindow &window = *w.window;
        window.resize(1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenu *menu = window.ribbon().applicationMenu();
        // Popped up at window point (4, 24) in global coordinates, then waited on until exposed
        // before the grab.
        menu->popup(window.mapToGlobal(QPoint(4, 24)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        saveShot(*menu, "surface_application_menu");
        menu->hide();

        // Built straight from the station's settings rather than through the menu, so each dialog
        // can be shown without exec and grabbed.
        BaseParametersDialog base(BaseParameters::of(window.station().settings), {}, &window);
        base.show();
        QVERIFY(QTest::qWaitForWindowExposed(&base));
        saveShot(base, "surface_base_parameters");
        base.hide();

        DatabaseDialog db(window.station().settings.dbConnection(window.station().appDir), {}, &window);
        db.show();
        QVERIFY(QTest::qWaitForWindowExposed(&db));
        saveShot(db, "surface_database_sqlite");
        // Switching to the PostgreSQL choice and filling its fields captures that layout too.
        db.postgresButton().setChecked(true);
        db.hostField().setText("db.example");
        db.databaseField().setText("velora");
        db.userField().setText("clerk");
        db.passwordField().setText("secret");
        saveShot(db, "surface_database_postgres");
        db.hide();

        AboutDialog about(window.station().appDir.path(), "SQLite velora.sqlite3", &window);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        saveShot(about, "surface_about");
    }
};

QTEST_MAIN(TestCommandSurface)
#include "test_command_surface.moc"
