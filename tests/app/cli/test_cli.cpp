// velora-cli in-process: its output and exit codes against a simulated
// network terminal, in a station folder of its own.

#include "app/cli/cli.h"
#include "common/clock.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include "store/db/tdm.h"

#include <QTest>

#include <memory>

using namespace velora;

namespace {

struct Outcome {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// A station folder whose NETPort reaches terminal 1 ("前台", id 1, a simulated
// terminal at 127.0.0.2) and terminal 2 ("仓库", id 2, nothing at 127.0.0.3).
struct CliStation {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30, 0))};
    sim::SimTerminal device;
    sim::SimTcpServer server{device};
    bool ready = false;

    CliStation()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        QFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        if (!settings.open(QIODevice::WriteOnly))
            return;
        settings.write(QStringLiteral("[SYSCONTROL]\nNETPort=%1\nNET_RespTimeout=1\n").arg(port).toUtf8());
        settings.close();
        device.config().terminalId = 1;
        ready = server.listen(port, QStringLiteral("127.0.0.2")) &&
                run({"terminal", "add", "--number", "1", "--id", "1", "--name", "前台", "--link", "1", "--address",
                     "127.0.0.2"})
                        .exitCode == 0 &&
                run({"terminal", "add", "--number", "2", "--id", "2", "--name", "仓库", "--link", "1", "--address",
                     "127.0.0.3"})
                        .exitCode == 0;
    }

    Outcome run(const QStringList &arguments)
    {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Outcome o;
        o.exitCode = cli::run(QStringList{QStringLiteral("velora-cli"), QStringLiteral("--app-dir"), dir.path()} + arguments,
                              cli::Console{outStream, errStream, false, clock});
        outStream.flush();
        errStream.flush();
        o.out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        o.err = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return o;
    }

    // What the command did to the simulated terminal.
    QString effects() const
    {
        const auto &e = device.effects();
        return QStringLiteral("clock[%1] door %2").arg(QString::fromLatin1(e.clock.toHex(' ').toUpper())).arg(e.doorOpened);
    }
};

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        station = std::make_unique<CliStation>();
        QVERIFY(station->ready);
    }
    void cleanup() { station.reset(); }

    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::addColumn<QString>("effects");
        const QString untouched = QStringLiteral("clock[] door 0");

        QTest::newRow("terminal add")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "2", "--address", "3"}
            << 0 << QStringList{} << QStringList{} << untouched;
        QTest::newRow("terminal add without --name")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--link", "1"} << 2 << QStringList{}
            << QStringList{"terminal add: --name is required"} << untouched;
        QTest::newRow("terminal add, a line break in the name")
            << QStringList{"terminal", "add", "--number", "3", "--id", "3", "--name", "A\nB", "--link", "1", "--address",
                           "127.0.0.4"}
            << 2 << QStringList{} << QStringList{"机器名称不能包含换行、制表符等控制字符！"} << untouched;
        QTest::newRow("terminal add without --link")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门"} << 2 << QStringList{}
            << QStringList{"terminal add: --link is required"} << untouched;
        QTest::newRow("terminal add, RS485 without its port")
            << QStringList{"terminal", "add", "--number", "3", "--id", "9", "--name", "大门", "--link", "2"} << 2
            << QStringList{} << QStringList{"terminal add: an RS485 terminal needs --address 1-8 (its COM port)"}
            << untouched;
        QTest::newRow("terminal list")
            << QStringList{"terminal", "list"} << 0
            << QStringList{"number\tname\tid\tlink\taddress\tgroup\tstatus_mode", "1\t前台\t1\t1\t127.0.0.2\t0\t0",
                           "2\t仓库\t2\t1\t127.0.0.3\t0\t0"}
            << QStringList{} << untouched;
        QTest::newRow("records download, terminal unreachable")
            << QStringList{"records", "download", "--terminals", "2"} << 1
            << QStringList{"[2026-03-02 09:30:00]2[仓库]读取考勤记录...", "[2026-03-02 09:30:00]2[仓库]连接不到机器"}
            << QStringList{} << untouched;
        QTest::newRow("sync-time")
            << QStringList{"sync-time", "--terminals", "1"} << 0
            << QStringList{"[2026-03-02 09:30:00]同步考勤机时间...", "[2026-03-02 09:30:00]1[前台]同步时间成功"}
            << QStringList{} << QStringLiteral("clock[1A 03 02 09 1E 00] door 0");
        QTest::newRow("open-door")
            << QStringList{"open-door", "--terminal", "1"} << 0
            << QStringList{"[2026-03-02 09:30:00]1[前台]软件开门成功"} << QStringList{}
            << QStringLiteral("clock[] door 1");
        QTest::newRow("open-door without --terminal")
            << QStringList{"open-door"} << 2 << QStringList{} << QStringList{"--terminal N is required"} << untouched;
        QTest::newRow("probe")
            << QStringList{"probe", "--link", "1", "--address", "127.0.0.2", "--id", "1"} << 0
            << QStringList{"0x48 ok: A5 00 00 00 01 C8 00 00 08 52 31 36 2B 00 00 00 00 1F 3C",
                           "0x30 ok: A5 00 00 00 01 B0 00 00 12 56 31 2E 30 30 2E 38 30 00 00 00 00 00 00 00 00 00 00 7D 87",
                           "0x3c ok: A5 00 00 00 01 BC 00 00 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E4 F6"}
            << QStringList{} << untouched;
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << 2 << QStringList{} << QStringList{"unknown command; try --help"} << untouched;
        QTest::newRow("no command")
            << QStringList{} << 2 << QStringList{} << QStringList{"unknown command; try --help"} << untouched;
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QFETCH(QString, effects);
        const Outcome o = station->run(arguments);
        QCOMPARE(o.out, out);
        QCOMPARE(o.err, err);
        QCOMPARE(o.exitCode, exitCode);
        QCOMPARE(station->effects(), effects);
    }

    // What is wrong with the settings file is told on standard error; the command still runs.
    void settingsProblemsAreTold()
    {
        QFile settings(station->dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[SYSCONTROL]\nNETPort=99999\n");
        settings.close();
        const Outcome o = station->run({"terminal", "list"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.err.size(), 1);
        QVERIFY2(o.err.first().contains(QStringLiteral("NETPort=99999")), qPrintable(o.err.first()));
        QCOMPARE(o.out.size(), 3);
    }

    // A damaged database page ends a query with a line that names the database, never with part of the rows.
    void damagedDatabaseEndsTheQuery()
    {
        const QString file = station->dir.filePath(QStringLiteral("velora.sqlite3"));
        {
            TDM dm;
            QVERIFY(dm.open(DbConnection::defaultFor(station->dir.path())));
            QVERIFY(dm.database().transaction());
            for (int i = 0; i < 20000; ++i)
                QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,CheckTime,CheckType,Sensorid) values(?,?,'I','1')"),
                               {QString::number(1000 + i % 50), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60)})
                            .isActive());
            QVERIFY(dm.database().commit());
            dm.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(size > 400000);
        f.seek(size / 3);
        f.write(QByteArray(int(size / 3), '\xA5'));
        f.close();
        const Outcome o = station->run({"records", "query", "--from", "2026-01-01", "--to", "2026-02-28"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.out.isEmpty(), qPrintable(o.out.value(0)));
        QVERIFY2(o.err.join(' ').contains(file) && o.err.join(' ').contains(QStringLiteral("damaged")),
                 qPrintable(o.err.join('\n')));
    }

    // Downloaded records are stored once: the query shows them, the next download finds none.
    void recordsDownloadThenQuery()
    {
        station->device.generateRecords(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 2);
        Outcome o = station->run({"records", "download", "--terminals", "1"});
        QCOMPARE(o.out, (QStringList{"[2026-03-02 09:30:00]1[前台]读取考勤记录...",
                                     "[2026-03-02 09:30:00]1[前台]读取考勤记录完成，记录总数：3 ，读取成功：3 "}));
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(station->device.newRecordCount(), 0);

        o = station->run({"records", "query", "--from", "2026-03-02", "--to", "2026-03-02"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.value(0), QStringLiteral("编号\t姓名\t日期/时间\t状态\t状态说明\t机器号\t机器序列号\t机器名称\t部门\t职务\t工作码\t比对方式"));
        // Person, time, terminal number and name of each row.
        QStringList rows;
        for (const QString &line : o.out.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            rows << QStringList{cells.value(0), cells.value(2), cells.value(5), cells.value(7)}.join(QLatin1Char(' '));
        }
        QCOMPARE(rows, (QStringList{"1 2026-03-02 08:00:00 1 前台", "1 2026-03-02 08:02:00 1 前台",
                                    "2 2026-03-02 08:01:00 1 前台"}));

        // The last day there is still bounds the query.
        o = station->run({"records", "query", "--from", "2026-03-01", "--to", "9999-12-31"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.size(), 4);

        o = station->run({"records", "download", "--terminals", "1"});
        QCOMPARE(o.out, (QStringList{"[2026-03-02 09:30:00]1[前台]读取考勤记录...", "[2026-03-02 09:30:00]1[前台]没有新记录"}));
        QCOMPARE(o.exitCode, 0);
    }

    // Departments by name, the persons of a branch, and terminals granted and revoked.
    void departmentsAndPersons()
    {
        QCOMPARE(station->run({"departments", "add", "--name", "销售部"}).out, QStringList{"2"});
        QCOMPARE(station->run({"departments", "add", "--name", "北区", "--parent", "销售部"}).exitCode, 0);
        Outcome o = station->run({"departments", "add", "--name", "北区"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"输入的部门名称与已有部门重复！"});
        QCOMPARE(station->run({"departments", "list"}).out,
                 (QStringList{"deptid\tparent\tpath", "1\t0\t总公司", "2\t1\t总公司/销售部", "3\t2\t总公司/销售部/北区"}));
        {
            TDM dm;
            QVERIFY(dm.open(DbConnection::defaultFor(station->dir.path())));
            for (const auto &[id, name, dept] : {std::tuple{"7", "O'Neil", 3}, std::tuple{"8", "李四", 2}, std::tuple{"9", "王五", 1}})
                QVERIFY(dm.run("Insert into Userinfo(Userid,Name,Deptid) Values(:a,:b,:c)", {id, name, dept}).isActive());
        }
        QFile templateFile(station->dir.filePath("Template/7_1.tmr"));
        QVERIFY(templateFile.open(QIODevice::WriteOnly));
        templateFile.close();

        QCOMPARE(station->run({"persons", "grant", "--persons", "7,8", "--terminals", "2,1"}).exitCode, 0);
        QCOMPARE(station->run({"persons", "revoke", "--persons", "8", "--terminals", "1"}).exitCode, 0);
        o = station->run({"persons", "list", "--dept", "销售部"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, (QStringList{"userid\tname\tcardnum\tdeptid\tadministrator\tterminals\tfingerprints\tpassword",
                                     "7\tO'Neil\t\t3\tno\t1,2\t2\tno", "8\t李四\t\t2\tno\t2\t\tno"}));
        QCOMPARE(station->run({"persons", "list"}).out.size(), 4);

        o = station->run({"persons", "grant", "--persons", "7,70", "--terminals", "1"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"no such person: 70; \"persons list\" shows them"});
        o = station->run({"persons", "grant", "--persons", "7", "--terminals", "5"});
        QCOMPARE(o.err, QStringList{"not registered: 5; \"terminal list\" shows the terminals"});
        QCOMPARE(station->run({"persons", "grant", "--persons", "7"}).exitCode, 2);

        QCOMPARE(station->run({"departments", "delete", "--dept", "销售部", "--yes"}).err,
                 QStringList{"\"销售部\" has departments below it: delete or move those first"});
        QCOMPARE(station->run({"departments", "delete", "--dept", "北区"}).exitCode, 2);
        QCOMPARE(station->run({"departments", "rename", "--dept", "北区", "--name", "北区一组"}).exitCode, 0);
        QCOMPARE(station->run({"departments", "delete", "--dept", "北区一组", "--yes"}).exitCode, 0);
        // Person 7 moved up to 销售部.
        QCOMPARE(station->run({"persons", "list", "--dept", "销售部"}).out.value(1).split('\t').value(3), QStringLiteral("2"));
        o = station->run({"persons", "list", "--dept", "北区一组"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{"no department is named \"北区一组\"; \"departments list\" shows them"});
    }

private:
    std::unique_ptr<CliStation> station;
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
