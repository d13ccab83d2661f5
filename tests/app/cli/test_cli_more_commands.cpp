// velora-cli's commands that the window had and the command line lacked:
// persons find, persons grant --replace, persons copy-permissions, persons
// move and terminal edit, each with the rows where it refuses.

#include "cli_station.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

class TestCliMoreCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every slot, so each slot starts from a new station folder with
    // three terminals, two departments and three persons: 7 on terminals 1 and 2, 8 on none, and 9
    // on terminal 3 with group 5.
    void init()
    {
        station = std::make_unique<test::CliStationFolder>();
        QCOMPARE(station->addTerminal("1", QStringLiteral("前台"), "127.0.0.2"), 0);
        QCOMPARE(station->addTerminal("3", QStringLiteral("仓库"), "10.0.0.3"), 0);
        // Terminal 2 is added through the command itself rather than addTerminal, so the line it
        // prints is checked too; it gets link 4 and no address, which terminalEdit relies on
        // later.
        const CliOutcome added = station->run({"terminal", "add", "--number", "2", "--id", "2", "--name", "后门", "--link", "4"});
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.out, QStringList{"terminal 2 added: id 2, name 后门, link 4, group 0, status mode 0"});
        QCOMPARE(run({"departments", "add", "--name", "销售部"}), 0);
        // The parent is given by name, and the move test expects the path 销售部/北区 that this builds.
        QCOMPARE(run({"departments", "add", "--name", "北区", "--parent", "销售部"}), 0);
        QCOMPARE(run({"persons", "add", "--person", "7", "--name", "甲", "--terminals", "1,2"}), 0);
        QCOMPARE(run({"persons", "add", "--person", "8", "--name", "乙"}), 0);
        QCOMPARE(run({"persons", "add", "--person", "9", "--name", "丙", "--terminals", "3", "--group", "5"}), 0);
    }
    // Dropping the station between slots means nothing one slot changes can reach the next.
    void cleanup() { station.reset(); }

    void personsFind()
    {
        // Criteria combine: 7 is on terminals 1 and 2, so number 7 together with terminal 3
        // matches nobody and gives an empty list.
        QCOMPARE(numbers({"persons", "find", "--number", "7"}), QStringList{"7"});
        QCOMPARE(numbers({"persons", "find", "--name", "乙"}), QStringList{"8"});
        QCOMPARE(numbers({"persons", "find", "--terminal", "1"}), QStringList{"7"});
        QCOMPARE(numbers({"persons", "find", "--number", "7", "--terminal", "3"}), QStringList{});
        const CliOutcome json = station->run({"persons", "find", "--terminal", "3", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray found = QJsonDocument::fromJson(json.outText.toUtf8()).array();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().toObject().value("userid").toDouble(), 9.0);
        // Faults: nothing to look for, a terminal not registered, a bad terminal number.
        CliOutcome o = station->run({"persons", "find"});
        // With no criterion the command line is wrong (2); a terminal that is not registered is a
        // failure of the work (1); a terminal that is not a number is again a command-line fault
        // (2).
        QCOMPARE(o.exitCode, 2);
        QVERIFY2(o.errText.contains("--number, --name or --terminal"), qPrintable(o.errText));
        o = station->run({"persons", "find", "--terminal", "5"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.errText.contains("not registered: 5"), qPrintable(o.errText));
        QCOMPARE(station->run({"persons", "find", "--terminal", "front"}).exitCode, 2);
    }

    void grantReplace()
    {
        // Person 8 starts with no terminals, so this leaves exactly terminal 1.
        QCOMPARE(run({"persons", "grant", "--persons", "8", "--terminals", "1"}), 0);
        QCOMPARE(terminalsOf("8"), QStringList{"1"});
        // --replace drops what each person had: 7 loses 1 and 2, 8 loses 1, and both end with only
        // 3.
        QCOMPARE(run({"persons", "grant", "--persons", "7,8", "--terminals", "3", "--replace"}), 0);
        QCOMPARE(terminalsOf("7"), QStringList{"3"});
        QCOMPARE(terminalsOf("8"), QStringList{"3"});
        // Without --replace the others stay.
        QCOMPARE(run({"persons", "grant", "--persons", "7", "--terminals", "1"}), 0);
        // Without --replace terminal 1 is added beside 3, and the listing gives them in ascending
        // order.
        QCOMPARE(terminalsOf("7"), (QStringList{"1", "3"}));
        // Fault: an unknown person changes nobody.
        QCOMPARE(run({"persons", "grant", "--persons", "7,404", "--terminals", "2", "--replace"}), 1);
        QCOMPARE(terminalsOf("7"), (QStringList{"1", "3"}));
    }

    void copyPermissions()
    {
        // Person 9 is the source: terminal 3 and group 5, set in init.
        const CliOutcome o = station->run({"persons", "copy-permissions", "--from", "9", "--to", "7,8"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.errText));
        QCOMPARE(o.out, QStringList{"persons 7,8 have the terminals, group and verification of person 9 (3)"});
        QCOMPARE(terminalsOf("7"), QStringList{"3"});
        QCOMPARE(terminalsOf("8"), QStringList{"3"});
        // The group is copied as well as the terminals; 8 had none before.
        QCOMPARE(field("8", "group"), QStringLiteral("5"));
        // Faults: unknown persons, the source among the targets, a missing option.
        CliOutcome bad = station->run({"persons", "copy-permissions", "--from", "9", "--to", "7,404"});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY2(bad.errText.contains("no such person: 404"), qPrintable(bad.errText));
        QCOMPARE(run({"persons", "copy-permissions", "--from", "404", "--to", "7"}), 1);
        // The source among the targets is a command-line fault (2), unlike unknown persons, which
        // fail the work (1).
        QCOMPARE(run({"persons", "copy-permissions", "--from", "9", "--to", "9,7"}), 2);
        bad = station->run({"persons", "copy-permissions", "--from", "9"});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.errText.contains("--to"), qPrintable(bad.errText));
    }

    void move()
    {
        const CliOutcome o = station->run({"persons", "move", "--persons", "7,8", "--dept", "北区"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.errText));
        // The department is given by its own name, and the output names it by its full path from
        // the top.
        QVERIFY2(o.outText.contains(QStringLiteral("2 person(s) moved to ")) && o.outText.contains(QStringLiteral("销售部/北区")),
                 qPrintable(o.outText));
        QCOMPARE(numbers({"persons", "list", "--dept", "北区"}), (QStringList{"7", "8"}));
        // Faults: an unknown department, an unknown person (nobody moves), a missing option.
        QCOMPARE(run({"persons", "move", "--persons", "9", "--dept", "后勤部"}), 1);
        // 404 is unknown, so 9 is not moved either; the listing below still shows only 7 and 8.
        QCOMPARE(run({"persons", "move", "--persons", "9,404", "--dept", "北区"}), 1);
        QCOMPARE(numbers({"persons", "list", "--dept", "北区"}), (QStringList{"7", "8"}));
        const CliOutcome missing = station->run({"persons", "move", "--persons", "9"});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY2(missing.errText.contains("--dept"), qPrintable(missing.errText));
    }

    void terminalEdit()
    {
        // Terminal 1 was made by addTerminal; the new address keeps its port in the output.
        CliOutcome o = station->run({"terminal", "edit", "--number", "1", "--name", "大门", "--address", "127.0.0.9:5011"});
        QVERIFY2(o.exitCode == 0, qPrintable(o.errText));
        QCOMPARE(o.out, QStringList{"terminal 1 changed: id 1, name 大门, link 1, address 127.0.0.9:5011, group 0, status mode 0"});
        // A listed line holds number, name, id, link, address, group and status mode, separated by
        // tabs.
        QCOMPARE(listed("1"), QStringLiteral("1\t大门\t1\t1\t127.0.0.9:5011\t0\t0"));
        // Only the fields given change; the address stays with its link mode.
        QCOMPARE(run({"terminal", "edit", "--number", "1", "--group", "2", "--status-mode", "1"}), 0);
        QCOMPARE(listed("1"), QStringLiteral("1\t大门\t1\t1\t127.0.0.9:5011\t2\t1"));
        // Terminal 2 had link 4 and no address; moving it to link 1 takes the address given with
        // it, seen in columns 3 and 4.
        QCOMPARE(run({"terminal", "edit", "--number", "2", "--link", "1", "--address", "10.0.0.2"}), 0);
        QCOMPARE(listed("2").section('\t', 3, 4), QStringLiteral("1\t10.0.0.2"));
        // Faults.
        const struct {
            QStringList arguments;
            int code;
            QString says;
        } refused[] = {
            {{"terminal", "edit", "--number", "99", "--name", "x"}, 1, QStringLiteral("not registered: 99")},
            {{"terminal", "edit", "--name", "x"}, 2, QStringLiteral("--number")},
            {{"terminal", "edit", "--number", "1", "--address", "localhost:5011"}, 2, QStringLiteral("is not an IP address")},
            {{"terminal", "edit", "--number", "3", "--link", "2"}, 2, QStringLiteral("needs --address N")},
            {{"terminal", "edit", "--number", "1", "--id", "3"}, 1, QStringLiteral("--id 3")},
            {{"terminal", "edit", "--number", "1", "--name", " "}, 2, QStringLiteral("--name is empty")},
            {{"terminal", "edit", "--number", "1", "--link", "7"}, 2, QStringLiteral("--link")},
        };
        for (const auto &r : refused) {
            o = station->run(r.arguments);
            // The arguments go into the failure message so the row that failed can be told apart.
            QVERIFY2(o.exitCode == r.code, qPrintable(r.arguments.join(' ') + QStringLiteral(": ") + o.errText));
            QVERIFY2(o.errText.contains(r.says), qPrintable(r.arguments.join(' ') + QStringLiteral(": ") + o.errText));
        }
        // After every refused edit, terminal 1 is as it was before them.
        QCOMPARE(listed("1"), QStringLiteral("1\t大门\t1\t1\t127.0.0.9:5011\t2\t1"));
    }

private:
    // On a nonzero exit the arguments and the error text are logged, so a failing comparison shows
    // why the command refused; only the exit code is returned.
    int run(const QStringList &arguments)
    {
        const CliOutcome o = station->run(arguments);
        if (o.exitCode != 0)
            qInfo() << arguments << o.errText;
        return o.exitCode;
    }
    // The person numbers a listing prints (after its header line).
    QStringList numbers(const QStringList &arguments)
    {
        // The first line is a header, so mid(1) skips it, and the first tab column of each
        // remaining line is the person number.
        QStringList found;
        for (const QString &line : station->run(arguments).out.mid(1))
            found << line.section(QLatin1Char('\t'), 0, 0);
        return found;
    }
    // Column 5 of the persons listing holds the terminals, separated by commas; SkipEmptyParts
    // gives an empty list for a person with none, and "?" is returned when the person is not
    // listed, so that case cannot pass as an empty list.
    QStringList terminalsOf(const char *person)
    {
        for (const QString &line : station->run({"persons", "list"}).out.mid(1))
            if (line.section(QLatin1Char('\t'), 0, 0) == QLatin1String(person))
                return line.section(QLatin1Char('\t'), 5, 5).split(QLatin1Char(','), Qt::SkipEmptyParts);
        return {QStringLiteral("?")};
    }
    // persons show prints key and value lines separated by a tab, with no header; section(1) keeps
    // the rest of the line, and "?" stands for a key that is not found.
    QString field(const char *person, const char *key)
    {
        for (const QString &line : station->run({"persons", "show", "--person", person}).out)
            if (line.section(QLatin1Char('\t'), 0, 0) == QLatin1String(key))
                return line.section(QLatin1Char('\t'), 1);
        return QStringLiteral("?");
    }
    QString listed(const char *number)
    {
        // Every line is checked, including the header; an empty string means the terminal is not
        // listed.
        for (const QString &line : station->run({"terminal", "list"}).out)
            if (line.section(QLatin1Char('\t'), 0, 0) == QLatin1String(number))
                return line;
        return {};
    }

    std::unique_ptr<test::CliStationFolder> station;
};

// The tests run without a GUI application; the moc include is needed because the Q_OBJECT class
// sits in this source file.
QTEST_GUILESS_MAIN(TestCliMoreCommands)
#include "test_cli_more_commands.moc"
