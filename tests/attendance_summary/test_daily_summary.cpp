// The daily summary over a week of clock-ins: a normal day, a forgotten
// clock-out, a night shift across midnight, two terminals on one day, a
// punch stored twice, a person who never punched; the rules; and the files,
// read back by readers of their own (Python's csv module, openpyxl, pdftoppm).

#include "engine_database.h"

#include "attendance_summary/daily_summary.h"
#include "attendance_summary/summary_pdf.h"
#include "attendance_summary/summary_texts.h"
#include "common/ini_file.h"
#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velora;
using velora::test::EngineDatabase;

namespace {

// A record time on the wall clock, as the summary keeps it.
QDateTime at(const char *text)
{
    // Setting the spec to UTC after parsing keeps the digits as written rather than shifting them,
    // so expected times match the stored wall-clock times in any local time zone; an empty text
    // stays an invalid QDateTime, which marks() uses for a missing punch.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

QString python()
{
    // findExecutable with a path list searches only /usr/bin; if python3 is not there the result
    // is empty, and runPython then reports a failure instead of output.
    return QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
}

// The script goes in through -c and the file becomes sys.argv[1]; a timeout or nonzero exit
// returns "python failed: " plus stderr, so the following QCOMPARE fails with the script's error
// visible instead of a bare mismatch.
QString runPython(const QString &script, const QString &file)
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Linear scan returning the first row for that person and day, or nullptr; the pointer points into
// s.rows and is only valid while s lives unchanged.
const DailySummaryRow *find(const DailySummary &s, const QString &userid, const QDate &day)
{
    for (const DailySummaryRow &row : s.rows)
        if (row.userid == userid && row.day == day)
            return &row;
    return nullptr;
}

// Monday 2 March 2026 to Sunday 8 March.
const QDate Monday(2026, 3, 2);
// Every summarize() call uses this Monday-to-Sunday range, so all expected rows and absence counts
// below refer to this one week.
const QDate Sunday(2026, 3, 8);

} // namespace

// init() builds a fresh database and fixture punches before every test function and cleanup()
// drops it, so punches added in one test, such as those in nightRules, never reach another.
class TestDailySummary : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<TDM> m_dm;
    // Department ids are filled by addDept in init; -1 means the lookup after the insert found
    // nothing.
    int m_production = 0;
    int m_office = 0;

    // Inserts with SupDeptid 0, then reads the id back by name; this relies on the name being
    // unique in the fresh database, since only the first matching row is used.
    int addDept(const QString &name)
    {
        m_dm->run(QStringLiteral("Insert into Dept(DeptName,SupDeptid) values(?,?)"), {name, 0});
        QSqlQuery q = m_dm->run(QStringLiteral("Select Deptid from Dept where DeptName=?"), {name});
        return q.next() ? q.value(0).toInt() : -1;
    }
    // A QVERIFY failure here returns only from this helper, not from init; the failure is still
    // recorded against the running test.
    void addPerson(const QString &userid, const QString &name, int dept)
    {
        QVERIFY(m_dm->run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values(?,?,?)"), {userid, name, dept})
                    .isActive());
    }
    // Returns the insert's success instead of verifying it, so a caller can also expect a refusal,
    // as the duplicate punch in init does; WorkType 0 and AttFlag 1 are the same for every fixture
    // punch.
    bool punch(const QString &userid, const char *time, const char *status, const char *terminal = "1")
    {
        return m_dm
            ->run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                 "values(?,?,?,?,?,?)"),
                  {userid, dateTimeParam(at(time)), QString::fromLatin1(status), QString::fromLatin1(terminal), 0, 1})
            .isActive();
    }

    // A std::nullopt department list means all departments, while an empty list selects none (see
    // oneDepartment); on failure the error is only logged and the summary is returned as filled so
    // far, so the checks fail on missing rows.
    DailySummary summarize(const AttendanceRules &rules = {}, std::optional<QList<int>> depts = std::nullopt)
    {
        DailySummary s;
        QString error;
        DailySummaryRequest request{Monday, Sunday, depts, true};
        if (!ComputeDailySummary(*m_dm, rules, request, &s, &error))
            qWarning("%s", qPrintable(error));
        return s;
    }

private slots:
    // Each row added here runs the whole test once per database engine; files() reads the row's
    // engine through QFETCH_GLOBAL.
    void initTestCase_data() { velora::test::addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // A skip reason from EngineDatabase skips the test, while an error without one fails it.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_dm = OpenStationDatabase(*m_db, true, &error);
        QVERIFY2(m_dm, qPrintable(error));
        m_production = addDept(QStringLiteral("生产部"));
        m_office = addDept(QStringLiteral("行政部"));
        addPerson(QStringLiteral("1001"), QStringLiteral("张三"), m_production);  // a normal day
        addPerson(QStringLiteral("1002"), QStringLiteral("李四"), m_production);  // forgets to clock out
        addPerson(QStringLiteral("1003"), QStringLiteral("王五"), m_production);  // works the night
        addPerson(QStringLiteral("1004"), QStringLiteral("赵六"), m_office);      // two terminals
        addPerson(QStringLiteral("1005"), QStringLiteral("钱七"), m_office);      // punches twice
        addPerson(QStringLiteral("1006"), QStringLiteral("孙八"), m_office);      // never punches
        QVERIFY(punch("1001", "2026-03-02 08:55:00", "I"));
        QVERIFY(punch("1001", "2026-03-02 18:05:00", "O"));
        QVERIFY(punch("1001", "2026-03-07 10:00:00", "I"));  // Saturday
        QVERIFY(punch("1001", "2026-03-07 12:00:00", "O"));
        QVERIFY(punch("1002", "2026-03-02 09:10:00", "I"));
        QVERIFY(punch("1003", "2026-03-02 20:00:00", "I"));
        // With the default day start at 04:00, 03:30 on Tuesday still falls in Monday's working
        // day, so this pair becomes one shift.
        QVERIFY(punch("1003", "2026-03-03 03:30:00", "O"));  // before the day starts: still Monday's shift
        QVERIFY(punch("1004", "2026-03-02 08:50:00", "I", "1"));
        QVERIFY(punch("1004", "2026-03-02 17:30:00", "O", "2"));
        QVERIFY(punch("1005", "2026-03-02 08:59:00", "I", "1"));
        // Same person, time, status and terminal as the punch before, so the insert fails; the
        // next punch differs by terminal and 30 seconds, is stored, and gives 1005 three punches.
        QVERIFY(!punch("1005", "2026-03-02 08:59:00", "I", "1"));  // the database refuses it
        QVERIFY(punch("1005", "2026-03-02 08:59:30", "I", "2"));   // pressed again on the next terminal
        QVERIFY(punch("1005", "2026-03-02 18:00:00", "O", "1"));
        // 7777 has no Userinfo row; it still gets rows, with an empty department name, sorted
        // after everyone else.
        QVERIFY(punch("7777", "2026-03-03 08:00:00", "I"));        // nobody the station knows
        QVERIFY(punch("1001", "2026-03-09 08:00:00", "I"));        // after the week
        // One second before the 04:00 day start, so it counts toward Sunday 1 March, outside the
        // week, and yields no row.
        QVERIFY(punch("1001", "2026-03-02 03:59:59", "O"));        // Sunday's shift, before the week
    }

    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void eachPersonAndDay()
    {
        const DailySummary s = summarize();
        struct Expected {
            const char *userid;
            QDate day;
            const char *firstIn;  // "" none
            const char *lastOut;
            int punches;
            qint64 present;
            unsigned marks;
        };
        // Worked values: 1001 works 08:55 to 18:05, which is 33000 s (9*3600+600). 1003's 20:00 to
        // 03:30 is 7.5 h and late against 09:00. 1004 leaves at 17:30, before 18:00, so is marked
        // early. 1005's earliest in is 08:59:00 and all three punches count. presentSeconds is -1
        // when there is no out.
        const Expected table[] = {
            {"1001", Monday, "2026-03-02 08:55:00", "2026-03-02 18:05:00", 2, 9 * 3600 + 600, 0},
            {"1001", Monday.addDays(5), "2026-03-07 10:00:00", "2026-03-07 12:00:00", 2, 7200, MarkWeekend},
            {"1002", Monday, "2026-03-02 09:10:00", "", 1, -1, MarkSinglePunch | MarkMissingOut | MarkLate},
            {"1003", Monday, "2026-03-02 20:00:00", "2026-03-03 03:30:00", 2, 7 * 3600 + 1800, MarkLate},
            {"1004", Monday, "2026-03-02 08:50:00", "2026-03-02 17:30:00", 2, 8 * 3600 + 2400, MarkEarly},
            {"1005", Monday, "2026-03-02 08:59:00", "2026-03-02 18:00:00", 3, 9 * 3600 + 60, 0},
            {"1006", Monday, "", "", 0, -1, MarkAbsent},
            {"1006", Monday.addDays(4), "", "", 0, -1, MarkAbsent},
            {"7777", Monday.addDays(1), "2026-03-03 08:00:00", "", 1, -1, MarkSinglePunch | MarkMissingOut},
        };
        for (const Expected &e : table) {
            const QString id = QString::fromLatin1(e.userid);
            const DailySummaryRow *row = find(s, id, e.day);
            QVERIFY2(row, qPrintable(id + QLatin1Char(' ') + e.day.toString()));
            // An empty expected text compares against a default-constructed QDateTime.
            QCOMPARE(row->firstIn, *e.firstIn ? at(e.firstIn) : QDateTime());
            QCOMPARE(row->lastOut, *e.lastOut ? at(e.lastOut) : QDateTime());
            QCOMPARE(row->punches, e.punches);
            QCOMPARE(row->presentSeconds, e.present);
            QCOMPARE(row->marks, e.marks);
        }
        // Weekends without punches are no rows; working days without punches are absences.
        QVERIFY(!find(s, QStringLiteral("1006"), Monday.addDays(5)));
        // 1006 has no punches at all: Monday to Friday give one absence row each and the weekend
        // gives none, hence 5.
        int absences = 0;
        for (const DailySummaryRow &row : s.rows)
            absences += row.userid == QLatin1String("1006");
        QCOMPARE(absences, 5);
        // The punch at 03:59:59 of Monday is Sunday's; the one of the next Monday is outside.
        QVERIFY(!find(s, QStringLiteral("1001"), Monday.addDays(-1)));
        QVERIFY(!find(s, QStringLiteral("1001"), Monday.addDays(7)));
        // The night shift's morning is no day of its own.
        const DailySummaryRow *tuesday = find(s, QStringLiteral("1003"), Monday.addDays(1));
        QVERIFY(tuesday);
        QCOMPARE(tuesday->marks, unsigned(MarkAbsent));
        // Departments in name order, persons by number, days in order; strangers last.
        QCOMPARE(s.rows.front().deptName, QStringLiteral("生产部"));
        // 生产部 sorts before 行政部, so the first row is 1001 on Monday; 7777 has no department and
        // comes last.
        QCOMPARE(s.rows.front().userid, QStringLiteral("1001"));
        QCOMPARE(s.rows.back().userid, QStringLiteral("7777"));
        QCOMPARE(s.rows.back().deptName, QString());
        QCOMPARE(find(s, QStringLiteral("1004"), Monday)->name, QStringLiteral("赵六"));
    }

    void oneDepartment()
    {
        // Only 行政部 persons appear, including 1006 with no punches; 7777 has no department and is
        // left out.
        const DailySummary s = summarize({}, QList<int>{m_office});
        QSet<QString> persons;
        for (const DailySummaryRow &row : s.rows) {
            QCOMPARE(row.deptName, QStringLiteral("行政部"));
            persons.insert(row.userid);
        }
        QCOMPARE(persons, (QSet<QString>{QStringLiteral("1004"), QStringLiteral("1005"), QStringLiteral("1006")}));
        // An empty list selects no department and gives no rows, unlike std::nullopt, which gives
        // all.
        QVERIFY(summarize({}, QList<int>{}).rows.empty());
    }

    // A night rule: the day starts at noon, work runs from 22:00 to 06:00.
    void nightRules()
    {
        // With the day starting at noon, 06:10 on Wednesday belongs to Tuesday's day. 21:55 to
        // 06:10 is 8h15m; arriving before 22:00 is not late, and leaving after 06:00 is not early,
        // so there are no marks.
        AttendanceRules night;
        night.dayStartHour = 12;
        night.workStart = QTime(22, 0);
        night.workEnd = QTime(6, 0);
        QVERIFY(punch("1006", "2026-03-03 21:55:00", "I"));
        QVERIFY(punch("1006", "2026-03-04 06:10:00", "O"));
        const DailySummary s = summarize(night);
        const DailySummaryRow *row = find(s, QStringLiteral("1006"), Monday.addDays(1));
        QVERIFY(row);
        QCOMPARE(row->marks, 0u);
        QCOMPARE(row->presentSeconds, qint64(8 * 3600 + 15 * 60));
        // The last-out cell adds "(+1)" when the out lies on the calendar day after the row's day.
        QCOMPARE(SummaryCells(*row)[SummaryLastOut], QStringLiteral("06:10:00 (+1)"));
    }

    void marks_data()
    {
        QTest::addColumn<QString>("firstIn");
        QTest::addColumn<QString>("lastOut");
        QTest::addColumn<int>("punches");
        QTest::addColumn<int>("grace");
        QTest::addColumn<unsigned>("marks");
        const unsigned none = 0;
        QTest::newRow("on time") << "2026-03-02 09:00:00" << "2026-03-02 18:00:00" << 2 << 0 << none;
        // One second past 09:00 with no grace is already late, so the comparison is strictly after
        // the start plus grace.
        QTest::newRow("a second late") << "2026-03-02 09:00:01" << "2026-03-02 18:00:00" << 2 << 0 << unsigned(MarkLate);
        // 09:04 is within 09:00 plus 5 minutes and 17:56 is within 18:00 minus 5, so there are no
        // marks; 09:06 and 17:54 in the next row fall outside both.
        QTest::newRow("late within grace") << "2026-03-02 09:04:00" << "2026-03-02 17:56:00" << 2 << 5 << none;
        QTest::newRow("late and early past grace")
            << "2026-03-02 09:06:00" << "2026-03-02 17:54:00" << 4 << 5 << unsigned(MarkLate | MarkEarly);
        // An out earlier than the in counts as a missing out only; it is not also marked early.
        QTest::newRow("out before in") << "2026-03-02 09:00:00" << "2026-03-02 08:00:00" << 2 << 0 << unsigned(MarkMissingOut);
        QTest::newRow("out only") << "" << "2026-03-02 18:30:00" << 1 << 0 << unsigned(MarkSinglePunch | MarkMissingIn);
        // Punches whose statuses are neither in nor out give no times but a nonzero count, so the
        // day is neither absent nor marked.
        QTest::newRow("other statuses only") << "" << "" << 3 << 0 << none;
    }

    void marks()
    {
        QFETCH(QString, firstIn);
        QFETCH(QString, lastOut);
        QFETCH(int, punches);
        QFETCH(int, grace);
        QFETCH(unsigned, marks);
        AttendanceRules rules;
        rules.graceMinutes = grace;
        // An empty text becomes an invalid time through at(), standing for the missing in or out.
        const auto t = [](const QString &s) { return at(s.toLatin1().constData()); };
        QCOMPARE(DayMarks(rules, Monday, t(firstIn), t(lastOut), punches), marks);
    }

    void rulesFromSettings_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("dayStart");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("grace");
        QTest::addColumn<QList<int>>("weekend");
        QTest::addColumn<int>("problems");
        // The defaults are day start 4, 09:00 to 18:00, no grace, and weekend days 6 and 7
        // (Saturday and Sunday in Qt's dayOfWeek numbering).
        QTest::newRow("defaults") << QStringList{} << 4 << "09:00" << "18:00" << 0 << QList<int>{6, 7} << 0;
        QTest::newRow("set") << QStringList{"[Attendance]", "DayStartHour=12", "WorkStart=22:00", "WorkEnd=6:00",
                                            "GraceMinutes=5", "WeekendDays=7"}
                             << 12 << "22:00" << "06:00" << 5 << QList<int>{7} << 0;
        // An empty WeekendDays value means no weekend, unlike a missing key, which keeps Saturday
        // and Sunday.
        QTest::newRow("no weekend") << QStringList{"[Attendance]", "WeekendDays="} << 4 << "09:00" << "18:00" << 0
                                    << QList<int>{} << 0;
        // Each of the four bad values is reported once and keeps its default; WorkEnd is absent
        // here, so it also stays at its default without a report.
        QTest::newRow("unreadable") << QStringList{"[Attendance]", "DayStartHour=25", "WorkStart=9h", "GraceMinutes=-1",
                                                   "WeekendDays=Sat"}
                                    << 4 << "09:00" << "18:00" << 0 << QList<int>{6, 7} << 4;
    }

    void rulesFromSettings()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, dayStart);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, grace);
        QFETCH(QList<int>, weekend);
        QFETCH(int, problems);
        QStringList found;
        // found collects one entry per setting that could not be read.
        const AttendanceRules rules = AttendanceRules::load(IniDocument(lines), &found);
        QCOMPARE(rules.dayStartHour, dayStart);
        QCOMPARE(rules.workStart.toString(QStringLiteral("HH:mm")), start);
        QCOMPARE(rules.workEnd.toString(QStringLiteral("HH:mm")), end);
        QCOMPARE(rules.graceMinutes, grace);
        QCOMPARE(rules.weekendDays, weekend);
        QCOMPARE(found.size(), problems);
    }

    // The files, read back by readers that are not ours.
    void files()
    {
        // The files do not depend on the engine, so they are checked only on the SQLite row.
        QFETCH_GLOBAL(int, engine);
        if (engine != static_cast<int>(SqlEngine::Sqlite))
            QSKIP("the files do not depend on the engine");
        const DailySummary s = summarize();
        QTemporaryDir dir;
        SummaryExportOptions options;
        options.stationName = QStringLiteral("总公司");
        options.departmentTitle = MessageText(SummaryMsg::AllDepartments);
        QString error;

        options.format = SummaryFormat::Csv;
        const QString csv = dir.filePath(QStringLiteral("summary.csv"));
        QVERIFY2(WriteDailySummaryToFile(s, options, csv, &error), qPrintable(error));
        // utf-8-sig lets Python's csv reader accept the file with or without a byte-order mark;
        // the last line picks 1002's Monday row, whose last-out and time cells are empty and whose
        // marks are joined by 、.
        const QString csvRows = runPython(QStringLiteral("import csv,sys\n"
                                                         "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig')))\n"
                                                         "print(len(rows)); print('|'.join(rows[0]))\n"
                                                         "print('|'.join([r for r in rows if r[1]=='1002' and r[3]=='2026-03-02'][0]))"),
                                          csv);
        QCOMPARE(csvRows, QStringLiteral("%1\n部门|编号|姓名|日期|星期|首次签到|最后签退|在岗时长|打卡次数|标记\n"
                                         "生产部|1002|李四|2026-03-02|周一|09:10:00|||1|单次打卡、有签到无签退、迟到\n")
                              .arg(s.rows.size() + 1));

        options.format = SummaryFormat::Text;
        QBuffer text;
        text.open(QIODevice::WriteOnly);
        QVERIFY2(WriteDailySummary(s, options, text, &error), qPrintable(error));
        // Lines end in CRLF; SkipEmptyParts drops the empty piece after the final line break,
        // leaving one header plus one line per row.
        const QStringList lines = QString::fromUtf8(text.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), static_cast<int>(s.rows.size()) + 1);
        QVERIFY2(lines.contains(QStringLiteral("生产部\t1003\t王五\t2026-03-02\t周一\t20:00:00\t03:30:00 (+1)\t7:30\t2\t迟到")),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        options.format = SummaryFormat::Xlsx;
        const QString xlsx = dir.filePath(QStringLiteral("summary.xlsx"));
        QVERIFY2(WriteDailySummaryToFile(s, options, xlsx, &error), qPrintable(error));
        const QString sheet = runPython(QStringLiteral("import openpyxl,sys\n"
                                                       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                       "rows=list(ws.iter_rows(values_only=True))\n"
                                                       "print(len(rows)); print(rows[0][7], rows[1][1], rows[1][5], rows[1][7])"),
                                        xlsx);
        // Column 7 of the header is the time column; the first data row is 1001's Monday, whose
        // 9h10m is shown as 9:10.
        QCOMPARE(sheet, QStringLiteral("%1\n在岗时长 1001 08:55:00 9:10\n").arg(s.rows.size() + 1));

        // One page per department: 生产部, 行政部 and the persons without one.
        options.format = SummaryFormat::Pdf;
        // Written next to the test binary rather than into the temporary directory, so the PDF and
        // the rendered pages remain after the run.
        const QString pdf = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("daily_summary.pdf"));
        QVERIFY2(WriteSummaryReportToFile(s, options, pdf, &error), qPrintable(error));
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        // The skip comes after the PDF is written, so writing is still checked when poppler-utils
        // is missing.
        if (pdfinfo.isEmpty() || pdftoppm.isEmpty())
            QSKIP("poppler-utils is not installed (scripts/install-deps.sh)");
        QProcess info;
        info.start(pdfinfo, {pdf});
        QVERIFY(info.waitForFinished(30000));
        // pdfinfo pads the value after "Pages:", so the exact spacing matters for this match.
        QVERIFY2(info.readAllStandardOutput().contains("Pages:           3"), "three departments, three pages");
        QProcess render;
        const QString prefix = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("daily_summary"));
        render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), pdf, prefix});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        QVERIFY(QFile::exists(prefix + QStringLiteral("-1.png")));
        // Every page counts itself among all; the company heads it; the marks stand apart.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // -layout keeps the column layout, and "-" sends the text to standard output.
        auto pdfText = [&pdftotext](const QString &file) {
            QProcess p;
            p.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString pages = pdfText(pdf);
        for (int page = 1; page <= 3; ++page)
            QVERIFY2(pages.contains(QStringLiteral("第 %1 页，共 3 页").arg(page)), qPrintable(pages));
        QVERIFY2(pages.contains(QStringLiteral("单位：总公司")), qPrintable(pages));
        QVERIFY2(pages.contains(QStringLiteral("单次打卡、有签到无签退、迟到")), qPrintable(pages));
        // Without a company name there is no empty company line.
        options.stationName.clear();
        const QString unnamed = dir.filePath(QStringLiteral("unnamed.pdf"));
        QVERIFY2(WriteSummaryReportToFile(s, options, unnamed, &error), qPrintable(error));
        const QString unnamedText = pdfText(unnamed);
        QVERIFY2(!unnamedText.contains(QStringLiteral("单位")), qPrintable(unnamedText));
        // The page count stays at three without the company name; only the company line
        // disappears.
        QVERIFY(unnamedText.contains(QStringLiteral("第 2 页，共 3 页")));
    }
};

QTEST_MAIN(TestDailySummary)
#include "test_daily_summary.moc"
