// The record export: the format language, the width rule, separators, the
// extension rule, and whole exports from a database read back the way their
// readers read them (Python's csv module, openpyxl).

#include "export/date_time_format.h"
#include "export/export_messages.h"
#include "export/export_options.h"
#include "export/record_export.h"
#include "export/spreadsheet_file.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"
#include "store/settings.h"
#include "text/messages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace velora;

namespace {

// Writes the first bytes it is given and then fails, like a disk that fills up.
class FillingDevice : public QIODevice {
public:
    // The device opens itself write-only, so it can be passed straight to an export; m_room is the
    // total number of bytes it ever accepts.
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    // Reading is refused; the device only collects output.
    qint64 readData(char *, qint64) override { return -1; }
    // A write that would push the total past m_room fails whole, appending nothing and leaving the
    // message in errorString for the export to report; with room 1000, after 990 bytes a 20-byte
    // write returns -1.
    qint64 writeData(const char *data, qint64 len) override
    {
        if (written.size() + len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, len);
        return len;
    }

private:
    qint64 m_room;
};

// Searches only /usr/bin; an empty result means no python3 there, which
// formulaLookingTextIsGuarded checks before it runs any script.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
}

// Runs a Python script on a file; its standard output, or a failure.
QString runPython(const QString &script, const QString &file)
{
    QProcess p;
    // The script follows -c, so the file path becomes sys.argv[1] inside it.
    p.start(python(), {QStringLiteral("-c"), script, file});
    // A timeout after 60 s, a failed start or a nonzero exit returns text beginning "python
    // failed: " with the error output, so the comparison that follows fails and shows Python's
    // complaint.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// All slots share one temporary folder and database: initTestCase fills it, and later slots add
// rows that stay. Some slots rely on earlier ones, such as the 3000 records of
// writeErrorIsReported and the fake converter of xlsNeedsAConverter, so the slots must run in the
// order written.
class TestRecordExport : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TDM dm;
    // The day most exports cover; initTestCase puts one record on it and one on the day after.
    const QDate day{2011, 5, 3};

    // Every person gets 工程师 as Duty, the 职务 cell in xlsxReadBack. A failing QVERIFY2 here returns
    // only from this helper; the calling slot carries on.
    void addPerson(const QString &userid, const QString &name)
    {
        QSqlQuery q = dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Duty) values(:a,:b,:c)"),
                             {userid, name, QStringLiteral("工程师")});
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    }
    // time is text in yyyy-MM-dd HH:mm:ss form; status and terminal land in Checktype and
    // Sensorid, which the exports show under 状态 and 机器号.
    void addRecord(const QString &userid, const QString &time, const QString &status, const QString &terminal)
    {
        QSqlQuery q = dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) values(:a,:b,:c,:d)"),
                             {userid, time, status, terminal});
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    }
    // Exports just the shared day into a memory buffer and returns its bytes; the outcome is
    // copied out only when a pointer is given.
    QByteArray exportOf(const ExportOptions &options, ExportOutcome *outcome = nullptr)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const ExportOutcome o = ExportRecords(dm, day, day, options, buffer);
        if (outcome)
            *outcome = o;
        return buffer.data();
    }

private slots:
    // Runs once before the other slots: the schema is upgraded and the statuses seeded before any
    // insert. Then person 1234 gets a name with a comma, which the text and CSV rows depend on.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QString error;
        QVERIFY2(dm.open(DbConnection::defaultFor(dir.path()), &error), qPrintable(error));
        UpgradeSchema(dm);
        StatusCache statuses;
        QVERIFY(SeedStatus(dm, statuses));
        addPerson(QStringLiteral("1234"), QStringLiteral("Wang, Li"));
        addRecord(QStringLiteral("1234"), QStringLiteral("2011-05-03 08:07:09"), QStringLiteral("I"), QStringLiteral("1"));
        // Outside the day: never exported.
        addRecord(QStringLiteral("1234"), QStringLiteral("2011-05-04 08:00:01"), QStringLiteral("O"), QStringLiteral("1"));
    }

    void formatter_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // 2011-05-03 08:07:09
        QTest::newRow("default") << "yyyy-mm-dd hh:mm:ss" << "2011-05-03 08:07:09";
        QTest::newRow("no leading zeros") << "yyyy-m-d h:n:s" << "2011-5-3 8:7:9";
        QTest::newRow("short year") << "yy-mm-dd hh:mm:ss" << "11-05-03 08:07:09";
        QTest::newRow("fourteen digits") << "yyyymmddhhmmss" << "20110503080709";
        QTest::newRow("nn minutes") << "hh:nn" << "08:07";
        QTest::newRow("m after the hour is minutes") << "h:m" << "8:7";
        QTest::newRow("m after the year is the month") << "yyyy/m/d" << "2011/5/3";
        // An unrelated letter between the hour and mm breaks the link to the hour, so mm is read
        // as the month, 05, not the minutes.
        QTest::newRow("a letter between ends the hour") << "hh t mm" << "08 t 05";
        // Capital MM and HH, as Qt's own patterns write them, give the same text as the lowercase
        // letters.
        QTest::newRow("typed in Qt's habit") << "yyyy-MM-dd HH:mm:ss" << "2011-05-03 08:07:09";
        QTest::newRow("other characters copied") << "[dd.mm.yyyy] @ hh时nn分" << "[03.05.2011] @ 08时07分";
        // A run longer than the known ones is no error: 033 is the two-digit day followed by the
        // one-digit day.
        QTest::newRow("long runs of a letter") << "ddd" << "033";
        QTest::newRow("empty") << "" << "";
    }
    void formatter()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DateTimeFormat(pattern).format(QDateTime(day, QTime(8, 7, 9))), expected);
    }

    void personNumberWidth_data()
    {
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded to 6") << "42" << "6" << "000042";
        // A number longer than the width keeps its last digits: 1234567 cut to 6 is 234567.
        QTest::newRow("cut to 6") << "1234567" << "6" << "234567";
        // Width 12 on 42 gives 11 characters, not 12, because no more than nine zeros are put in
        // front.
        QTest::newRow("at most nine zeros") << "42" << "12" << "00000000042";
        QTest::newRow("0 leaves it") << "42" << "0" << "42";
        QTest::newRow("empty leaves it") << "42" << "" << "42";
    }
    void personNumberWidth()
    {
        QFETCH(QString, userid);
        QFETCH(QString, width);
        QFETCH(QString, expected);
        QCOMPARE(PersonNumberText(userid, width), expected);
    }

    // count is text: the item is repeated that many times, Tab and Space name their characters,
    // and an empty count gives no separator at all.
    void separators_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Tab") << "Tab" << "1" << "\t";
        QTest::newRow("Space twice") << "Space" << "2" << "  ";
        QTest::newRow("three hyphens") << "-" << "3" << "---";
        QTest::newRow("empty count runs together") << ";" << "" << "";
    }
    void separators()
    {
        QFETCH(QString, item);
        QFETCH(QString, count);
        QFETCH(QString, expected);
        QCOMPARE(TextSeparator(item, count), expected);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        // format is an int cast to ExportFormat; by these rows 0 to 3 give .txt, .csv, .xls and
        // .xlsx.
        QTest::addColumn<QString>("expected");
        QTest::newRow(".TXT becomes .txt") << "/home/a/records.TXT" << 0 << "/home/a/records.txt";
        QTest::newRow(".txt kept") << "/home/a/records.txt" << 0 << "/home/a/records.txt";
        QTest::newRow("none added") << "/home/a/records" << 1 << "/home/a/records.csv";
        // Only the last suffix is replaced, so .2011 stays part of the name.
        QTest::newRow("other replaced") << "/home/a/may.2011.txt" << 2 << "/home/a/may.2011.xls";
        // A dot in a folder name is not taken for an extension.
        QTest::newRow("dot in a folder") << "/home/a.b/records" << 3 << "/home/a.b/records.xlsx";
    }
    void extension()
    {
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, expected);
        QCOMPARE(WithExportExtension(chosen, static_cast<ExportFormat>(format)), expected);
    }

    void textLines_data()
    {
        // fields is a bit set whose bits keep a fixed column order, as the rows show: 45 is
        // 1|4|8|32, giving number, time, terminal and status; 9 is number and terminal; 3 is
        // number and name.
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("defaults") << 45 << "6" << "Tab" << "1" << "yyyy-mm-dd hh:mm:ss"
                                  << QByteArray("001234\t2011-05-03 08:07:09\t1\tI\r\n");
        QTest::newRow("width 0") << 1 << "0" << "Tab" << "1" << "" << QByteArray("1234\r\n");
        QTest::newRow("three hyphens") << 45 << "6" << "-" << "3" << "yyyymmddhhmmss"
                                       << QByteArray("001234---20110503080709---1---I\r\n");
        // With an empty count nothing stands between the fields: 001234 and terminal 1 make
        // 0012341.
        QTest::newRow("run together") << 9 << "6" << "Tab" << "" << "" << QByteArray("0012341\r\n");
        QTest::newRow("time first, formatted") << 4 << "6" << "Tab" << "1" << "yy-m-d h:n" << QByteArray("11-5-3 8:7\r\n");
        // Text output does no quoting, so the comma in the name goes out as it is.
        QTest::newRow("text keeps commas") << 3 << "6" << "Space" << "1" << "" << QByteArray("001234 Wang, Li\r\n");
    }
    void textLines()
    {
        QFETCH(int, fields);
        QFETCH(QString, width);
        QFETCH(QString, separator);
        QFETCH(QString, count);
        QFETCH(QString, dateFormat);
        QFETCH(QByteArray, expected);
        ExportOptions o;
        o.fields = fields;
        o.personNumberWidth = width;
        o.separator = separator;
        o.separatorCount = count;
        o.dateTimeFormat = dateFormat;
        ExportOutcome outcome;
        QCOMPARE(exportOf(o, &outcome), expected);
        QVERIFY(outcome.ok);
        // One row only: the record on the next day is left out.
        QCOMPARE(outcome.rows, 1);
    }

    void noFieldChosen()
    {
        ExportOptions o;
        o.fields = 0;
        ExportOutcome outcome;
        // With no field bit set, nothing at all is written, not even a line ending, and the
        // outcome carries the message.
        QVERIFY(exportOf(o, &outcome).isEmpty());
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, QStringLiteral("请选择导出的字段！"));
    }

    // The name holds a comma: plain values as they are, that one quoted, and
    // the row reads back with its columns where they belong.
    void csvReadBack()
    {
        ExportOptions o;
        o.format = ExportFormat::Csv;
        o.fields = 1 | 2 | 4 | 8;
        const QByteArray csv = exportOf(o);
        // A UTF-8 byte-order mark and the header come first; only the name, which holds a comma,
        // is quoted.
        QCOMPARE(csv, QByteArray("\xEF\xBB\xBF") + QStringLiteral("编号,姓名,日期/时间,机器号\r\n").toUtf8() +
                          QByteArray("001234,\"Wang, Li\",2011-05-03 08:07:09,1\r\n"));
        const QString path = dir.filePath(QStringLiteral("records.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();
        // utf-8-sig drops the byte-order mark, and newline='' leaves the \r\n line ends to the csv
        // module, as it expects.
        const QString rows = runPython(QStringLiteral("import csv,sys\n"
                                                      "for r in csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')):\n"
                                                      "    print('|'.join(r))\n"),
                                       path);
        QCOMPARE(rows, QStringLiteral("编号|姓名|日期/时间|机器号\n001234|Wang, Li|2011-05-03 08:07:09|1\n"));
    }

    // The encodings of text and CSV files, through a file as the operator
    // gets it: UTF-8 CSV keeps its byte-order mark; GB18030 and Big5 have
    // none, the station's own headers in Big5 take their traditional forms;
    // a name Big5 has no form for fails the export, and the file of that name
    // keeps what it held.
    void encodings_data()
    {
        QTest::addColumn<int>("day");  // of June 2011, a day for each row
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");  // empty: refused
        const QByteArray bom("\xEF\xBB\xBF");
        QTest::newRow("utf-8 csv") << 1 << "utf-8" << int(ExportFormat::Csv) << QStringLiteral("Zoë")
                                   << bom + QStringLiteral("编号,姓名\r\n000017,Zoë\r\n").toUtf8();
        QTest::newRow("gb18030 txt") << 2 << "gb18030" << int(ExportFormat::Text) << QStringLiteral("王小明")
                                     << QByteArray("000017\t\xCD\xF5\xD0\xA1\xC3\xF7\r\n");
        // Encoding names match regardless of case: GB18030 here, gb18030 in the row above.
        QTest::newRow("gb18030 csv, beyond GBK") << 3 << "GB18030" << int(ExportFormat::Csv) << QStringLiteral("Zoë")
                                                 << QByteArray("\xB1\xE0\xBA\xC5,\xD0\xD5\xC3\xFB\r\n000017,Zo\x81\x30\x8A\x35\r\n");
        QTest::newRow("big5 csv") << 4 << "big5" << int(ExportFormat::Csv) << QStringLiteral("張三")
                                  << QByteArray("\xBD\x73\xB8\xB9,\xA9\x6D\xA6\x57\r\n000017,\xB1\x69\xA4\x54\r\n");
        QTest::newRow("big5 lacks the name") << 5 << "big5" << int(ExportFormat::Text) << QStringLiteral("Zoë") << QByteArray();
    }
    void encodings()
    {
        QFETCH(int, day);
        QFETCH(QString, encoding);
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        // Each row uses its own June day, so records left by earlier rows stay out; person 17 is
        // deleted and added again so that only the name changes.
        const QDate june(2011, 6, day);
        QVERIFY(dm.run(QStringLiteral("Delete from Userinfo where Userid='17'")).isActive());
        addPerson(QStringLiteral("17"), name);
        // Digits in the pattern are copied as they are, so each record falls at 07:00 on its day.
        addRecord(QStringLiteral("17"), june.toString(QStringLiteral("yyyy-MM-dd 07:00:00")), QStringLiteral("I"), QStringLiteral("1"));
        ExportOptions o;
        o.format = static_cast<ExportFormat>(format);
        o.fields = 1 | 2;
        o.encoding = ExportEncodingByName(encoding).value();
        const QString path = dir.filePath(QStringLiteral("encoded-%1.txt").arg(day));
        // The file already holds text, so a refused export can be seen to leave it untouched.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export\r\n");
        old.close();

        const ExportOutcome outcome = ExportRecordsToFile(dm, june, june, o, path);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The same options also go straight into a buffer; file and buffer must agree byte for
        // byte, or fail with the same message.
        const ExportOutcome direct = ExportRecords(dm, june, june, o, buffer);
        if (expected.isEmpty()) {
            QVERIFY(!outcome.ok);
            QCOMPARE(outcome.error, NoEncodingForm(QStringLiteral("17"), QStringLiteral("姓名"), name,
                                                   QStringLiteral("ë"), QStringLiteral("Big5")));
            // The message also names the missing character by its code point.
            QVERIFY2(outcome.error.contains(QStringLiteral("U+00EB")), qPrintable(outcome.error));
            QCOMPARE(written.readAll(), QByteArray("the previous export\r\n"));
            // Listing with hidden files must give no more encoded-* names than the plain .txt
            // listing, so no hidden or temporary file stays behind after the refusal.
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("encoded-*")}, QDir::Files | QDir::Hidden).size(),
                     QDir(dir.path()).entryList({QStringLiteral("encoded-*.txt")}, QDir::Files).size());
            // Straight into a device (standard output): nothing reaches it.
            QVERIFY(!direct.ok);
            QCOMPARE(direct.error, outcome.error);
            QVERIFY(buffer.data().isEmpty());
        } else {
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
            QCOMPARE(written.readAll(), expected);
            QVERIFY2(direct.ok, qPrintable(direct.error));
            QCOMPARE(buffer.data(), expected);
        }
    }

    // The person number is named even when it is not among the fields; the
    // settings keep their own list of the names.
    void refusedNameNamesThePerson()
    {
        const QDate day(2011, 7, 1);
        addPerson(QStringLiteral("4711"), QStringLiteral("Zoë"));
        addRecord(QStringLiteral("4711"), QStringLiteral("2011-07-01 07:00:00"), QStringLiteral("I"), QStringLiteral("1"));
        ExportOptions o;
        // Only the name is exported (bit 2), yet the message carries userid 4711.
        o.fields = 2;
        o.encoding = ExportEncoding::Big5;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const ExportOutcome outcome = ExportRecords(dm, day, day, o, buffer);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, NoEncodingForm(QStringLiteral("4711"), QStringLiteral("姓名"), QStringLiteral("Zoë"),
                                               QStringLiteral("ë"), QStringLiteral("Big5")));
        // The export's list of encoding names and the one in Settings are kept apart, so this
        // check keeps them equal.
        QCOMPARE(ExportEncodingNames(), Settings::exportEncodingNames());
    }

    // Lines in GB18030 bound for a console come with their control
    // characters shown, as the console's own showing does for UTF-8.
    void controlsShownForAConsole()
    {
        const QDate day(2011, 7, 2);
        // The name ends in an escape sequence that sets a terminal title, the case showControls is
        // for.
        addPerson(QStringLiteral("5"), QStringLiteral("王\x1b]0;x\x07"));
        addRecord(QStringLiteral("5"), QStringLiteral("2011-07-02 07:00:00"), QStringLiteral("I"), QStringLiteral("1"));
        ExportOptions o;
        o.fields = 1 | 2;
        // Width 0 leaves the number as 5, keeping the expected line short.
        o.personNumberWidth = QStringLiteral("0");
        o.encoding = ExportEncoding::Gb18030;
        o.showControls = true;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const ExportOutcome outcome = ExportRecords(dm, day, day, o, buffer);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        // Only the two control characters are written as text; the rest of the name is still
        // encoded in GB18030, and the separator stays a tab.
        QCOMPARE(buffer.data(), QByteArray("5\t\xCD\xF5\\x1b]0;x\\x07\r\n"));
    }

    void xlsxReadBack()
    {
        ExportOptions o;
        o.format = ExportFormat::Xlsx;
        o.fields = AllExportFields;
        const QString path = dir.filePath(QStringLiteral("records.xlsx"));
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, o, path);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const QString cells = runPython(
            QStringLiteral("import openpyxl,sys\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "for row in ws.iter_rows():\n"
                           "    print('|'.join('%s:%s' % (c.data_type, c.value if c.value is not None else '') for c in row))\n"
                           "print(ws['A2'].number_format, int(ws.column_dimensions['A'].width))\n"),
            path);
        // Every filled cell is a string (s), the number and the time included; the empty 机器名称 and
        // 部门 cells read as n with no value. The last line requires column A to be in text format @
        // and 20 wide.
        QCOMPARE(cells, QStringLiteral("s:编号|s:姓名|s:日期/时间|s:机器号|s:机器名称|s:状态|s:状态名称|s:部门|s:职务\n"
                                       "s:001234|s:Wang, Li|s:2011-05-03 08:07:09|s:1|n:|s:I|s:0|n:|s:工程师\n"
                                       "@ 20\n"));
    }

    // Names a spreadsheet would take for a formula get an apostrophe in the
    // cell itself (inside the CSV quoting), read back by Python's csv module
    // and openpyxl; numbers, times and plain names stay as they are, and
    // rawText writes every name as stored.
    void formulaLookingTextIsGuarded()
    {
        if (python().isEmpty())
            QSKIP("python3 is not installed");
        const QDate other(2011, 5, 10);
        // Each pair is a stored name and the cell expected when guarded: a leading =, +, -, @, tab
        // or carriage return gets an apostrophe, while signed numbers and a name with = inside are
        // left alone.
        const QList<QPair<QString, QString>> names{
            {QStringLiteral("=1+2"), QStringLiteral("'=1+2")},
            {QStringLiteral("+SUM(A1:A2)"), QStringLiteral("'+SUM(A1:A2)")},
            {QStringLiteral("-1+2"), QStringLiteral("'-1+2")},
            {QStringLiteral("@SUM(1,2)"), QStringLiteral("'@SUM(1,2)")},
            {QStringLiteral("\tTab"), QStringLiteral("'\tTab")},
            {QStringLiteral("\rReturn"), QStringLiteral("'\rReturn")},
            {QStringLiteral("-12"), QStringLiteral("-12")},
            {QStringLiteral("+3.25"), QStringLiteral("+3.25")},
            {QStringLiteral("O'Neil = boss"), QStringLiteral("O'Neil = boss")},
        };
        QStringList guarded;
        QStringList stored;
        for (int i = 0; i < names.size(); ++i) {
            // Userids start at 2001 and each record is one second later than the one before, so
            // the order and the time column are known; the 08:00:0%1 text below holds only while
            // there are fewer than ten names.
            const QString userid = QString::number(2001 + i);
            addPerson(userid, names[i].first);
            addRecord(userid, QDateTime(other, QTime(8, 0, i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("I"), QStringLiteral("1"));
            guarded << names[i].second;
            stored << names[i].first;
        }
        // Each row as a JSON list, so tabs and carriage returns show.
        const QString csvRows = QStringLiteral("import csv,json,sys\n"
                                               "for r in list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))[1:]:\n"
                                               "    print(json.dumps(r, separators=(',', ':')))\n");
        // openpyxl leaves the workbook's escapes of control characters (_x000D_) as they are; Excel reads them.
        const QString xlsxNames = QStringLiteral("import json,openpyxl,re,sys\n"
                                                 "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                 "shown = lambda v: re.sub('_x([0-9A-F]{4})_', lambda m: chr(int(m.group(1), 16)), v)\n"
                                                 "print(json.dumps([shown(r[1].value) for r in ws.iter_rows(min_row=2)], separators=(',', ':')))\n");
        auto json = [](const QStringList &cells) {
            return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(cells)).toJson(QJsonDocument::Compact));
        };
        // The same two files are written once guarded and once with rawText, the second run
        // replacing the first.
        for (const bool raw : {false, true}) {
            ExportOptions o;
            o.fields = 1 | 2 | 4 | 8;
            o.rawText = raw;
            o.format = ExportFormat::Csv;
            const QString csvPath = dir.filePath(QStringLiteral("formulas.csv"));
            QVERIFY(ExportRecordsToFile(dm, other, other, o, csvPath).ok);
            QString expected;
            // With the width left as it is, the four-digit userids come out as six digits: 002001
            // and on.
            for (int i = 0; i < names.size(); ++i)
                expected += json({QStringLiteral("00%1").arg(2001 + i), (raw ? stored : guarded)[i],
                                  QStringLiteral("2011-05-10 08:00:0%1").arg(i), QStringLiteral("1")})
                            + QLatin1Char('\n');
            QCOMPARE(runPython(csvRows, csvPath), expected);
            o.format = ExportFormat::Xlsx;
            const QString xlsxPath = dir.filePath(QStringLiteral("formulas.xlsx"));
            QVERIFY(ExportRecordsToFile(dm, other, other, o, xlsxPath).ok);
            // Only the name column, r[1], is checked in the workbook.
            QCOMPARE(runPython(xlsxNames, xlsxPath), json(raw ? stored : guarded) + QLatin1Char('\n'));
        }
    }

    // Excel 97-2003 files come from a converter; without one the operator is
    // told what to install and nothing is written.
    void xlsNeedsAConverter()
    {
        ExportOptions o;
        o.format = ExportFormat::Xls;
        o.converterProgram = dir.filePath(QStringLiteral("no-such-converter"));
        const QString path = dir.filePath(QStringLiteral("records.xls"));
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, o, path);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, NoSpreadsheetConverter());
        QVERIFY(outcome.error.contains(QStringLiteral("libreoffice")));
        QVERIFY(!QFile::exists(path));

        // A converter that answers like LibreOffice: what it hands back is the file.
        const QString fake = dir.filePath(QStringLiteral("fake-soffice"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script takes its last argument as the input and reads the folder after --outdir.
        // There it writes, under the input's base name with .xls, XLS< followed by the input's
        // first two bytes. PK in the expected text is the ZIP signature an xlsx file begins with.
        script.write("#!/bin/sh\n"
                     "for a; do last=\"$a\"; done\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                     "n=$(basename \"$last\" .xlsx); printf 'XLS<' > \"$out/$n.xls\"; head -c 2 \"$last\" >> \"$out/$n.xls\"\n");
        script.close();
        // It needs the owner's execute bit to be run as a program; xlsHoldsAtMost65535Records uses
        // the same script later.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        o.converterProgram = fake;
        const ExportOutcome converted = ExportRecordsToFile(dm, day, day, o, path);
        QVERIFY2(converted.ok, qPrintable(converted.error));
        QFile result(path);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("XLS<PK"));
    }

    // With LibreOffice installed: a real Excel 97-2003 file, whose cells read
    // back (converted to CSV by LibreOffice) as the records, the number as text.
    void xlsByLibreOffice()
    {
        const QString converter = FindSpreadsheetConverter();
        if (converter.isEmpty())
            QSKIP("LibreOffice is not installed");
        ExportOptions o;
        o.format = ExportFormat::Xls;
        o.fields = 1 | 2 | 4;
        const QString path = dir.filePath(QStringLiteral("records97.xls"));
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, o, path);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QFile xls(path);
        QVERIFY(xls.open(QIODevice::ReadOnly));
        QCOMPARE(xls.read(8).toHex(' '), QByteArray("d0 cf 11 e0 a1 b1 1a e1"));  // a compound document
        xls.close();
        const QString back = dir.filePath(QStringLiteral("back"));
        QProcess p;
        // LibreOffice gets its own profile inside the temporary folder, and the CSV it writes
        // lands in back as records97.csv.
        p.start(converter, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.filePath("lo"),
                            QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                            QStringLiteral("--outdir"), back, path});
        QVERIFY(p.waitForFinished(180000));
        QFile csv(back + QStringLiteral("/records97.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Splitting on line feeds and trimming later drops the carriage returns and blank lines.
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0).trimmed(), QStringLiteral("编号,姓名,日期/时间"));
        // 001234 keeps its zeros, so the number went into the sheet as text.
        QCOMPARE(lines.value(1).trimmed(), QStringLiteral("001234,\"Wang, Li\",2011-05-03 08:07:09"));
    }

    // A device that fills up: the export says so, naming the cause.
    void writeErrorIsReported()
    {
        // The 3000 records are committed together and stay: with the first one, they make the 3001
        // on this day that stopKeepsRowsWritten expects.
        QVERIFY(dm.database().transaction());
        for (int i = 0; i < 3000; ++i)
            addRecord(QStringLiteral("7"), QDateTime(day, QTime(9, 0)).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("I"), QStringLiteral("2"));
        QVERIFY(dm.database().commit());
        ExportOptions o;
        // Room for 1000 bytes is far less than several thousand lines need, so a write fails
        // partway through.
        FillingDevice full(1000);
        const ExportOutcome outcome = ExportRecords(dm, day, day, o, full);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(QStringLiteral("No space left on device")), qPrintable(outcome.error));
    }

    // A file that cannot grow past its limit (as on a full disk): the file of
    // that name keeps what it held, and no partial file stays behind.
    void failedFileLeavesNoPartialFile()
    {
        const QString folder = dir.filePath(QStringLiteral("limited"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/records.txt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export\r\n");
        old.close();

        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // 16 KiB is well below the size of this day's export.
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, ExportOptions{}, path);
        // The old limit returns before any check, since a failing QVERIFY would leave the slot and
        // keep later slots limited.
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(QStringLiteral("records.txt")), qPrintable(outcome.error));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the previous export\r\n"));
        // Only records.txt remains, so whatever file the export wrote into was removed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("records.txt")});
    }

    // Stop ends the export after the current row; the file keeps what was written.
    void stopKeepsRowsWritten()
    {
        const QString path = dir.filePath(QStringLiteral("stopped.txt"));
        qint64 maximum = -1;
        ExportHooks hooks;
        // The progress maximum is the day's record count, 3001: one from initTestCase and 3000
        // from writeErrorIsReported.
        hooks.progress = [&](qint64 max, qint64) { maximum = max; };
        // Stop is requested from the start, so the export has to end early, yet it still writes at
        // least one row.
        hooks.stopRequested = [] { return true; };
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, ExportOptions{}, path, hooks);
        QVERIFY(outcome.ok);
        QVERIFY(outcome.stopped);
        QVERIFY(outcome.rows > 0 && outcome.rows < 3001);
        QCOMPARE(maximum, 3001);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Text output has no header, so the count of \r\n line ends equals the rows reported.
        QCOMPARE(f.readAll().count("\r\n"), outcome.rows);
    }

    // An Excel 97-2003 sheet holds 65,536 rows with the header: more records
    // are refused with the reason, not cut short.
    void xlsHoldsAtMost65535Records()
    {
        QVERIFY(dm.database().transaction());
        // 62600 more records one second apart, running from 00:00:00 to 17:23:19, stay on the same
        // day: 1 + 3000 + 62600 = 65601 records, over the 65535 a sheet with its header can hold.
        for (int i = 0; i < 62600; ++i)
            addRecord(QStringLiteral("8"), QDateTime(day, QTime(0, 0)).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("I"), QStringLiteral("3"));
        QVERIFY(dm.database().commit());
        ExportOptions o;
        o.format = ExportFormat::Xls;
        // The working fake converter is set, so the refusal and the missing file show that the
        // count is checked before anything is written at the path.
        o.converterProgram = dir.filePath(QStringLiteral("fake-soffice"));
        const QString path = dir.filePath(QStringLiteral("too-many.xls"));
        const ExportOutcome outcome = ExportRecordsToFile(dm, day, day, o, path);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, TooManyRowsForSheet(65601, 65536));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestRecordExport)
#include "test_record_export.moc"
