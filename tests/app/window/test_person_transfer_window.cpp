// "备份人员" and "恢复人员" of the terminal tab and "机器间同步" of the persons
// tab run the person transfers in the window, against simulated network terminals.

#include "app/window/main_window.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon.h"
#include "common/ini_file.h"
#include "personnel/person_grid_model.h"
#include "link/command_codes.h"
#include "sim_persons.h"
#include "sim_transports.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"
#include "ui/message_box.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velora;
using sim::SimPersons;

// Records the text of every message box and answers each one with true, so the backup confirmation
// goes through without a modal dialog waiting for a click.
class TestPersonTransferWindow : public QObject {
    Q_OBJECT
private slots:
    void backupAndRestoreFromTheRibbon()
    {
        // The hook collects box texts in order; the checks below count them to show the backup
        // raised exactly one box and the restore none.
        QStringList boxes;
        SetMessageBoxHook([&boxes](MessageKind, const QString &, const QString &text) {
            boxes << text;
            return true;
        });
        QTemporaryDir dir;
        // Listening on port 0 lets the system pick a free TCP port; the number is read and the
        // probe closed so that the simulated terminal and the window's settings can both use that
        // same port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        // The settings file goes into the temporary app dir before the window is built on that
        // dir, giving it the shared port and a response timeout of 1.
        IniFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(port)));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NET_RespTimeout"), QStringLiteral("1")));
        sim::SimTerminal device;
        device.config().firmware = "V1.53.80";
        // Going by the restore check below, this enrols three persons with a template for finger
        // 1, so person 2's finger 1 must come back equal to templateFor(2, 1).
        device.group<SimPersons>().enrolMany(3, 1, {1});
        sim::SimTcpServer simServer{device};
        QVERIFY(simServer.listen(port, QStringLiteral("127.0.0.2")));

        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        TerminalForm form;
        form.number = QStringLiteral("1");
        form.name = QStringLiteral("前台");
        form.id = QStringLiteral("1");
        form.linkMode = int(LinkMode::Tcp);
        form.ip = QStringLiteral("127.0.0.2");
        // Saved into the window's own database as terminal 1 over TCP; loadTerminalList then
        // reloads the station's list from the database so the ribbon commands see the new row.
        QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(form), TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();

        // A backup of the three enrolled persons must land in Userinfo, three rows in all.
        window.findChild<QToolButton *>(QStringLiteral("S_Backup"))->click();
        QSqlQuery persons = window.station().tdm.run(QStringLiteral("Select count(*) from Userinfo"));
        QVERIFY(persons.next());
        QCOMPARE(persons.value(0).toInt(), 3);
        QCOMPARE(boxes.size(), 1);  // the confirmation

        // Emptying the device first means the count of three after the restore can only come from
        // what the window sent back.
        device.group<SimPersons>().persons.clear();
        window.findChild<QToolButton *>(QStringLiteral("S_Restore"))->click();
        QCOMPARE(device.group<SimPersons>().persons.size(), 3);
        QCOMPARE(device.group<SimPersons>().find(2)->templates.value(1), SimPersons::templateFor(2, 1));
        // The hook captures the local list by reference, so it is cleared before that list goes
        // out of scope.
        SetMessageBoxHook({});
    }

    // "机器间同步": the persons and fingerprints of the terminal selected in the
    // list go to the other ticked terminals, after the operator agreed; the
    // ticks stay as they were and the grid shows the copied persons.
    void syncCopiesTheSelectedTerminalToTheTickedOnes()
    {
        QStringList boxes;
        bool answer = true;
        // The same hook serves every click; flipping answer between clicks decides whether the
        // confirmation is accepted or declined.
        SetMessageBoxHook([&boxes, &answer](MessageKind, const QString &, const QString &text) {
            boxes << text;
            return answer;
        });
        QTemporaryDir dir;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        IniFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(port)));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NET_RespTimeout"), QStringLiteral("1")));
        sim::SimTerminal front;
        sim::SimTerminal store;
        for (auto *t : {&front, &store})
            t->config().firmware = "V1.53.80";
        // Terminal ids 1 and 2 match the form ids registered below, so the window addresses each
        // simulator under the right number.
        front.config().terminalId = 1;
        store.config().terminalId = 2;
        // Six persons with templates for fingers 1 and 2 on the source, as the later check of
        // person 6 finger 2 on the copy expects.
        front.group<SimPersons>().enrolMany(6, 1, {1, 2});
        sim::SimTcpServer frontServer{front};
        sim::SimTcpServer storeServer{store};
        QVERIFY(frontServer.listen(port, QStringLiteral("127.0.0.2")));
        QVERIFY(storeServer.listen(port, QStringLiteral("127.0.0.3")));

        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        int n = 1;
        for (const char16_t *name : {u"前台", u"仓库"}) {
            TerminalForm form;
            form.number = QString::number(n);
            form.name = QString::fromUtf16(name);
            form.id = QString::number(n);
            form.linkMode = int(LinkMode::Tcp);
            form.ip = QStringLiteral("127.0.0.%1").arg(n + 1);
            QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(form), TerminalRegistry::Result::Saved);
            ++n;
        }
        window.station().loadTerminalList();
        window.ribbon().setCurrentIndex(MainWindow::PersonsPage);
        auto *sync = window.findChild<QToolButton *>(QStringLiteral("S_SyncTerminals"));
        QVERIFY(sync);
        QCOMPARE(sync->text(), QStringLiteral("机器间同步"));
        TerminalList &list = window.station().list;

        // No terminal selected, or none ticked but the selected one: the operator hears what is missing.
        window.setCurrentTerminalRow(-1);
        // Every row is ticked here, so the only thing missing is the selection and the first box
        // must ask for it.
        list.tickAll();
        sync->click();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.last().startsWith(QStringLiteral("请先在考勤机列表中选中")));
        window.setCurrentTerminalRow(0);
        list.setTicked(1, false);
        sync->click();
        QCOMPARE(boxes.last(), QStringLiteral("请勾选要复制到的考勤机（选中的考勤机 1[前台] 除外）。"));
        // Declined: nothing is read or sent.
        list.setTicked(1, true);
        answer = false;
        sync->click();
        QCOMPARE(boxes.last(), QStringLiteral("将考勤机 1[前台] 的人员和指纹复制到考勤机 2[仓库]？"));
        QCOMPARE(store.group<SimPersons>().persons.size(), 0);

        answer = true;
        // Counted before the accepted run so the check after it proves that one box, the
        // confirmation, was the only one raised.
        const int asked = static_cast<int>(boxes.size());
        sync->click();
        QCOMPARE(boxes.size(), asked + 1);  // the confirmation only
        SimPersons &copy = store.group<SimPersons>();
        QCOMPARE(copy.persons.size(), 6);
        QCOMPARE(copy.find(6)->templates.value(2), SimPersons::templateFor(6, 2));
        // The copy is also recorded in the window's database: six UserPower rows for terminal 2.
        QSqlQuery powers = window.station().tdm.run(QStringLiteral("Select count(*) from UserPower where ClientNumber='2'"));
        QVERIFY(powers.next());
        QCOMPARE(powers.value(0).toInt(), 6);
        QCOMPARE(list.tickedRows(), (QList<int>{0, 1}));
        QCOMPARE(window.personsTab().personModel().rowCount(), 6);
        QVERIFY(window.messagePane().toPlainText().contains(QStringLiteral("2[仓库]")));
        QVERIFY(!window.messagePane().toPlainText().contains(QStringLiteral("并非每台考勤机")));

        // A source that cannot be read sends nothing and says so.
        TerminalRow source = list.row(0);
        source.address = QStringLiteral("127.0.0.1:1");  // nothing listens there
        list.updateRow(0, source);
        copy.persons.clear();
        sync->click();
        QCOMPARE(copy.persons.size(), 0);
        QVERIFY(window.messagePane().toPlainText().contains(QStringLiteral("未能读取考勤机 1[前台] 的人员，没有发送任何人员")));
        QCOMPARE(list.tickedRows(), (QList<int>{0, 1}));
        SetMessageBoxHook({});
    }
};

QTEST_MAIN(TestPersonTransferWindow)
#include "test_person_transfer_window.moc"
