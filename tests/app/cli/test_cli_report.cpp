// velora-cli's daily attendance summary in-process, in a station folder of its own.

#include "cli_station.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

// The station folder, its clock and run() come from CliStationFolder.
class TestCliReport : public QObject, private test::CliStationFolder {
    Q_OBJECT

public:
    // The fixed clock lies a week after the check-in day, so the report reads past days only.
    TestCliReport() : CliStationFolder(QDateTime(QDate(2026, 3, 9), QTime(9, 30, 0))) {}

private slots:
    // Runs once before all test functions; every report test reads the same database and settings.
    void initTestCase()
    {
        TDM dm;
        QString error;
        QVERIFY2(dm.open(DbConnection::defaultFor(dir.path()), &error), qPrintable(error));
        // The schema is brought up to date before any row is inserted into it.
        UpgradeSchema(dm);
        StatusCache cache;
        QVERIFY(SeedStatus(dm, cache));
        QVERIFY(dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('总公司',0)")).isActive());
        // The Deptid values 2 and 3 given to the persons below rely on the three Dept rows getting
        // ids 1, 2 and 3 in insertion order.
        QVERIFY(dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('生产部',1)")).isActive());
        QVERIFY(dm.run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values('行政部',1)")).isActive());
        QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values('1','甲',2)")).isActive());
        QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values('2','乙',3)")).isActive());
        // Person 1 checks in and out, person 2 only checks in, which gives the two report lines
        // that differ.
        for (const auto &[userid, time, status] :
             {std::tuple{"1", "2026-03-02 08:50:00", "I"}, {"1", "2026-03-02 18:10:00", "O"}, {"2", "2026-03-02 09:30:00", "I"}})
            QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values(?,?,?,'1')"),
                           {QString::fromLatin1(userid), QString::fromLatin1(time), QString::fromLatin1(status)})
                        .isActive());
        // The database is closed before the commands open it themselves.
        dm.close();
        QFile settings(dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The QFile destructor closes the file when the function ends, so the start time is on
        // disk before the first command runs.
        settings.write("[Attendance]\nWorkStart=09:15\n");
    }

    void reportCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("err");
        const QStringList day{"report", "daily", "--from", "2026-03-02", "--to", "2026-03-02"};
        // The header lines end in CR LF, as the report writes them.
        const QString header = QStringLiteral("部门\t编号\t姓名\t日期\t星期\t首次签到\t最后签退\t在岗时长\t打卡次数\t标记\r\n");
        // The rules of the settings file count: 09:30 is late after a start at 09:15.
        QTest::newRow("everyone")
            << day + QStringList{"--format", "txt", "-o", "-"} << 0
            << header + QStringLiteral("生产部\t1\t甲\t2026-03-02\t周一\t08:50:00\t18:10:00\t9:20\t2\t\r\n"
                                       "行政部\t2\t乙\t2026-03-02\t周一\t09:30:00\t\t\t1\t单次打卡、有签到无签退、迟到\r\n")
            << QStringList{};
        // Only the named department's person is reported.
        QTest::newRow("one department") << day + QStringList{"--dept", "行政部", "--format", "csv", "--separator", ";", "-o", "-"}
                                        << 0
                                        << QStringLiteral("部门,编号,姓名,日期,星期,首次签到,最后签退,在岗时长,打卡次数,标记\r\n"
                                                          "行政部,2,乙,2026-03-02,周一,09:30:00,,,1,单次打卡、有签到无签退、迟到\r\n")
                                        << QStringList{};
        // An unknown department is work that cannot be done (1), and the message points to the
        // list of departments.
        QTest::newRow("unknown department")
            << day + QStringList{"--dept", "后勤部", "--format", "csv", "-o", "-"} << 1 << ""
            << QStringList{"no department is named \"后勤部\"; \"departments list\" shows them"};
        // Every usage error below ends in 2 and prints nothing on standard output.
        QTest::newRow("no format") << day + QStringList{"-o", "-"} << 2 << ""
                                   << QStringList{"report daily: --format is csv, xlsx, pdf or txt"};
        QTest::newRow("days backwards")
            << QStringList{"report", "daily", "--from", "2026-03-02", "--to", "2026-03-01", "--format", "csv", "-o", "-"} << 2
            << "" << QStringList{"report daily: --to is before --from; give the first day, then the last"};
        // Binary formats cannot go to standard output, so -o - is refused for pdf.
        QTest::newRow("pdf to standard output") << day + QStringList{"--format", "pdf", "-o", "-"} << 2 << ""
                                                << QStringList{"report daily: xlsx and pdf go to a file: give -o FILE"};
    }
    void reportCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        // Standard error is compared first, so a failing run shows its message before the other
        // checks.
        const CliOutcome o = run(arguments);
        QCOMPARE(o.err, err);
        QCOMPARE(o.outText, out);
        QCOMPARE(o.exitCode, exitCode);
    }

    // A PDF and a workbook land in their files; an existing file needs --yes.
    void files()
    {
        // Both formats are written to files, in turn, with the same steps.
        for (const char *format : {"pdf", "xlsx"}) {
            const QString path = dir.filePath(QStringLiteral("week.") + QLatin1String(format));
            const QStringList arguments{"report", "daily", "--from", "2026-03-02", "--to", "2026-03-08", "--format",
                                        QLatin1String(format), "-o", path};
            CliOutcome o = run(arguments);
            QCOMPARE(o.exitCode, 0);
            // More than 1000 bytes tells a written report apart from an empty or truncated file.
            QVERIFY(QFile(path).size() > 1000);
            o = run(arguments);
            QCOMPARE(o.exitCode, 2);
            // A second run to the same path is refused with 2 and names the file.
            QCOMPARE(o.err, QStringList{QStringLiteral("report daily: %1 exists; add --yes to replace it").arg(path)});
            // With --yes the same command replaces the file and succeeds.
            QCOMPARE(run(arguments + QStringList{"--yes"}).exitCode, 0);
        }
        QFile pdf(dir.filePath(QStringLiteral("week.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The first five bytes of a PDF file are "%PDF-".
        QVERIFY(pdf.read(5) == "%PDF-");
    }
};

QTEST_MAIN(TestCliReport)
#include "test_cli_report.moc"
