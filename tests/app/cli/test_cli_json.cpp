// velora-cli --json on every command that lists or shows, against a simulated
// network terminal: each answer is one strict JSON document (an array, or an
// object for show), with its numbers as numbers and its times in ISO 8601, and
// Python's json module reads every one back.

#include "cli_station.h"
#include "sim_identity.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

namespace {

// Terminal 1 ("前台", id 1, a K4 at 127.0.0.2).
struct CliStation : test::CliStationFolder {
    // The simulated terminal behind terminal 1, served over TCP by server.
    sim::SimTerminal device;
    sim::SimTcpServer server{device};
    bool ready = false;

    // Here the port is a local variable, because no test needs it later. ready is true only if
    // every chained step succeeds.
    CliStation()
    {
        const quint16 port = test::freeLocalPort();
        device.config().terminalId = 1;
        device.config().model = "K4";
        ready = writeNetworkSettings(port, QStringLiteral("[System]\nDeviceType=5\n")) &&
                QDir(dir.path()).mkpath(QStringLiteral("AttPic")) && server.listen(port, QStringLiteral("127.0.0.2")) &&
                addTerminal("1", QStringLiteral("前台"), "127.0.0.2") == 0;
    }
};

// Anchored at both ends: a date, a T, then a time to whole seconds. A space in place of the T,
// fractions, or a zone suffix such as Z all fail to match.
const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));

} // namespace

class TestCliJson : public QObject {
    Q_OBJECT
private slots:
    void everyListingCommand()
    {
        CliStation station;
        QVERIFY(station.ready);
        // Logs the arguments and standard error of a failed run, and returns whether the exit code
        // was 0 so the caller's QVERIFY fails.
        auto ok = [&](const QStringList &arguments) {
            const CliOutcome o = station.run(arguments);
            if (o.exitCode != 0)
                qWarning() << arguments << o.errText;
            return o.exitCode == 0;
        };
        // The department must exist before the person names it. The quotes and space in the
        // person's name test escaping in JSON.
        QVERIFY(ok({"departments", "add", "--name", "销售部"}));
        QVERIFY(ok({"persons", "add", "--person", "7", "--name", "王 \"小\"", "--dept", "销售部", "--terminals", "1",
                    "--birthday", "1990-01-02"}));
        // Records, logs and photos are generated and downloaded so that every listing below has at
        // least one entry.
        station.device.generateRecords(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 2);
        QVERIFY(ok({"records", "download", "--terminals", "1"}));
        auto &identity = station.device.group<sim::SimIdentity>();
        identity.generateLogs(4, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        QVERIFY(ok({"logs", "download", "--terminal", "1"}));
        identity.generatePhotos(2, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 50);

        // Each command is run once more with --json appended.
        const QList<QStringList> commands{
            {"terminal", "list"},
            {"terminal", "info", "--terminal", "1"},
            {"records", "query", "--from", "2026-03-01", "--to", "2026-03-31"},
            {"persons", "list"},
            {"persons", "show", "--person", "7"},
            {"params", "get", "--terminal", "1"},
            {"departments", "list"},
            {"logs", "list", "--terminal", "1", "--from", "2026-03-02"},
            {"photos", "list", "--terminal", "1"},
            {"settings", "show"},
        };
        QTemporaryDir files;
        QStringList written;
        QHash<QString, QJsonDocument> answers;
        for (const QStringList &arguments : commands) {
            // The first two arguments form the key, for example "records query", under which the
            // answer is stored.
            const QString words = arguments.mid(0, 2).join(QLatin1Char(' '));
            const CliOutcome o = station.run(arguments + QStringList{"--json"});
            QVERIFY2(o.exitCode == 0, qPrintable(words + QStringLiteral(": ") + o.errText));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(o.outText.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(words + QStringLiteral(": ") + error.errorString() + o.outText));
            // Commands ending in show, info or get must answer with an object; all others must
            // answer with an array.
            const bool shows = words.endsWith(QLatin1String("show")) || words.endsWith(QLatin1String("info")) ||
                               words.endsWith(QLatin1String("get"));
            QVERIFY2(shows ? document.isObject() : document.isArray(), qPrintable(words));
            // Every array must be non-empty, so the fields checked below always exist.
            if (!shows)
                QVERIFY2(!document.array().isEmpty(), qPrintable(words));
            answers.insert(words, document);
            // Spaces become dashes, so "records query" is saved as records-query.json, the name
            // the Python script looks for.
            const QString path = files.filePath(QString(words).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".json"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(o.outText.toUtf8());
            written << path;
        }

        const QJsonObject terminal = answers["terminal list"].array().first().toObject();
        // QJsonValue keeps every JSON number as a double, so numbers are compared as doubles, such
        // as 1.0.
        QCOMPARE(terminal.value("number").toDouble(), 1.0);
        QCOMPARE(terminal.value("name").toString(), QStringLiteral("前台"));
        QCOMPARE(terminal.value("link").toDouble(), 1.0);
        QCOMPARE(terminal.value("address").toString(), QStringLiteral("127.0.0.2"));
        QVERIFY(answers["terminal info"].object().value("persons").isDouble());

        const QJsonArray records = answers["records query"].array();
        QCOMPARE(records.size(), 3);
        for (const QJsonValue &r : records) {
            QVERIFY(r.toObject().value("userid").isDouble());
            QVERIFY(r.toObject().value("terminal").isDouble());
            QVERIFY2(isoTime.match(r.toObject().value("time").toString()).hasMatch(), qPrintable(r.toObject().value("time").toString()));
        }

        const QJsonObject person = answers["persons list"].array().first().toObject();
        QCOMPARE(person.value("userid").toDouble(), 7.0);
        QCOMPARE(person.value("name").toString(), QStringLiteral("王 \"小\""));
        QCOMPARE(person.value("terminals").toArray(), QJsonArray{1});
        // A default of true makes the check fail if the key is missing, instead of passing.
        QCOMPARE(person.value("administrator").toBool(true), false);
        const QJsonObject shown = answers["persons show"].object();
        QCOMPARE(shown.value("person").toDouble(), 7.0);
        QCOMPARE(shown.value("birthday").toString(), QStringLiteral("1990-01-02"));
        // A person with no card must carry null, not an empty string.
        QVERIFY(shown.value("card").isNull());

        const QJsonArray departments = answers["departments list"].array();
        // The department added above comes second, after one whose parent is null.
        QCOMPARE(departments.size(), 2);
        QVERIFY(departments.at(0).toObject().value("parent").isNull());
        QCOMPARE(departments.at(1).toObject().value("name").toString(), QStringLiteral("销售部"));

        const QJsonArray logs = answers["logs list"].array();
        QCOMPARE(logs.size(), 4);
        QVERIFY(isoTime.match(logs.first().toObject().value("time").toString()).hasMatch());
        const QJsonArray photos = answers["photos list"].array();
        QCOMPARE(photos.size(), 2);
        QVERIFY(photos.first().toObject().value("person").isDouble());
        QVERIFY(isoTime.match(photos.first().toObject().value("time").toString()).hasMatch());
        QCOMPARE(photos.first().toObject().value("fetched").toBool(true), false);
        QVERIFY(answers["settings show"].object().value("NETPort").isDouble());

        // Python's json module reads every answer, and finds the numbers as numbers.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // When python3 is missing the test is marked skipped, after all the C++ checks above have
        // already passed.
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QProcess check;
        // The script loads every file as UTF-8, asserts that each one holds a list or dict, checks
        // that each record's userid is an int and its time contains a T, and then prints how many
        // files it read.
        check.start(python, QStringList{"-c",
                                        "import json, sys\n"
                                        "for path in sys.argv[1:]:\n"
                                        "    with open(path, encoding='utf-8') as f:\n"
                                        "        value = json.load(f)\n"
                                        "    assert isinstance(value, (list, dict)), path\n"
                                        "records = json.load(open([p for p in sys.argv[1:] if p.endswith('records-query.json')][0]))\n"
                                        "assert all(isinstance(r['userid'], int) and 'T' in r['time'] for r in records)\n"
                                        "print(len(sys.argv) - 1)\n"} +
                                written);
        // Waits up to thirty seconds for the script.
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
        // The printed count must equal the number of commands, so every file was read.
        QCOMPARE(check.readAllStandardOutput().trimmed(), QByteArray::number(commands.size()));
    }
};

QTEST_GUILESS_MAIN(TestCliJson)
#include "test_cli_json.moc"
