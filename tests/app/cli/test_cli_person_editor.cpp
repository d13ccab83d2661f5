// velora-cli's persons add, edit, show, remove and import, in-process, in a
// station folder of their own (no terminal is reached).
#include "cli_station.h"
#include "personnel/template_path.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

namespace {

// Each test builds its own station of one device family, with two registered terminals and one
// department, so its person commands have terminal numbers to assign and a department to name.
struct CliStation : test::CliStationFolder {
    explicit CliStation(int family)
    {
        // The family number goes into the settings file as DeviceType; the tests below show that
        // it decides which --verify values, card numbers and fingerprint scans the commands
        // accept.
        QVERIFY(writeSettings(QStringLiteral("[System]\nDeviceType=%1\n").arg(family)));
        // Terminals "1" and "2" are what --terminals 1,2 names below; number 9 is not registered,
        // which the refusal table relies on.
        for (const char *number : {"1", "2"})
            QCOMPARE(addTerminal(number, QStringLiteral("T%1").arg(number), "127.0.0.9"), 0);
        // This department is the one --dept and the import's department column may name; the
        // refusal table shows another name ending in exit code 1.
        QCOMPARE(run({"departments", "add", "--name", QStringLiteral("销售部")}).exitCode, 0);
    }

    // "persons show" as key → value.
    QMap<QString, QString> show(const QString &person)
    {
        // Each output line is split at its first tab: the text before it is the key and the whole
        // rest, tabs included, the value; a repeated key keeps its last value.
        QMap<QString, QString> fields;
        for (const QString &line : run({"persons", "show", "--person", person}).out)
            fields.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
        // For a person that does not exist the map has no "person" key, which the check after the
        // refusal table uses.
        return fields;
    }
};

} // namespace

class TestCliPersonEditor : public QObject {
    Q_OBJECT
private slots:
    void addShowEditRemove()
    {
        // Family 3 is the one that keeps a given --verify value unchanged, so the later refusal of
        // --verify 4 is about its range, not the family.
        CliStation st(3);
        const QString picture = st.dir.filePath(QStringLiteral("face.png"));
        // 300 by 400 pixels come back from show as 100x133, a third of each side with the fraction
        // dropped (400 / 3 = 133.3).
        QImage image(300, 400, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        // Every field is given at once, so each value that show reports below can be matched
        // against what was passed.
        CliOutcome o = st.run({"persons", "add", "--person", "1001", "--name", QStringLiteral("张三"), "--card", "123",
                            "--password", "88", "--dept", QStringLiteral("销售部"), "--address", QStringLiteral("北京路1号"),
                            "--terminals", "1,2", "--birthday", "1990-01-02", "--user-type", "admin", "--verify", "2",
                            "--photo", picture});
        // On failure the message carries the command's standard error, which says which option was
        // refused.
        QVERIFY2(o.exitCode == 0, qPrintable(o.err.join('\n')));
        QMap<QString, QString> p = st.show(QStringLiteral("1001"));
        QCOMPARE(p.value("name"), QStringLiteral("张三"));
        QCOMPARE(p.value("card"), QStringLiteral("123"));
        QCOMPARE(p.value("address"), QStringLiteral("北京路1号"));
        QCOMPARE(p.value("birthday"), QStringLiteral("1990-01-02"));
        // No --employ-date was given, so show reports an empty value.
        QCOMPARE(p.value("employ-date"), QString());
        QCOMPARE(p.value("user-type"), QStringLiteral("admin"));
        // No group option was passed; show reports 1 for it.
        QCOMPARE(p.value("group"), QStringLiteral("1"));
        QCOMPARE(p.value("userflag"), QStringLiteral("2"));  // family 3 keeps the item as it is
        QCOMPARE(p.value("photo"), QStringLiteral("100x133 bitmap"));
        o = st.run({"persons", "list"});
        QVERIFY(o.out.value(1).startsWith(QStringLiteral("1001\t张三\t123\t")));
        // The yes column is followed by the terminals the person was assigned to, in the order
        // given.
        QVERIFY(o.out.value(1).contains(QStringLiteral("\tyes\t1,2\t")));

        // Refusals say what is wrong and end with exit code 1 when the work cannot be
        // done, 2 when an option's value is none it takes.
        const struct {
            // Arguments of one refused command, run as they stand.
            QStringList args;
            // Expected exit code: 1 for work that cannot be done, 2 for a value the option does
            // not take.
            int code;
            // Text the standard error must contain.
            QString says;
        } refused[] = {
            {{"persons", "add", "--person", "0123"}, 2, QStringLiteral("人员编号首位不能是0")},
            {{"persons", "add", "--person", "1001"}, 1, QStringLiteral("输入的人员编号已经存在")},
            {{"persons", "add", "--person", "1234567"}, 2, QStringLiteral("at most 6 digits")},
            {{"persons", "add"}, 2, QStringLiteral("--person")},
            {{"persons", "add", "--person", "1002", "--card", "123"}, 1, QStringLiteral("输入的卡号已经存在")},
            {{"persons", "add", "--person", "1002", "--terminals", "9"}, 1, QStringLiteral("not registered: 9")},
            {{"persons", "add", "--person", "1002", "--birthday", "1990-13-01"}, 2, QStringLiteral("yyyy-MM-dd")},
            {{"persons", "add", "--person", "1002", "--dept", QStringLiteral("无")}, 1, QStringLiteral("departments list")},
            {{"persons", "add", "--person", "1002", "--verify", "4"}, 2, QStringLiteral("--verify")},
            {{"persons", "add", "--person", "1002", "--employ-date", "2020-02-30"}, 2, QStringLiteral("--employ-date")},
            {{"persons", "add", "--person", "12a"}, 2, QStringLiteral("digits only")},
            {{"persons", "edit", "--person", "1001", "--birthday", "yesterday"}, 2, QStringLiteral("--birthday")},
            {{"persons", "edit", "--person", "4040"}, 1, QStringLiteral("输入的人员编号不存在")},
            {{"persons", "remove", "--persons", "1001"}, 2, QStringLiteral("--yes")},
        };
        // All cases run against the same station, where 1001 and its card 123 already exist, which
        // is why the duplicate number and card end in 1 while the malformed values end in 2.
        for (const auto &r : refused) {
            o = st.run(r.args);
            // The message names the command that gave the wrong exit code.
            QVERIFY2(o.exitCode == r.code, qPrintable(r.args.join(' ') + QStringLiteral(": ") + o.err.join('\n')));
            QVERIFY2(o.err.join('\n').contains(r.says), qPrintable(o.err.join('\n')));
        }
        // Several cases got past the number check and failed later (card, terminal, department);
        // none of them may have left person 1002 behind.
        QVERIFY(!st.show(QStringLiteral("1002")).contains("person"));

        // Editing changes only the fields given; an empty value clears one.
        o = st.run({"persons", "edit", "--person", "1001", "--card", "", "--mobile", "13900000000", "--photo", "",
                    "--user-type", "user"});
        // Card and photo are passed as empty strings to clear them; name and address are not
        // passed and must stay.
        QVERIFY2(o.exitCode == 0, qPrintable(o.err.join('\n')));
        p = st.show(QStringLiteral("1001"));
        QCOMPARE(p.value("card"), QString());
        QCOMPARE(p.value("mobile"), QStringLiteral("13900000000"));
        QCOMPARE(p.value("name"), QStringLiteral("张三"));
        QCOMPARE(p.value("address"), QStringLiteral("北京路1号"));
        QCOMPARE(p.value("photo"), QString());
        // The user type can be lowered as well as set on add.
        QCOMPARE(p.value("user-type"), QStringLiteral("user"));

        // Removing takes the person's fingerprints with it.
        QDir().mkpath(TemplateFolder(st.dir.path()));
        // TemplatePath gives the fingerprint file of person 1001, finger 1; an empty file is
        // enough, because removal only has to delete it.
        QFile finger(TemplatePath(st.dir.path(), 1001, 1));
        QVERIFY(finger.open(QIODevice::WriteOnly));
        finger.close();
        // Without --yes the removal is refused with exit code 2, as the last refusal case shows.
        o = st.run({"persons", "remove", "--persons", "1001", "--yes"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.err.join('\n')));
        // exists() asks the file system again, so this sees the deletion done by the command.
        QVERIFY(!finger.exists());
        // The person is gone, so a second removal is work that cannot be done.
        QCOMPARE(st.run({"persons", "remove", "--persons", "1001", "--yes"}).exitCode, 1);
    }

    void verificationByFamily()
    {
        // Family 11 takes the terminal's default, 6, and no other.
        CliStation eleven(11);
        // A value family 11 does not take ends in exit code 1 here, not in the usage code 2 that
        // --verify 4 gave under family 3.
        QCOMPARE(eleven.run({"persons", "add", "--person", "7", "--verify", "65"}).exitCode, 1);
        QCOMPARE(eleven.run({"persons", "add", "--person", "7"}).exitCode, 0);
        // Without --verify, add stores the family's default of 6.
        QCOMPARE(eleven.show(QStringLiteral("7")).value("userflag"), QStringLiteral("6"));
        QCOMPARE(eleven.run({"persons", "edit", "--person", "7", "--name", "x"}).exitCode, 0);
        // An edit that names no --verify leaves the stored 6 as it is.
        QCOMPARE(eleven.show(QStringLiteral("7")).value("userflag"), QStringLiteral("6"));
        CliStation five(5);
        QCOMPARE(five.run({"persons", "add", "--person", "7"}).exitCode, 0);
        // Family 5 also starts from 6 when nothing is given.
        QCOMPARE(five.show(QStringLiteral("7")).value("userflag"), QStringLiteral("6"));
        QCOMPARE(five.run({"persons", "edit", "--person", "7", "--verify", "200"}).exitCode, 0);
        // Unlike family 11, family 5 stores another value, here 200, when it is given.
        QCOMPARE(five.show(QStringLiteral("7")).value("userflag"), QStringLiteral("200"));
        CliStation zero(0);
        QCOMPARE(zero.run({"persons", "add", "--person", "7", "--verify", "3"}).exitCode, 0);
        // Family 0 accepts --verify 3 with exit code 0 yet stores 6.
        QCOMPARE(zero.show(QStringLiteral("7")).value("userflag"), QStringLiteral("6"));
        // Family 0 keeps no card numbers; family 8 no verification.
        QCOMPARE(zero.run({"persons", "add", "--person", "8", "--card", "5"}).exitCode, 1);
        CliStation eight(8);
        QCOMPARE(eight.run({"persons", "add", "--person", "7", "--verify", "1"}).exitCode, 1);
        QCOMPARE(eight.run({"persons", "add", "--person", "7"}).exitCode, 0);
        // Family 8 stores no verification value, so show reports an empty userflag.
        QCOMPARE(eight.show(QStringLiteral("7")).value("userflag"), QString());
    }

    void scanOnTheDesktopScanner()
    {
        // Family 5 allows scanning; family 2, at the end of this test, refuses it with exit code
        // 2.
        CliStation st(5);
        QCOMPARE(st.run({"persons", "add", "--person", "3001"}).exitCode, 0);
        QCOMPARE(st.run({"persons", "add", "--person", "3002"}).exitCode, 0);
        // No scanner library: said so, never a crash.
        CliOutcome o = st.run({"persons", "scan", "--person", "3001", "--finger", "1"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.err.join('\n').contains(QStringLiteral("指纹仪未连接！")));
        // The library built at VELORA_SCANNER_DOUBLE is copied into the station folder under the
        // file name the scan looks for there.
        QVERIFY(QFile::copy(QStringLiteral(VELORA_SCANNER_DOUBLE), st.dir.filePath(QStringLiteral("libFskScanner.so"))));
        o = st.run({"persons", "scan", "--person", "3001", "--finger", "4"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.err.join('\n')));
        // The progress lines go to standard error, in order: a first press, a second press, then
        // success.
        QCOMPARE(o.err, (QStringList{"请按手指...", "请再按手指...", "登记成功！"}));
        // A successful scan leaves the fingerprint file of person 3001, finger 4.
        QVERIFY(QFile::exists(TemplatePath(st.dir.path(), 3001, 4)));
        // Finger 11 is a value --finger does not take; fingers 1 and 4 pass.
        QCOMPARE(st.run({"persons", "scan", "--person", "3001", "--finger", "11"}).exitCode, 2);
        // Person 4004 does not exist, so the well-formed command fails with 1.
        QCOMPARE(st.run({"persons", "scan", "--person", "4004", "--finger", "1"}).exitCode, 1);
        // With 1:N on, the same finger for another person is refused, three times, then given up.
        QFile settings(st.dir.filePath(QStringLiteral("ZADeriz.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The file is rewritten whole, so DeviceType=5 is written again to keep the family beside
        // the new Enable1N key.
        settings.write("[System]\nDeviceType=5\nEnable1N=1\n");
        settings.close();
        o = st.run({"persons", "scan", "--person", "3002", "--finger", "1"});
        QCOMPARE(o.exitCode, 1);
        // Each of three attempts is refused as a duplicate; then the scan gives up with exit code
        // 1.
        QCOMPARE(o.err.count(QStringLiteral("指纹重复，需要重新登记！")), 3);
        // A refused scan writes no fingerprint file for 3002.
        QVERIFY(!QFile::exists(TemplatePath(st.dir.path(), 3002, 1)));
        CliStation two(2);
        QCOMPARE(two.run({"persons", "scan", "--person", "1", "--finger", "3"}).exitCode, 2);
    }

    void importCsv()
    {
        CliStation st(5);
        const QString path = st.dir.filePath(QStringLiteral("staff.csv"));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("number,name,card,password,department\r\n"
                  "2001,王芳,5001,1234,销售部\r\n"
                  "02002,赵敏,,,\r\n"
                  "2003,\"Lee, Ann\",5001,,\r\n"
                  "2004,孙丽,,abc,\r\n"
                  "2005,周杰,,,\r\n");
        csv.close();
        // --terminals 2 is given to every imported person, which the list below shows as a "2"
        // column.
        CliOutcome o = st.run({"persons", "import", "--file", path, "--terminals", "2"});
        // One or more refused rows make the exit code 1 even though other rows were added.
        QCOMPARE(o.exitCode, 1);
        // The summary goes to standard output, the refused rows to standard error.
        QCOMPARE(o.out, QStringList{"2 added, 3 refused"});
        QCOMPARE(o.err.size(), 3);
        // Each refusal starts with the file path and the line number in the file, header included.
        QVERIFY(o.err[0].startsWith(path + QStringLiteral(":3: ")));
        QVERIFY(o.err[1].startsWith(path + QStringLiteral(":4: ")));
        // A card repeated inside the file names the earlier line that holds it.
        QVERIFY(o.err[1].contains(QStringLiteral("line 2")));
        QVERIFY(o.err[2].startsWith(path + QStringLiteral(":5: ")));
        o = st.run({"persons", "list", "--dept", QStringLiteral("销售部")});
        // The header line plus 2001, the one imported row that names the department.
        QCOMPARE(o.out.size(), 2);
        QVERIFY(o.out[1].startsWith(QStringLiteral("2001\t王芳\t5001\t")));
        QVERIFY(o.out[1].contains(QStringLiteral("\t2\t")));
        // Person 2005 was imported without a verification value and gets family 5's default, 6.
        QCOMPARE(st.show(QStringLiteral("2005")).value("userflag"), QStringLiteral("6"));
        // Every row fine: exit code 0.
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Columns in another order, LF line ends and no department column: the import goes by the
        // header names.
        csv.write("name,number\n钱七,2010\n");
        csv.close();
        o = st.run({"persons", "import", "--file", path});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringList{"1 added, 0 refused"});
        // Missing --file is a usage error (2); a file that does not exist is work that cannot be
        // done (1).
        QCOMPARE(st.run({"persons", "import"}).exitCode, 2);
        QCOMPARE(st.run({"persons", "import", "--file", st.dir.filePath("none.csv")}).exitCode, 1);
    }

    // A name, a department and a line of a file that would retitle the
    // operator's terminal and clear its screen reach the console with their
    // control characters shown as \xHH, on standard output and error alike.
    void controlCharactersAreShown_data()
    {
        // The command to run; the department, person, check-in row and CSV file below give each of
        // these commands the sequence to print.
        QTest::addColumn<QStringList>("arguments");
        // Which stream must carry the escaped sequence: standard error for the import's refused
        // line, standard output for the rest.
        QTest::addColumn<bool>("onError");
        QTest::newRow("persons list") << QStringList{"persons", "list"} << false;
        QTest::newRow("persons show") << QStringList{"persons", "show", "--person", "3001"} << false;
        QTest::newRow("departments list") << QStringList{"departments", "list"} << false;
        // The day asked for is that of the check-in row inserted below, so the person's name
        // appears in the result.
        QTest::newRow("records query") << QStringList{"records", "query", "--from", "2026-03-02", "--to", "2026-03-02"} << false;
        // -o - sends the export to standard output, where the check can read it.
        QTest::newRow("records export to standard output")
            << QStringList{"records", "export", "--from", "2026-03-02", "--to", "2026-03-02", "--format", "csv", "--fields", "name", "-o", "-"}
            << false;
        // "evil.csv" is replaced by the file's full path before the command runs.
        QTest::newRow("a refused line of an import") << QStringList{"persons", "import", "--file", "evil.csv"} << true;
    }
    void controlCharactersAreShown()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, onError);
        const QString evil = QStringLiteral("\x1b]0;owned\x07\x1b[2J");
        // A fresh station per data row, so each command sees only the rows set up here.
        CliStation st(3);
        QCOMPARE(st.run({"departments", "add", "--name", evil}).exitCode, 0);
        QCOMPARE(st.run({"persons", "add", "--person", "3001", "--name", evil, "--dept", evil}).exitCode, 0);
        {
            // A direct connection adds a check-in row for person 3001; the block ends before
            // removeDatabase so that db and q, which use the connection, are destroyed first.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("evil"));
            db.setDatabaseName(st.dir.filePath(QStringLiteral("velora.sqlite3")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) "
                                          "values('3001','2026-03-02 08:00:00','I','1')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("evil"));
        QFile csv(st.dir.filePath(QStringLiteral("evil.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The sequence sits in the row's card column, and the import's refusal of that line quotes
        // it on standard error.
        csv.write("number,name,card\n3002,Ann," + evil.toUtf8() + "\n");
        csv.close();
        // Only the import row ends in this name; its argument becomes the file's full path.
        if (arguments.last() == QLatin1String("evil.csv"))
            arguments.last() = csv.fileName();

        const CliOutcome o = st.run(arguments);
        // outText and errText are the whole streams as text, not split into lines.
        const QString text = onError ? o.errText : o.outText;
        // The expected text is the sequence with each control character written as a backslash, an
        // x and two hex digits, and its printable characters kept.
        QVERIFY2(text.contains(QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J")), qPrintable(text));
        // Nothing but tab, line feed and the carriage return of a CR LF line end below the blank, no DEL, no C1.
        const QString all = o.outText + o.errText;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QChar c = all[i];
            // A carriage return passes only when a line feed follows it: "\r\n" is allowed, a lone
            // "\r" is not.
            const bool lineEnd = c == QLatin1Char('\n') || (c == QLatin1Char('\r') && all.mid(i + 1, 1) == QLatin1String("\n"));
            // Allowed are the blank and above except U+007F to U+009F, plus tab and line ends; ESC
            // (U+001B) fails and is reported as U+001b.
            QVERIFY2((c >= QLatin1Char(' ') && (c < QChar(0x7F) || c > QChar(0x9F))) || c == QLatin1Char('\t') || lineEnd,
                     qPrintable(QStringLiteral("U+%1 reached the console").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_MAIN(TestCliPersonEditor)
#include "test_cli_person_editor.moc"
