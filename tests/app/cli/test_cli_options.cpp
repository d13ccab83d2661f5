// velora-cli's command line, driven by the command table: every command
// refuses an option it does not take, a bad value and a missing required
// option with exit code 2 and a line that names the option; an unknown action
// gets the nearest one; the exit codes are the same for every command.

#include "app/cli/cli_context.h"
#include "cli_station.h"

#include <QCommandLineOption>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

using namespace velora;
using velora::cli::CommandEntry;
using velora::cli::Need;
using velora::cli::OptionDeclaration;
using velora::cli::ValueKind;
using velora::test::CliOutcome;

namespace {

QStringList wordsOf(const CommandEntry &entry)
{
    // The words of an entry are Latin-1 text separated by spaces, such as "photos delete", and
    // they come before any options on the command line.
    return QString::fromLatin1(entry.words).split(QLatin1Char(' '));
}

// A value the option takes.
QString goodValue(const OptionDeclaration &o)
{
    // Int gives its lower bound, which is always in range; Choice gives the first of its choices
    // separated by '|', so "a|b" gives "a".
    switch (o.kind) {
    case ValueKind::Int:
        return QString::number(o.min);
    case ValueKind::Date:
        return QStringLiteral("2026-03-02");
    case ValueKind::Choice:
        return QString::fromUtf8(o.choices).section(QLatin1Char('|'), 0, 0);
    default:
        // The output option is given "-"; every other kind, including digits, terminals and free
        // text, is given "1".
        if (o.name == std::string_view("output"))
            return QStringLiteral("-");
        return QStringLiteral("1");
    }
}

// A value the parser refuses for the option; empty when it takes any text.
QString badValue(const OptionDeclaration &o)
{
    // Int gives one past its upper bound; the other values each break the format of their kind,
    // such as month 13 and day 40, or a list whose second item is not a number.
    switch (o.kind) {
    case ValueKind::Int:
        return QString::number(o.max + 1);
    case ValueKind::Digits:
        return QStringLiteral("12x");
    case ValueKind::Date:
        return QStringLiteral("2026-13-40");
    case ValueKind::Choice:
        return QStringLiteral("nonsense");
    case ValueKind::Terminal:
        return QStringLiteral("front");
    case ValueKind::Terminals:
        return QStringLiteral("1,x");
    default:
        // The null string is returned for flags and for free text, and the callers skip these by
        // testing isNull.
        return {};
    }
}

QStringList given(const OptionDeclaration &o)
{
    // A flag is given without a value; every other option is followed by a good value.
    QStringList arguments{QStringLiteral("--") + QLatin1String(o.name)};
    if (o.kind != ValueKind::Flag)
        arguments << goodValue(o);
    return arguments;
}

// Every required option of a command with a value it takes, but `left`.
QStringList requiredBut(const CommandEntry &entry, const char *left = nullptr)
{
    QStringList arguments;
    // qstrcmp compares by content, so the name of the option under test is left out even if it is
    // a different pointer; with nullptr every required option is given.
    for (const OptionDeclaration &o : entry.options)
        if (o.required() && (!left || qstrcmp(o.name, left) != 0))
            arguments += given(o);
    // Commands that want one of two options before they ask for --yes.
    if (QByteArray(entry.words) == "photos delete" || QByteArray(entry.words) == "messages delete")
        arguments << QStringLiteral("--all");
    return arguments;
}

QString said(const CliOutcome &o)
{
    // Exit code, error text and output together, for failure messages.
    return QStringLiteral("exit %1; err: %2; out: %3").arg(o.exitCode).arg(o.errText, o.outText);
}

} // namespace

class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    void init() { station = std::make_unique<test::CliStationFolder>(); }
    void cleanup() { station.reset(); }

    // The parser knows every option of the table, and the table uses every option the parser knows.
    void tableAndParserAgree()
    {
        // Every name of every parser option is collected, aliases included.
        QSet<QString> parsed;
        for (const QCommandLineOption &o : cli::commandOptions())
            for (const QString &name : o.names())
                parsed << name;
        QSet<QString> used;
        for (const CommandEntry &entry : cli::commandTable()) {
            QSet<QString> own;
            for (const OptionDeclaration &o : entry.options) {
                const QString name = QLatin1String(o.name);
                // Each option in the table must be known to the parser, appear once per command,
                // and have help text longer than three bytes.
                QVERIFY2(parsed.contains(name), qPrintable(QString::fromLatin1(entry.words) + QStringLiteral(": --") + name));
                QVERIFY2(!own.contains(name), qPrintable(QString::fromLatin1(entry.words) + QStringLiteral(" twice: --") + name));
                QVERIFY2(QByteArray(o.help).size() > 3, qPrintable(name));
                own << name;
                used << name;
            }
        }
        for (const QString &name : parsed)
            QVERIFY2(used.contains(name) || name == QLatin1String("o") || cli::isCommonOption(name), qPrintable(name));
    }

    // An option of another command: refused before the command runs, named.
    void foreignOptionIsRefused()
    {
        for (const CommandEntry &entry : cli::commandTable()) {
            // --zone serves as the foreign option, or --finger for a command that takes zone.
            const char *foreign = entry.option(QStringLiteral("zone")) ? "finger" : "zone";
            const CliOutcome o = station->run(wordsOf(entry) + QStringList{QStringLiteral("--") + QLatin1String(foreign), "3"});
            const QString context = QString::fromLatin1(entry.words) + QStringLiteral(": ") + said(o);
            QVERIFY2(o.exitCode == 2, qPrintable(context));
            // A single error line and no output show that the command was refused before it ran.
            QVERIFY2(o.err.size() == 1 && o.err.first().contains(QStringLiteral("--") + QLatin1String(foreign) +
                                                                 QStringLiteral(" is not an option of ")),
                     qPrintable(context));
            QVERIFY2(o.out.isEmpty(), qPrintable(context));
        }
    }

    // Each value the parser checks: a bad one exits 2 with the option named.
    void badValueIsRefused()
    {
        int checked = 0;
        for (const CommandEntry &entry : cli::commandTable()) {
            for (const OptionDeclaration &o : entry.options) {
                const QString bad = badValue(o);
                if (bad.isNull())
                    continue;
                // The option under test is left out of the required ones, so it is not given
                // twice, and is then added with its bad value.
                QStringList arguments = wordsOf(entry) + requiredBut(entry, o.name);
                arguments << QStringLiteral("--") + QLatin1String(o.name) << bad;
                const CliOutcome outcome = station->run(arguments);
                const QString context = arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + said(outcome);
                QVERIFY2(outcome.exitCode == 2, qPrintable(context));
                QVERIFY2(outcome.errText.contains(QStringLiteral("--") + QLatin1String(o.name)), qPrintable(context));
                ++checked;
            }
        }
        // More than 40 checks guard against a table or a badValue that silently skips most
        // options.
        QVERIFY(checked > 40);
    }

    // Each required option left out: exit 2, the option named.
    void missingRequiredOptionIsNamed()
    {
        int checked = 0;
        for (const CommandEntry &entry : cli::commandTable()) {
            for (const OptionDeclaration &o : entry.options) {
                if (!o.required())
                    continue;
                const QStringList arguments = wordsOf(entry) + requiredBut(entry, o.name);
                const CliOutcome outcome = station->run(arguments);
                const QString context = arguments.join(QLatin1Char(' ')) + QStringLiteral(" (without --") +
                                        QLatin1String(o.name) + QStringLiteral("): ") + said(outcome);
                QVERIFY2(outcome.exitCode == 2, qPrintable(context));
                // The output option is named by its short form -o in the message.
                const QString name = o.name == std::string_view("output") ? QStringLiteral("-o") : QStringLiteral("--") + QLatin1String(o.name);
                QVERIFY2(outcome.errText.contains(name), qPrintable(context));
                ++checked;
            }
        }
        QVERIFY(checked > 40);
    }

    void unknownActionGetsTheNearest()
    {
        // A misspelt action gets the nearest one; "frobnicate" is near none, so the usb actions
        // are all listed; a misspelt first word gets the nearest command.
        CliOutcome o = station->run({"records", "downlod"});
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err, QStringList{"records: unknown action 'downlod'; did you mean 'download'?"});
        o = station->run({"persons", "lst"});
        QCOMPARE(o.err, QStringList{"persons: unknown action 'lst'; did you mean 'list'?"});
        o = station->run({"usb", "frobnicate"});
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err, QStringList{"usb: unknown action 'frobnicate'; the actions are list, import-records, import-persons, backup"});
        o = station->run({"departmens", "list"});
        QCOMPARE(o.exitCode, 2);
        QVERIFY2(o.errText.startsWith("unknown command: departmens list; did you mean 'departments'?"), qPrintable(o.errText));
    }

    // 0 done, 1 the work failed, 2 the command line is wrong; said once in the
    // help and in each command's help.
    void exitCodes()
    {
        QCOMPARE(station->run({"departments", "list"}).exitCode, 0);
        // An unknown person and an unknown terminal: the work failed.
        QCOMPARE(station->run({"persons", "grant", "--persons", "404", "--terminals", "1"}).exitCode, 1);
        QCOMPARE(station->run({"open-door", "--terminal", "7"}).exitCode, 1);
        // Upload and fingerprint download with an unknown person both fail the work.
        for (const char *command : {"upload", "download-fp"})
            QCOMPARE(station->run({"persons", command, "--persons", "404", "--terminals", "1"}).exitCode, 1);
        QCOMPARE(station->run({"persons", "delete", "--persons", "404", "--terminals", "1", "--yes"}).exitCode, 1);
        // The command line is wrong, whether the parser or the command finds the bad value.
        QCOMPARE(station->run({"persons", "add", "--person", "1", "--user-type", "administrator"}).exitCode, 2);
        QCOMPARE(station->run({"persons", "add", "--person", "1", "--birthday", "1990-02-30"}).exitCode, 2);
        QCOMPARE(station->run({"persons", "add", "--person", "1", "--verify", "sometimes"}).exitCode, 2);
        QCOMPARE(station->run({"status-switch", "set", "--setting", "17", "--status", "1", "--week", "x"}).exitCode, 2);
        QCOMPARE(station->run({"records", "query", "--from", "2026-03-01"}).exitCode, 2);
        // The table of exit codes must appear word for word in the general help and in the help of
        // each command.
        const QString table = cli::exitCodeText();
        for (const char *line : {"  0  done", "  1  the work failed", "  2  the command line is wrong"})
            QVERIFY2(table.contains(QLatin1String(line)), line);
        QVERIFY(station->run({"--help"}).outText.contains(table));
        const CliOutcome help = station->run({"records", "query", "--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.outText.contains(table));
        // A command's help shows the format of its options and their help text, and leaves out
        // options it does not take, such as --dept.
        QVERIFY2(help.outText.contains("--from yyyy-MM-dd") && help.outText.contains("the first day"), qPrintable(help.outText));
        QVERIFY(!help.outText.contains("--dept"));
    }

    // A missing required option the parser asks for says what it takes.
    void missingOptionSaysWhatItTakes()
    {
        const CliOutcome o = station->run({"records", "query", "--to", "2026-03-02"});
        // The message gives the command words, the option, its help and the kind of value in
        // brackets.
        QCOMPARE(o.err, QStringList{"records query: --from is required: the first day (a date yyyy-MM-dd)"});
        const CliOutcome bad = station->run({"persons", "add", "--person", "1", "--user-type", "administrator"});
        QCOMPARE(bad.err, QStringList{"persons add: --user-type takes user or admin, not \"administrator\""});
    }

    // An address that is not one is said to be not valid, not missing.
    void addressNotValid()
    {
        // A host name and an address with an octet of 256 are both called not valid, not missing,
        // by probe and by terminal add.
        for (const char *address : {"localhost:5011", "127.0.0.256"}) {
            CliOutcome o = station->run({"probe", "--link", "1", "--address", address, "--id", "1"});
            QCOMPARE(o.exitCode, 2);
            QVERIFY2(o.errText.contains("The IP address is not valid") && !o.errText.contains("needs --address"),
                     qPrintable(o.errText));
            o = station->run({"terminal", "add", "--number", "3", "--id", "3", "--name", "x", "--link", "1", "--address", address});
            QCOMPARE(o.exitCode, 2);
            QVERIFY2(!o.errText.contains("needs --address"), qPrintable(o.errText));
        }
    }

    // English words in the help; the Chinese values of files and habits still taken.
    void englishAndChineseValues()
    {
        QVERIFY(station->writeSettings(QStringLiteral("[System]\nDeviceType=3\n")));
        auto field = [&](const char *person, const QString &key) {
            for (const QString &line : station->run({"persons", "show", "--person", person}).out)
                if (line.section(QLatin1Char('\t'), 0, 0) == key)
                    return line.section(QLatin1Char('\t'), 1);
            return QStringLiteral("?");
        };
        // Each row gives the sex and verification typed, the sex stored and the userflag expected;
        // the rows show alone, card+finger, password+finger and card+password stored as 0 to 3,
        // whether typed in English, in Chinese or as the digit.
        const struct {
            const char *person;
            const char *sex;
            const char *verify;
            const char *storedSex;
            const char *userflag;
        } persons[] = {
            {"1", "male", "alone", "男", "0"},
            {"2", "female", "card+finger", "女", "1"},
            {"3", "男", "密码+指纹", "男", "2"},
            {"4", "女", "3", "女", "3"},
            {"5", "Female", "卡+密码", "女", "3"},
        };
        for (const auto &p : persons) {
            const CliOutcome o = station->run({"persons", "add", "--person", p.person, "--sex", QString::fromUtf8(p.sex),
                                               "--verify", QString::fromUtf8(p.verify)});
            QVERIFY2(o.exitCode == 0, qPrintable(o.errText));
            QCOMPARE(field(p.person, QStringLiteral("sex")), QString::fromUtf8(p.storedSex));
            QCOMPARE(field(p.person, QStringLiteral("userflag")), QString::fromUtf8(p.userflag));
        }
        // Values outside the list are refused with the list; "finger" alone is none of the four
        // verification words.
        CliOutcome o = station->run({"persons", "add", "--person", "6", "--sex", "x"});
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err, QStringList{"persons add: --sex takes male, female, 男 or 女, not \"x\""});
        o = station->run({"persons", "add", "--person", "6", "--verify", "finger"});
        QCOMPARE(o.exitCode, 2);
        QVERIFY2(o.errText.contains("--verify: alone, card+finger, password+finger or card+password"), qPrintable(o.errText));
        // The words of a choice are taken in any case, by the parser and by the command alike.
        QCOMPARE(station->run({"persons", "add", "--person", "7", "--user-type", "Admin"}).exitCode, 0);
        QCOMPARE(field("7", QStringLiteral("user-type")), QStringLiteral("admin"));
        const QString help = station->run({"persons", "add", "--help"}).outText;
        QVERIFY2(help.contains("male or female") && help.contains("card+finger"), qPrintable(help));
    }

    // The bash completion comes from the command table: every command, action
    // and option is in it, bash reads it, and it completes.
    void bashCompletionListsEveryCommand()
    {
        const CliOutcome o = station->run({"completion", "bash"});
        QCOMPARE(o.exitCode, 0);
        const QString script = o.outText;
        QVERIFY(script.contains("complete -F _velora_cli velora-cli"));
        for (const CommandEntry &entry : cli::commandTable()) {
            const QStringList words = wordsOf(entry);
            // Each command's full words must appear in quotes followed by ") options=", the
            // script's entry for that command, and its last word must stand as a whole word.
            QVERIFY2(script.contains(QLatin1Char('"') + QString::fromLatin1(entry.words) + QStringLiteral("\") options=")) ||
                         script.contains(QStringLiteral("\"") + QString::fromLatin1(entry.words) + QStringLiteral("\") options=")),
                     entry.words);
            QVERIFY2(script.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(words.last())))),
                     entry.words);
            // Every option of the command must be offered somewhere in the script.
            for (const OptionDeclaration &option : entry.options)
                QVERIFY2(script.contains(QStringLiteral("--") + QLatin1String(option.name)), option.name);
        }
        // Without a shell, and for a shell other than bash, the command line is wrong.
        QCOMPARE(station->run({"completion"}).exitCode, 2);
        QCOMPARE(station->run({"completion", "fish"}).exitCode, 2);

        const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        if (bash.isEmpty())
            QSKIP("bash is not installed");
        // The script is written to a file in a temporary directory so bash can source it.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("velora-cli")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        // The line's words go unquoted into COMP_WORDS, so '' gives an empty last word; COMP_CWORD
        // points at the last word, and the replies are printed one per line.
        auto complete = [&](const QString &line) {
            QProcess p;
            const QString words = line;
            p.start(bash, {QStringLiteral("-c"),
                           QStringLiteral("source '%1' && COMP_WORDS=(%2) && COMP_CWORD=$((${#COMP_WORDS[@]}-1)) && "
                                          "_velora_cli && printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(file.fileName(), words)});
            p.waitForFinished(10000);
            return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // The distinct first words of the table are the commands bash must offer on an empty word.
        QStringList firsts;
        for (const CommandEntry &entry : cli::commandTable())
            if (!firsts.contains(wordsOf(entry).first()))
                firsts << wordsOf(entry).first();
        const QStringList all = complete(QStringLiteral("velora-cli ''"));
        for (const QString &first : firsts)
            QVERIFY2(all.contains(first), qPrintable(first + QStringLiteral(": ") + all.join(' ')));
        // A part of an action, an option or a choice value is completed: "down" to download, "--f"
        // to --from alone, and format "x" to xls and xlsx.
        QCOMPARE(complete(QStringLiteral("velora-cli records down")), QStringList{"download"});
        QCOMPARE(complete(QStringLiteral("velora-cli records query --f")), QStringList{"--from"});
        QCOMPARE(complete(QStringLiteral("velora-cli records export --format x")), (QStringList{"xls", "xlsx"}));
        QCOMPARE(complete(QStringLiteral("velora-cli sync-time --t")), QStringList{"--terminals"});
    }

private:
    std::unique_ptr<test::CliStationFolder> station;
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_cli_options.moc"
