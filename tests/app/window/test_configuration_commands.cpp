// Where the window puts the configuration commands, and what they do with
// and without a ticked terminal.
#include "app/window/main_window.h"
#include "app/window/ribbon.h"
#include "app/window/terminals_tab.h"
#include "common/ini_file.h"
#include "sim_terminal.h"
#include "sim_transports.h"
#include "store/terminal_registry.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QToolButton>

using namespace velora;

class TestConfigurationCommands : public QObject {
    Q_OBJECT
private slots:
    // Each of the four ribbon commands and the application menu's status command is run twice:
    // first with an empty terminal list, then with one terminal registered against a simulated
    // device.
    void commandsOpenTheirDialogs()
    {
        QTemporaryDir dir;
        QTcpServer probe;
        // Listening on port 0 makes the system pick a free port. The probe is closed at once so
        // the simulated terminal can take that port, and the same number is written as NETPort so
        // the station and the simulated device agree on it.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        IniFile(QDir(dir.path()).filePath("ZADeriz.dat")).setValue("SYSCONTROL", "NETPort", QString::number(port));
        sim::SimTerminal device;
        sim::SimTcpServer server{device};
        QVERIFY(server.listen(port, "127.0.0.2"));
        QStringList boxes;
        // Collects the text of every message box so each command's reply can be compared; the
        // lambda holds a reference to the local list.
        SetMessageBoxHook([&boxes](MessageKind, const QString &, const QString &text) {
            boxes << text;
            return true;
        });
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        // No terminal is registered yet, so each click is expected to end in the same message-box
        // text rather than a dialog.
        for (const char *name : {"S_Set", "S_SetRing", "S_SetGroup", "S_Status"}) {
            QToolButton *button = window.ribbon().page("RibbonTab1")->findChild<QToolButton *>(name);
            QVERIFY2(button, name);
            button->click();
            QCOMPARE(boxes.last(), QStringLiteral("尚未选择考勤机！"));
        }
        // The status-list command lives in the application menu, not on the ribbon page.
        QAction *statuses = window.ribbon().applicationMenu()->findChild<QAction *>("S_State");
        QVERIFY(statuses);
        // After "基本参数设置", as the menu lists them.
        QCOMPARE(window.ribbon().applicationMenu()->actions().value(1), statuses);

        TerminalForm form;
        form.number = "1";
        form.id = "1";
        form.name = "前台";
        form.linkMode = 1;
        form.ip = "127.0.0.2";
        QVERIFY(TerminalRegistry(window.station().tdm.database()).add(form) == TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();
        QStringList opened;
        // A dialog that reads the terminal first may take a while to show: look again until it does.
        std::function<void()> closeNextDialog = [&opened, &closeNextDialog] {
            QTimer::singleShot(50, [&opened, &closeNextDialog] {
                if (QWidget *dialog = QApplication::activeModalWidget()) {
                    opened << dialog->objectName();
                    qobject_cast<QDialog *>(dialog)->reject();
                } else {
                    closeNextDialog();
                }
            });
        };
        // Armed before each click, so exactly one pending check meets each dialog.
        for (const char *name : {"S_Set", "S_SetRing", "S_SetGroup", "S_Status"}) {
            closeNextDialog();
            window.ribbon().page("RibbonTab1")->findChild<QToolButton *>(name)->click();
        }
        closeNextDialog();
        statuses->trigger();
        // Five names in the order the commands ran: four from the ribbon, then the menu action.
        QCOMPARE(opened, (QStringList{"FrmSet", "FrmSetRing", "FrmSetGroup", "FrmSetStatus", "FrmStatus"}));
        // The parameters dialog read the terminal when it opened.
        QVERIFY(!device.requestLog().isEmpty());
        // Cleared before return because the hook holds a reference to the local list, which goes
        // out of scope here.
        SetMessageBoxHook({});
    }
};

QTEST_MAIN(TestConfigurationCommands)
#include "test_configuration_commands.moc"
