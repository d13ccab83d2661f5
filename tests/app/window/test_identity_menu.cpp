// The terminal list's menu offers the identity, message, photo and log
// commands in their places, as the station's family allows.

#include "app/window/main_window.h"
#include "app/window/terminals_tab.h"
#include "store/app_dir.h"
#include "ui/message_box.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestIdentityMenu : public QObject {
    Q_OBJECT
private slots:
    void menuOrderAndFamilies()
    {
        // The hook answers every message box yes without showing it; it is cleared at the end so
        // nothing later inherits it.
        SetMessageBoxHook([](MessageKind, const QString &, const QString &) { return true; });
        QTemporaryDir dir;
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        // Each entry pairs a DeviceType with the action names its menu must hide, in menu order.
        const struct {
            int family;
            QStringList hidden;
        } families[] = {{10, {"S_AttPic"}},
                        {0, {"S_Setlan", "S_OpenDoor", "S_Message", "S_AttPic", "S_DownLoadLog", "S_ListLog"}},
                        {3, {"S_AttPic", "S_DownLoadLog", "S_ListLog"}}};
        for (const auto &f : families) {
            window.station().settings.DeviceType = f.family;
            // The menu is built afresh after each DeviceType change, and the unique_ptr deletes it
            // at the end of each pass.
            std::unique_ptr<QMenu> menu(window.terminalsTab().makeTerminalMenu(&window));
            QStringList names;
            QStringList hidden;
            for (QAction *a : menu->actions()) {
                // Separators carry no object name, so they are left out of both lists.
                if (a->isSeparator())
                    continue;
                names << a->objectName();
                if (!a->isVisible())
                    hidden << a->objectName();
            }
            // The same eleven named actions appear in the same order for every family; families
            // differ only in which are hidden.
            QCOMPARE(names, (QStringList{"S_All", "S_Other", "S_MachineNumber", "S_Setlan", "S_UnitInfo", "S_OpenDoor",
                                         "S_Message", "S_AttPic", "S_ClearMG", "S_DownLoadLog", "S_ListLog"}));
            QCOMPARE(hidden, f.hidden);
            // Without a selected terminal row the per-terminal commands wait.
            QVERIFY(!menu->findChild<QAction *>("S_UnitInfo")->isEnabled());
            // Only family 10's menu is saved as a screenshot.
            if (f.family == 10) {
                QDir().mkpath(QStringLiteral("/tmp/shots-identity"));
                menu->grab().save(QStringLiteral("/tmp/shots-identity/terminal_menu.png"));
            }
        }
        SetMessageBoxHook({});
    }
};

QTEST_MAIN(TestIdentityMenu)
#include "test_identity_menu.moc"
