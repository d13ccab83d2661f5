// velora-cli's record export and USB-disk commands in-process, in a station
// folder of their own.

#include "cli_station.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::CliOutcome;

namespace {

// Returns the low `bytes` bytes of v in big-endian order, most significant first. For example,
// be(1234, 5) gives 00 00 00 04 D2. Higher bytes that do not fit are dropped, so be(256, 1) gives
// a single 00 byte.
QByteArray be(quint64 v, int bytes)
{
    QByteArray out;
    // Counting i down from bytes - 1 to 0 shifts the highest wanted byte out first. A `bytes` of 0
    // or less gives an empty array.
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

} // namespace

// The station folder, its clock and run() come from CliStationFolder.
class TestCliExportUsb : public QObject, private test::CliStationFolder {
    Q_OBJECT

    QTemporaryDir drive;

private slots:
    // Runs once before every test function. It seeds the station folder's database with one
    // person, whose name holds a comma, and that person's single check-in. Later tests rely on
    // this being the only person, because usbCommands expects a person count of 1.
    void initTestCase()
    {
        TDM dm;
        QString error;
        QVERIFY2(dm.open(DbConnection::defaultFor(dir.path()), &error), qPrintable(error));
        UpgradeSchema(dm);
        QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('1234','Wang, Li')")).isActive());
        // The :t placeholder takes the one bound value in the list. The one-day range in
        // exportCommand_data is chosen to include this check-in.
        QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values('1234',:t,'I','1')"),
                       {QStringLiteral("2011-05-03 08:07:09")})
                    .isActive());
        // Closes this connection before any CLI run opens the database itself.
        dm.close();
    }

    // Each row gives the CLI arguments, the expected exit code, all of standard output as text,
    // and the exact standard error lines. Usage errors exit with 2, leave standard output empty
    // and print one message.
    void exportCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("err");
        // --from and --to name the same day. Every row appends its own --format and -o to these
        // arguments.
        const QStringList days{"records", "export", "--from", "2011-05-03", "--to", "2011-05-03"};
        // With only a format and "-o -", each line carries the id padded to six digits (1234
        // becomes 001234), the time, the terminal, and the status, separated by tabs and ended by
        // CR LF.
        QTest::newRow("text, defaults") << days + QStringList{"--format", "txt", "-o", "-"} << 0
                                        << "001234\t2011-05-03 08:07:09\t1\tI\r\n" << QStringList{};
        // --id-width 0 leaves 1234 unpadded. A separator of ";" repeated twice puts ";;" between
        // fields. The date format prints the time as fourteen digits with no punctuation.
        QTest::newRow("text, options")
            << days + QStringList{"--format", "txt", "--fields", "userid,time", "--date-format", "yyyymmddhhmmss",
                                  "--id-width", "0", "--separator", ";", "--separator-count", "2", "-o", "-"}
            << 0 << "1234;;20110503080709\r\n" << QStringList{};
        // The CSV starts with a header row, and the name is quoted because it contains a comma.
        // The expected text carries no byte-order mark, since the reader takes the mark as such.
        QTest::newRow("csv") << days + QStringList{"--format", "csv", "--fields", "userid,name", "-o", "-"} << 0
                             << QStringLiteral("编号,姓名\r\n001234,\"Wang, Li\"\r\n") << QStringList{};  // the byte-order mark is read as such
        // Standard output in GB18030: no byte-order mark (read back here in GB18030).
        QTest::newRow("csv, gb18030") << days + QStringList{"--format", "csv", "--fields", "userid,name", "--encoding", "gb18030",
                                                            "-o", "-"}
                                      << 0 << QStringLiteral("编号,姓名\r\n001234,\"Wang, Li\"\r\n") << QStringList{};
        // A missing --format is a usage error, exit 2, even though -o is given.
        QTest::newRow("no format") << days + QStringList{"-o", "-"} << 2 << ""
                                   << QStringList{"records export: --format is txt, csv, xls or xlsx"};
        QTest::newRow("no output") << days + QStringList{"--format", "csv"} << 2 << ""
                                   << QStringList{"records export: -o FILE is required (-o - for standard output)"};
        // An unknown field name is rejected as a whole, and the message lists every accepted name.
        QTest::newRow("unknown field")
            << days + QStringList{"--format", "csv", "--fields", "userid,shoe", "-o", "-"} << 2 << ""
            << QStringList{"records export: --fields is a list of userid, name, time, terminal, terminal-name, status, "
                           "status-name, department, duty (or their bit set, 1-511)"};
        // The value 100 is rejected for its three digits.
        QTest::newRow("three-digit width") << days + QStringList{"--format", "txt", "--id-width", "100", "-o", "-"} << 2 << ""
                                           << QStringList{"records export: --id-width is a number of at most two digits "
                                                          "(0 keeps the numbers as stored)"};
    }
    // Standard error is compared before output and exit code, so a failing row shows the CLI's own
    // message first.
    void exportCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        const CliOutcome o = run(arguments);
        QCOMPARE(o.err, err);
        QCOMPARE(o.outText, out);
        QCOMPARE(o.exitCode, exitCode);
    }

    // The month range contains the seeded check-in, and the file goes into the station folder.
    void exportToFile()
    {
        const QString path = dir.filePath(QStringLiteral("may.xlsx"));
        const QStringList args{"records", "export", "--from", "2011-05-01", "--to", "2011-05-31", "--format", "xlsx", "-o", path};
        CliOutcome o = run(args);
        QCOMPARE(o.exitCode, 0);
        // The confirmation with the path goes to standard error, not standard output.
        QCOMPARE(o.err, QStringList{QStringLiteral("记录已成功导出到“ %1 ”").arg(path)});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An xlsx file is a ZIP archive, so its first two bytes are "PK".
        QCOMPARE(f.read(2), QByteArray("PK"));
        // A file already there is replaced only when asked to.
        o = run(args);
        // The second run finds the file from the first run and refuses with exit 2.
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.err, QStringList{QStringLiteral("records export: %1 exists; add --yes to replace it").arg(path)});
        // Adding --yes lets the same command overwrite the file.
        QCOMPARE(run(args + QStringList{"--yes"}).exitCode, 0);
    }

    // --encoding, and Encoding under [Export] as its default: a name Big5
    // has no form for fails the export with the person and the character, and
    // leaves no file; a wrong word is a wrong command line.
    void exportEncoding_data()
    {
        // Holds the settings file text to write before the run; an empty string writes no [Export]
        // section.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("file");  // empty: none written
        QTest::addColumn<QString>("err");      // what standard error holds
        // The exact bytes expected when person 17's name is written in GB18030, with lines ended
        // by CR LF.
        const QByteArray gb18030("000017\tZo\x81\x30\x8A\x35\r\n");
        // The err column is only checked to be contained in standard error, so success rows give
        // just the start of the confirmation.
        QTest::newRow("gb18030") << "" << QStringList{"--encoding", "gb18030"} << 0 << gb18030 << "记录已成功导出到";
        // The settings value alone picks the encoding, and it is given in capitals here.
        QTest::newRow("gb18030 from the settings") << "[Export]\nEncoding=GB18030\n" << QStringList{} << 0 << gb18030
                                                   << "记录已成功导出到";
        // --encoding UTF-8 takes precedence over gb18030 from the settings, so the file holds the
        // name's UTF-8 bytes.
        QTest::newRow("the option over the settings") << "[Export]\nEncoding=gb18030\n" << QStringList{"--encoding", "UTF-8"}
                                                      << 0 << QStringLiteral("000017\tZoë\r\n").toUtf8() << "记录已成功导出到";
        // A character that cannot be encoded is a runtime failure, exit 1, not a usage error. The
        // message names the person, the field, the character and its code point, and no file is
        // left behind.
        QTest::newRow("big5 lacks the name") << "" << QStringList{"--encoding", "big5"} << 1 << QByteArray()
                                             << "人员 17 的“姓名”“Zoë”中的字符“ë”（U+00EB）在 Big5 编码中没有对应的字符。";
        // An encoding outside utf-8, gb18030 and big5 is a usage error, exit 2.
        QTest::newRow("no such encoding") << "" << QStringList{"--encoding", "latin1"} << 2 << QByteArray()
                                          << "records export: --encoding takes utf-8, gb18030 or big5, not \"latin1\"";
    }
    void exportEncoding()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, encoding);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, file);
        QFETCH(QString, err);
        // Person 17 and the record are there for this row only (the USB commands count persons).
        auto person17 = [this](bool add) {
            TDM dm;
            QString error;
            QVERIFY2(dm.open(DbConnection::defaultFor(dir.path()), &error), qPrintable(error));
            QVERIFY(dm.run(QStringLiteral("Delete from Userinfo where Userid='17'")).isActive());
            QVERIFY(dm.run(QStringLiteral("Delete from Checkinout where Userid='17'")).isActive());
            if (add) {
                QVERIFY(dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('17','Zoë')")).isActive());
                QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values('17',:t,'I','1')"),
                               {QStringLiteral("2011-08-01 07:00:00")})
                            .isActive());
            }
            dm.close();
        };
        person17(true);
        // Writes this row's settings text into the station folder, where the CLI run reads it.
        QVERIFY(writeSettings(settings));
        // Each row writes to a file named after its data tag, so a row that must leave no file
        // cannot see another row's output.
        const QString path = dir.filePath(QStringLiteral("august-%1.txt").arg(QTest::currentDataTag()));
        const CliOutcome o = run(QStringList{"records", "export", "--from", "2011-08-01", "--to", "2011-08-01", "--format", "txt",
                                             "--fields", "userid,name", "-o", path} + encoding);
        // The settings and person 17 are cleared before any QCOMPARE, because a failing compare
        // returns at once and would otherwise leave them for later tests.
        QVERIFY(writeSettings(QString()));
        person17(false);
        QCOMPARE(o.exitCode, exitCode);
        // Printing the whole standard error text on failure shows what the CLI actually said.
        QVERIFY2(o.errText.contains(err), qPrintable(o.errText));
        QFile written(path);
        // An empty expected file means the export must not have created one.
        if (file.isEmpty()) {
            QVERIFY(!written.exists());
        } else {
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), file);
        }
    }

    void usbCommands()
    {
        // Creates every missing parent folder of the target inside the temporary drive, then
        // writes the bytes.
        auto put = [&](const QString &relative, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(drive.filePath(relative)).absolutePath());
            QFile f(drive.filePath(relative));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // Puts one hand-built file under the 3/ folder, made of big-endian fields from be()
        // followed by five literal bytes.
        put(QStringLiteral("3/bak.kq"), be(1, 3) + be(1234, 5) + be(86400, 4) + QByteArray("\x01\x01\x00\x00\x00", 5));
        // Given a drive path, import-records finds the file, prints its full path, then prints
        // progress lines stamped with the station clock reporting one record read of one.
        CliOutcome o = run({"usb", "import-records", drive.path()});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.outText, drive.filePath(QStringLiteral("3/bak.kq")) + QStringLiteral("\n[2026-03-02 09:30:00]开始读取记录...\n"
                                                                                     "[2026-03-02 09:30:00]考勤记录总数：1 ；读取成功：1\n"));
        // A second file of twenty zero bytes under 4/ makes the next import exit with 1. The file
        // under 3/ is still present.
        put(QStringLiteral("4/bak.kq"), QByteArray(20, '\0'));
        QCOMPARE(run({"usb", "import-records", drive.path()}).exitCode, 1);

        // backup writes both the TAMRO-C/YG file and bak.yg5 at the drive's top level.
        QCOMPARE(run({"usb", "backup", drive.path()}).exitCode, 0);
        QVERIFY(QFile::exists(drive.filePath(QStringLiteral("TAMRO-C/YG"))));
        QVERIFY(QFile::exists(drive.filePath(QStringLiteral("bak.yg5"))));
        // Reading the backup back finds one person. Person 17 from exportEncoding has already been
        // deleted, so only the seeded person is counted.
        o = run({"usb", "import-persons", drive.path()});
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.outText.contains(QStringLiteral("人员资料总数：1 ；读取成功：1")), qPrintable(o.outText));

        // A folder that does not exist is a runtime failure, exit 1, and the message suggests "usb
        // list".
        o = run({"usb", "import-records", dir.filePath(QStringLiteral("no-such-disk"))});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QStringList{dir.filePath(QStringLiteral("no-such-disk")) +
                                    QStringLiteral(": no such folder; is the USB disk mounted? (see: usb list)")});
        // backup without a drive path is a usage error, exit 2.
        QCOMPARE(run({"usb", "backup"}).exitCode, 2);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCliExportUsb)
#include "test_cli_export_usb.moc"
