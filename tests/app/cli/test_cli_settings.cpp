// velora-cli settings and database: the base parameters and the database
// connection, as the window's dialogs edit them, with exit codes and errors
// that say what to do.

#include "cli_station.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

namespace {

// Commands that read a password read the input given, never standard input.
struct CliStation : test::CliStationFolder {
    // The default empty input means a command that reads a password sees its input end at once,
    // which counts as 0 of 3 lines given.
    CliOutcome run(const QStringList &arguments, const QByteArray &input = {})
    {
        return CliStationFolder::run(arguments, input);
    }
    // Opens ZADeriz.dat in the temporary station folder, the file whose path `settings show`
    // prints first. A test can then check what a command stored without going through the CLI
    // again.
    IniFile settings() const { return IniFile(QDir(dir.path()).filePath("ZADeriz.dat")); }
};

} // namespace

class TestCliSettings : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the pairs after "settings set" and the expected exit code. It also gives the
    // lines `settings show` prints after the path line, and a fragment that errText must contain.
    // No pairs skips the set step; "--" runs "settings set" with nothing after it.
    void showAndSet_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("shown");     // lines of settings show afterwards (without the file line)
        QTest::addColumn<QString>("errorSays");
        // These are the values a new station folder shows. Every row that fails with exit code 2
        // expects them unchanged, which proves a refused set writes nothing.
        const QStringList defaults{"COM_RespTimeout=2", "NET_RespTimeout=5", "AutoDisconnect=0", "EnableTTS=0",
                                   "NETPort=5010", "AutoDelRec=0", "TerminalsAtOnce=1"};
        QTest::newRow("nothing set") << QStringList{} << 0 << defaults << "";
        // Time-outs out of range are clamped, not refused, and the exit code stays 0.
        // COM_RespTimeout 0 becomes 1 (allowed 1 to 10), and net_resptimeout 99 becomes 20
        // (allowed 1 to 20). Keys match regardless of case, but the remark quotes each key as
        // typed. AutoDelRec=on is stored as 1.
        QTest::newRow("limits as the dialog applies them")
            << QStringList{"COM_RespTimeout=0", "net_resptimeout=99", "AutoDelRec=on", "NETPort=5011"} << 0
            << QStringList{"COM_RespTimeout=1", "NET_RespTimeout=20", "AutoDisconnect=0", "EnableTTS=0", "NETPort=5011",
                           "AutoDelRec=1", "TerminalsAtOnce=1"}
            << "out of range, kept as the nearest allowed value:\nCOM_RespTimeout 0 → 1 (1 to 10 seconds)\n"
               "net_resptimeout 99 → 20 (1 to 20 seconds)\n";
        // "010" is read as 10 and shown without the zero. 20 sits at the upper limit, so neither
        // value is remarked.
        QTest::newRow("time-outs in range are not remarked")
            << QStringList{"COM_RespTimeout=010", "NET_RespTimeout=20"} << 0
            << QStringList{"COM_RespTimeout=10", "NET_RespTimeout=20", "AutoDisconnect=0", "EnableTTS=0", "NETPort=5010",
                           "AutoDelRec=0", "TerminalsAtOnce=1"}
            << "";
        QTest::newRow("terminals at once") << QStringList{"TerminalsAtOnce=16"} << 0
            << QStringList{"COM_RespTimeout=2", "NET_RespTimeout=5", "AutoDisconnect=0", "EnableTTS=0", "NETPort=5010",
                           "AutoDelRec=0", "TerminalsAtOnce=16"}
            << "";
        // TerminalsAtOnce and NETPort are not clamped: a value out of range is refused outright.
        QTest::newRow("terminals at once out of range") << QStringList{"TerminalsAtOnce=65"} << 2 << defaults << "1 to 64";
        QTest::newRow("no port") << QStringList{"NETPort=70000"} << 2 << defaults << "1 to 65535";
        QTest::newRow("no such parameter") << QStringList{"DelayTime=5"} << 2 << defaults << "the base parameters are";
        QTest::newRow("no value") << QStringList{"EnableTTS"} << 2 << defaults << "KEY=VALUE";
        // AutoDelRec=1 alone would be valid, yet it stays 0 because EnableTTS=perhaps rejects the
        // whole command.
        QTest::newRow("one bad, nothing set") << QStringList{"AutoDelRec=1", "EnableTTS=perhaps"} << 2 << defaults << "1 or 0";
        QTest::newRow("say what") << QStringList{"--"} << 2 << defaults << "say what to set";
    }
    void showAndSet()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, shown);
        QFETCH(QString, errorSays);
        CliStation s;
        if (!arguments.isEmpty()) {
            QStringList line{"settings", "set"};
            if (arguments != QStringList{"--"})
                line += arguments;
            const CliOutcome set = s.run(line);
            QCOMPARE(set.exitCode, exitCode);
            QVERIFY2(set.errText.contains(errorSays), qPrintable(set.errText));
            // An empty errorSays is contained in any text, so this is what proves that no clamping
            // remark appeared.
            if (exitCode == 0 && errorSays.isEmpty())
                QVERIFY2(!set.errText.contains("out of range"), qPrintable(set.errText));
        }
        const CliOutcome show = s.run({"settings", "show"});
        QCOMPARE(show.exitCode, 0);
        // The first line of show is the settings file path; the remaining lines must match in
        // order.
        QCOMPARE(show.out.mid(1), shown);
        QVERIFY(show.out.value(0).endsWith("ZADeriz.dat"));
    }

    // The database: shown, tried, and changed only to one that works.
    void database()
    {
        CliStation s;
        CliOutcome o = s.run({"database", "show"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.contains("driver=QSQLITE"));
        QVERIFY(o.out.contains("database=" + QDir(s.dir.path()).filePath("velora.sqlite3")));
        QCOMPARE(s.run({"database", "test"}).exitCode, 0);

        // 4096 bytes of 'j' are not an SQLite database. The set must try to open it, fail with
        // exit code 1, and not even create an empty DBConnection key.
        QFile junk(QDir(s.dir.path()).filePath("junk.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'j'));
        junk.close();
        o = s.run({"database", "set", "--driver", "sqlite", "--database", "junk.db"});
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.errText.contains("was not changed"), qPrintable(o.errText));
        QVERIFY(!s.settings().value("SYSCONTROL", "DBConnection").has_value());

        // Usage errors give exit code 2 instead of 1. Here they are an unsupported driver, --host
        // given with sqlite, and a port above 65535.
        o = s.run({"database", "set", "--driver", "mysql", "--database", "x"});
        QCOMPARE(o.exitCode, 2);
        QVERIFY(o.errText.contains("sqlite or postgresql"));
        o = s.run({"database", "set", "--driver", "sqlite", "--database", "x.db", "--host", "h"});
        QCOMPARE(o.exitCode, 2);
        o = s.run({"database", "set", "--driver", "postgresql", "--database", "velora", "--port", "99999"});
        QCOMPARE(o.exitCode, 2);
        QVERIFY(o.errText.contains("--port"));

        // On success the command prints the stored key and value, and errText says the station
        // must be started again. The relative name is stored as given.
        o = s.run({"database", "set", "--driver", "sqlite", "--database", "second.sqlite3"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringList{"DBConnection=Driver=QSQLITE;Database=second.sqlite3"});
        QVERIFY(o.errText.contains("started again"));
        QCOMPARE(s.settings().value("SYSCONTROL", "DBConnection", ""), QStringLiteral("Driver=QSQLITE;Database=second.sqlite3"));
        // The commands now work on it.
        QCOMPARE(s.run({"terminal", "list"}).exitCode, 0);
        // The file appears in the station folder after `terminal list`. So the following command
        // opened the new database there.
        QVERIFY(QFile::exists(QDir(s.dir.path()).filePath("second.sqlite3")));
        // Setting the connection already in use is not an error: exit code 0 with a notice.
        o = s.run({"database", "set", "--driver", "sqlite", "--database", "second.sqlite3"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.value(0).startsWith("the station already uses"));
    }

    // The scheduled download's times: up to five, each once, or off.
    void schedule()
    {
        CliStation s;
        // 8:30 is stored as 08:30, the times are joined by ';', and the schedule is switched on.
        CliOutcome o = s.run({"schedule", "set", "8:30", "12:00"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringList({"IsAutoDownRec=1", "DownRecTime=08:30;12:00"}));
        QCOMPARE(s.run({"schedule", "show"}).out, QStringList({"IsAutoDownRec=1", "DownRecTime=08:30;12:00"}));
        // Each of these is refused with exit code 2: six times, the same time written twice, hour
        // 25, and no time at all.
        QCOMPARE(s.run({"schedule", "set", "1:00", "2:00", "3:00", "4:00", "5:00", "6:00"}).exitCode, 2);
        QCOMPARE(s.run({"schedule", "set", "8:30", "08:30"}).exitCode, 2);
        QCOMPARE(s.run({"schedule", "set", "25:00"}).exitCode, 2);
        QCOMPARE(s.run({"schedule", "set"}).exitCode, 2);
        // "off" clears only IsAutoDownRec; the stored times stay for when it is switched on again.
        o = s.run({"schedule", "set", "off"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(s.run({"schedule", "show"}).out, QStringList({"IsAutoDownRec=0", "DownRecTime=08:30;12:00"}));
    }

    // The administrator password: the old one first, the new one twice.
    void password()
    {
        CliStation s;
        // The lines are the old password, the new one and its repeat. No password exists yet, so
        // the old one is an empty line. Here the repeat differs, so no AdminPwd key is written.
        QCOMPARE(s.run({"password", "set"}, "\nsecret\nsecrets\n").exitCode, 2);
        QVERIFY(!s.settings().value("SYSCONTROL", "AdminPwd").has_value());
        CliOutcome o = s.run({"password", "set"}, "\nsecret\nsecret\n");
        QCOMPARE(o.exitCode, 0);
        const QString stored = s.settings().value("SYSCONTROL", "AdminPwd", "");
        QVERIFY(!stored.isEmpty());
        // The stored value must not hold the plain password.
        QVERIFY(!stored.contains("secret"));
        o = s.run({"password", "set"}, "wrong\n\n\n");
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.errText.contains("old password"));
        QCOMPARE(s.settings().value("SYSCONTROL", "AdminPwd", ""), stored);
        // An input that ends early is no empty new password: nothing changes.
        for (const QByteArray &cut : {QByteArray(), QByteArray("secret\n"), QByteArray("secret\n\n")}) {
            o = s.run({"password", "set"}, cut);
            QCOMPARE(o.exitCode, 2);
            // The counts of '\n' are 0, 1 and 2: the message counts the whole lines read before
            // the input ended.
            QVERIFY2(o.errText.contains("standard input ended after " + QString::number(cut.count('\n')) + " of 3 lines; "
                                        "nothing was changed"),
                     qPrintable(o.errText));
            QVERIFY(o.out.isEmpty());
            QCOMPARE(s.settings().value("SYSCONTROL", "AdminPwd", ""), stored);
        }
        o = s.run({"password", "set"}, "secret\n\n\n");
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.value(0).contains("without a login"));
        // The default "x" would come back if the key were missing. An empty result shows the key
        // is kept with an empty value.
        QCOMPARE(s.settings().value("SYSCONTROL", "AdminPwd", "x"), QString());
    }
};

QTEST_GUILESS_MAIN(TestCliSettings)
#include "test_cli_settings.moc"
