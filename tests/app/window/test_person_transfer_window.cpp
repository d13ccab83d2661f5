// "备份人员" and "恢复人员" of the terminal tab run the person transfers in the
// window, against a simulated network terminal.

#include "app/window/main_window.h"
#include "common/ini_file.h"
#include "link/command_codes.h"
#include "sim_persons.h"
#include "sim_transports.h"
#include "store/db/tdm.h"
#include "store/terminal_registry.h"
#include "ui/message_box.h"

#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velora;
using sim::SimPersons;

class TestPersonTransferWindow : public QObject {
    Q_OBJECT
private slots:
    void backupAndRestoreFromTheRibbon()
    {
        QStringList boxes;
        SetMessageBoxHook([&boxes](MessageKind, const QString &, const QString &text) {
            boxes << text;
            return true;
        });
        QTemporaryDir dir;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        IniFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NETPort"), QString::number(port)));
        QVERIFY(settings.setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("NET_RespTimeout"), QStringLiteral("1")));
        sim::SimTerminal device;
        device.config().firmware = "V1.53.80";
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
        QCOMPARE(TerminalRegistry(window.station().tdm.database()).add(form), TerminalRegistry::Result::Saved);
        window.station().loadTerminalList();

        window.findChild<QToolButton *>(QStringLiteral("S_Backup"))->click();
        QSqlQuery persons = window.station().tdm.run(QStringLiteral("Select count(*) from Userinfo"));
        QVERIFY(persons.next());
        QCOMPARE(persons.value(0).toInt(), 3);
        QCOMPARE(boxes.size(), 1);  // the confirmation

        device.group<SimPersons>().persons.clear();
        window.findChild<QToolButton *>(QStringLiteral("S_Restore"))->click();
        QCOMPARE(device.group<SimPersons>().persons.size(), 3);
        QCOMPARE(device.group<SimPersons>().find(2)->templates.value(1), SimPersons::templateFor(2, 1));
        SetMessageBoxHook({});
    }
};

QTEST_MAIN(TestPersonTransferWindow)
#include "test_person_transfer_window.moc"
