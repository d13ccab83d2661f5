// The person editor's rules without a window: family layouts and the UserFlag
// mapping, the number checks, saving persons with their terminals, finger
// enrollment on a simulated scanner with a clock the test moves, the match
// cache, and the import of persons from CSV files (database parts on SQLite
// and, when a server is named, PostgreSQL).
#include "../store/db/engine_database.h"
#include "simulated_scanner.h"

#include "common/clock.h"
#include "personnel/departments.h"
#include "personnel/finger_enrollment.h"
#include "personnel/match_cache.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_import.h"
#include "personnel/person_record.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace velora;
using velora::test::EngineDatabase;
using velora::test::SimulatedScanner;

// Lets QTest data columns and QFETCH carry std::optional<int>, as the stored column of
// userFlagByFamily does.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A file that never ends, all one byte, counting what was read from it.
class EndlessDevice : public QIODevice {
public:
    // Opened read-only at construction, so a reader can start at once.
    explicit EndlessDevice(char fill) : m_fill(fill) { open(QIODevice::ReadOnly); }
    // Sequential: no size and no seeking, so a reader can only keep reading.
    bool isSequential() const override { return true; }
    qint64 taken = 0;

protected:
    // Always fills the whole request and never reports an end, so only the reader's own limit
    // stops it; taken is what the test bounds afterwards.
    qint64 readData(char *data, qint64 size) override
    {
        std::memset(data, m_fill, size_t(size));
        taken += size;
        return size;
    }
    // Writing is refused with -1.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    char m_fill;
};

// An enrollment on the simulated scanner; every pause moves the clock instead of waiting.
struct EnrollBench {
    // The application folder; template files go into its Template subfolder.
    QTemporaryDir dir;
    // A manual clock from a fixed start, moved only by the pause hook.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0))};
    SimulatedScanner scanner;
    MatchCache cache;
    QStringList prompts;
    QList<int> panesShown;
    qint64 pausedMs = 0;
    // Built last, in the constructor, from members declared above it, which outlive it.
    std::unique_ptr<FingerEnrollment> enrollment;

    EnrollBench()
    {
        FingerEnrollment::Hooks hooks;
        // Stores each prompt's message key as text, e.g. "Msg94".
        hooks.prompt = [this](const MessageKey &m, FingerEnrollment::Tone) { prompts << QString::fromLatin1(m.key); };
        // Notes the pane of every non-empty image, so panesShown lists only panes that got a
        // bitmap.
        hooks.image = [this](int pane, const QByteArray &bitmap) {
            if (!bitmap.isEmpty())
                panesShown << pane;
        };
        // Instead of sleeping, adds the pause to pausedMs and moves the clock by it, so timeouts
        // pass in no real time.
        hooks.pause = [this](int ms) {
            pausedMs += ms;
            clock.advanceMs(ms);
        };
        enrollment = std::make_unique<FingerEnrollment>(scanner, cache, clock, hooks);
    }
    QString appDir() const { return dir.path(); }
    // Clears prompts first, so the list holds only this enrollment's messages.
    FingerEnrollment::Outcome enroll(const QString &person, int slot, bool enable1N)
    {
        prompts.clear();
        return enrollment->enroll(appDir(), person, slot, enable1N, 94, dir.path());
    }
    // Looks for the template file of person's slot, with the person number converted to an integer
    // for TemplatePath.
    bool hasFile(const QString &person, int slot) const { return QFile::exists(TemplatePath(appDir(), person.toLongLong(), slot)); }
};

} // namespace

class TestEditorRules : public QObject {
    Q_OBJECT
private slots:
    // Each row: family, new or changed person, list item, typed mask, the value stored and the
    // item that value shows. Worked: family 0 item 2 stores 4; family 4 item 2 stores 6; family 6
    // with no mask stores 6; family 11 keeps a typed 65 only for a new person; families 8 and 9
    // store nothing.
    void userFlagByFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("newPerson");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<std::optional<int>>("stored");
        QTest::addColumn<int>("storedShowsItem");
        QTest::newRow("family 0: item x 2") << 0 << true << 2 << QString() << std::optional<int>(4) << 2;
        QTest::newRow("family 1: item x 2") << 1 << false << 3 << QString() << std::optional<int>(6) << 3;
        QTest::newRow("family 2: item") << 2 << true << 3 << QString() << std::optional<int>(3) << 3;
        QTest::newRow("family 3: item") << 3 << false << 1 << QString() << std::optional<int>(1) << 1;
        QTest::newRow("family 4: item x 3") << 4 << true << 2 << QString() << std::optional<int>(6) << 2;
        QTest::newRow("family 7: item x 3") << 7 << false << 1 << QString() << std::optional<int>(3) << 1;
        QTest::newRow("family 5: the number") << 5 << false << 0 << QStringLiteral("201") << std::optional<int>(201) << 0;
        QTest::newRow("family 6: empty is 6") << 6 << true << 0 << QString() << std::optional<int>(6) << 0;
        QTest::newRow("family 10: the number") << 10 << true << 0 << QStringLiteral("65") << std::optional<int>(65) << 0;
        QTest::newRow("family 11 new: the number") << 11 << true << 0 << QStringLiteral("65") << std::optional<int>(65) << 0;
        QTest::newRow("family 11 changed: always 6") << 11 << false << 0 << QStringLiteral("65") << std::optional<int>(6) << 0;
        QTest::newRow("family 8: none") << 8 << true << 1 << QString() << std::optional<int>() << 0;
        QTest::newRow("family 9: none") << 9 << false << 1 << QString() << std::optional<int>() << 0;
    }
    void userFlagByFamily()
    {
        QFETCH(int, family);
        QFETCH(bool, newPerson);
        QFETCH(int, item);
        QFETCH(QString, mask);
        QFETCH(std::optional<int>, stored);
        QFETCH(int, storedShowsItem);
        QCOMPARE(StoredUserFlag(family, newPerson, item, mask), stored);
        // Families that show the verification mask show the stored number back as text; the rest
        // map it back to an item, e.g. family 4 shows 6 as item 2.
        if (stored && EditorLayoutOf(family).verifyMaskShown)
            QCOMPARE(ShowUserFlag(family, *stored).mask, QString::number(*stored));
        else if (stored)
            QCOMPARE(ShowUserFlag(family, *stored).item, storedShowsItem);
    }

    void layoutByFamily()
    {
        // Finger 3 onwards only where ten fingers are kept.
        QVERIFY(!EditorLayoutOf(2).tenFingers);
        QVERIFY(EditorLayoutOf(5).tenFingers);
        QVERIFY(EditorLayoutOf(6).tenFingers);
        QVERIFY(!EditorLayoutOf(8).tenFingers);
        QVERIFY(!EditorLayoutOf(4).enrollPageShown);
        QVERIFY(!EditorLayoutOf(7).enrollPageShown);
        QVERIFY(EditorLayoutOf(0).enrollPageShown);
        // Families 0 to 4 and 7 allow six digits; 5, 6 and 8 to 11 allow twelve.
        for (int family : {0, 1, 2, 3, 4, 7})
            QCOMPARE(EditorLayoutOf(family).numberLimit, 6);
        for (int family : {5, 6, 8, 9, 10, 11})
            QCOMPARE(EditorLayoutOf(family).numberLimit, 12);
        QVERIFY(!EditorLayoutOf(0).cardEnabled && !EditorLayoutOf(0).groupEnabled);
        QVERIFY(EditorLayoutOf(3).cardEnabled && EditorLayoutOf(3).groupEnabled);
        // Family 11 shows the mask without letting it be edited.
        QVERIFY(!EditorLayoutOf(11).verifyMaskEnabled && EditorLayoutOf(11).verifyMaskShown);
        QVERIFY(EditorLayoutOf(5).verifyMaskEnabled);
        const EditorLayout f8 = EditorLayoutOf(8);
        QVERIFY(!f8.cardEnabled && !f8.userTypeEnabled && !f8.verifyListEnabled && f8.passwordEnabled && f8.verifyListTwoItems);
        const EditorLayout f9 = EditorLayoutOf(9);
        QVERIFY(!f9.passwordEnabled && f9.verifyListEnabled && f9.verifyListTwoItems);
        QCOMPARE(EditorLayoutOf(2).verifyItemsKey, QStringLiteral("L_bdfs.Items.Text2"));
        QCOMPARE(EditorLayoutOf(9).verifyItemsKey, QStringLiteral("L_bdfs.Items.Text4"));
    }

    void numberChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("check");
        // "0" alone counts as a leading zero, and a number exactly as long as its limit passes.
        QTest::newRow("fine") << "1001" << 6 << int(NumberCheck::Ok);
        QTest::newRow("empty") << "" << 6 << int(NumberCheck::Empty);
        QTest::newRow("starts with 0") << "0123" << 6 << int(NumberCheck::LeadingZero);
        QTest::newRow("only 0") << "0" << 6 << int(NumberCheck::LeadingZero);
        QTest::newRow("letters") << "12a" << 6 << int(NumberCheck::NotDigits);
        QTest::newRow("seven of six") << "1234567" << 6 << int(NumberCheck::TooLong);
        QTest::newRow("twelve of twelve") << "123456789012" << 12 << int(NumberCheck::Ok);
    }
    void numberChecks()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, check);
        QCOMPARE(int(CheckPersonNumber(text, limit)), check);
    }

    void enrollsAFinger()
    {
        EnrollBench b;
        b.scanner.script = SimulatedScanner::enrollment(42);
        QCOMPARE(b.enroll(QStringLiteral("8"), 3, false), FingerEnrollment::Outcome::Enrolled);
        QCOMPARE(b.prompts, (QStringList{"Msg94", "Msg150", "Msg95"}));
        QCOMPARE(b.panesShown, (QList<int>{0, 1}));
        // Slot 3 is file 8_2; both halves carry the kept feature's 169 bytes.
        const TemplateFileContent file = ReadTemplateFile(QDir(b.appDir()).filePath(QStringLiteral("Template/8_2.tmr")));
        QVERIFY(file.hasTemplate());
        // The file holds the kept feature twice, one 169-byte half after the other.
        QCOMPARE(file.templateBytes.left(169), file.templateBytes.mid(169));
        // fingerOf gets the half padded with zeros to 256 bytes.
        QCOMPARE(SimulatedScanner::fingerOf(file.templateBytes.left(169).leftJustified(256, '\0')), 42);
        QCOMPARE(b.cache.size(), 1);
        // Entry 0 of the cache now belongs to person 8.
        QCOMPARE(b.cache.personOf(0), QStringLiteral("8"));
        QVERIFY(!b.enrollment->isRunning());
        // No bitmap of a capture is left behind.
        QVERIFY(!QFile::exists(QDir(b.dir.path()).filePath(QStringLiteral("Finger.bmp"))));
    }

    // With an empty script the scanner never reports a finger.
    void noFingerTimesOut()
    {
        EnrollBench b;
        QCOMPARE(b.enroll(QStringLiteral("8"), 1, false), FingerEnrollment::Outcome::TimedOut);
        QCOMPARE(b.prompts, (QStringList{"Msg94", "Msg149"}));
        QVERIFY(!b.hasFile(QStringLiteral("8"), 1));
        // Ten seconds on the clock, polled every 5 ms.
        QVERIFY(b.pausedMs >= 10000 && b.pausedMs < 10010);
        // 10,000 ms polled every 5 ms makes 2,000 captures.
        QCOMPARE(b.scanner.captures, 2000);
        // The second press times out the same way when the finger never comes back.
        b.scanner.script = SimulatedScanner::press(5);
        QCOMPARE(b.enroll(QStringLiteral("8"), 1, false), FingerEnrollment::Outcome::TimedOut);
        QCOMPARE(b.prompts, (QStringList{"Msg94", "Msg150", "Msg149"}));
        QVERIFY(!b.hasFile(QStringLiteral("8"), 1));
    }

    void secondPressNeedsALift()
    {
        EnrollBench b;
        // The finger stays on: no second feature until it has been lifted.
        b.scanner.script = {7, 7, 7, 7, 7, 7, SimulatedScanner::NoFinger, 7, 7};
        QCOMPARE(b.enroll(QStringLiteral("3"), 1, false), FingerEnrollment::Outcome::Enrolled);
        // An empty script shows every capture, those made before the lift included, was taken
        // before the enrollment ended.
        QVERIFY(b.scanner.script.isEmpty());
    }

    void twoFingersDoNotMatch()
    {
        EnrollBench b;
        // Presses of fingers 1 and 2 do not match (Msg151) and the enrollment starts over;
        // enrollment(3) then completes it.
        b.scanner.script = SimulatedScanner::press(1) + SimulatedScanner::press(2) + SimulatedScanner::enrollment(3);
        QCOMPARE(b.enroll(QStringLiteral("8"), 2, false), FingerEnrollment::Outcome::Enrolled);
        QCOMPARE(b.prompts, (QStringList{"Msg94", "Msg150", "Msg151", "Msg94", "Msg150", "Msg95"}));
        // The cache's first 256 bytes are finger 3's feature: the mismatched presses left no
        // entry.
        QCOMPARE(SimulatedScanner::fingerOf(b.cache.features().left(256)), 3);
    }

    void duplicateOfAnotherPerson()
    {
        EnrollBench b;
        // Person 7's finger 42 is known; 1:N refuses it for person 8 but not for 7.
        QDir().mkpath(TemplateFolder(b.appDir()));
        // One 169-byte half written twice, the layout enrollment itself writes.
        const QByteArray half = SimulatedScanner::featureOf(42, 60).left(169);
        QVERIFY(WriteTemplateFile(TemplatePath(b.appDir(), 7, 1), half + half));
        // Loading makes person 7's finger 42 known to 1:N matching.
        QCOMPARE(b.cache.load(b.scanner, TemplateFolder(b.appDir()), {}, {}), MatchCache::LoadResult::Loaded);
        QCOMPARE(b.cache.size(), 1);
        b.scanner.script = SimulatedScanner::enrollment(42);
        QCOMPARE(b.enroll(QStringLiteral("8"), 1, true), FingerEnrollment::Outcome::TimedOut);
        // Msg152 refuses the duplicate, the enrollment starts again with Msg94 and, with the
        // script used up, times out.
        QCOMPARE(b.prompts, (QStringList{"Msg94", "Msg150", "Msg152", "Msg94", "Msg149"}));
        QVERIFY(!b.hasFile(QStringLiteral("8"), 1));
        b.scanner.script = SimulatedScanner::enrollment(42);
        // Person 7 may enroll the same finger again, in another slot.
        QCOMPARE(b.enroll(QStringLiteral("7"), 2, true), FingerEnrollment::Outcome::Enrolled);
        // Without 1:N the same finger is taken for anyone.
        b.scanner.script = SimulatedScanner::enrollment(42);
        QCOMPARE(b.enroll(QStringLiteral("8"), 1, false), FingerEnrollment::Outcome::Enrolled);
    }

    void attemptLimit()
    {
        EnrollBench b;
        // After two failed pairs the outcome is Refused, though the script still holds a good
        // enrollment.
        b.enrollment->setAttemptLimit(2);
        b.scanner.script = SimulatedScanner::press(1) + SimulatedScanner::press(2) + SimulatedScanner::press(3) +
                           SimulatedScanner::press(4) + SimulatedScanner::enrollment(5);
        QCOMPARE(b.enroll(QStringLiteral("8"), 1, false), FingerEnrollment::Outcome::Refused);
        QCOMPARE(b.prompts.count(QStringLiteral("Msg151")), 2);
        QVERIFY(!b.hasFile(QStringLiteral("8"), 1));
        QVERIFY(!b.enrollment->isRunning());
    }

    void stopEndsEnrollment()
    {
        EnrollBench b;
        // Its own hooks so that the pause hook can call stop(); self is filled in after e is
        // built, because the hooks must exist before e, and stop() runs inside the 50th pause.
        FingerEnrollment::Hooks hooks;
        hooks.prompt = [](const MessageKey &, FingerEnrollment::Tone) {};
        hooks.image = [](int, const QByteArray &) {};
        int pauses = 0;
        FingerEnrollment *self = nullptr;
        hooks.pause = [&](int ms) {
            b.clock.advanceMs(ms);
            if (++pauses == 50)
                self->stop();
        };
        FingerEnrollment e(b.scanner, b.cache, b.clock, hooks);
        self = &e;
        QCOMPARE(e.enroll(b.appDir(), QStringLiteral("8"), 1, false, 94, b.dir.path()), FingerEnrollment::Outcome::Stopped);
        // No pause follows the one that called stop().
        QCOMPARE(pauses, 50);
        QVERIFY(!e.isRunning());
    }

    void matchCacheLoading()
    {
        EnrollBench b;
        const QString folder = TemplateFolder(b.appDir());
        QDir().mkpath(folder);
        // Five persons, numbers 1000 to 5000, each with a template in slot 2.
        for (int person = 1; person <= 5; ++person) {
            const QByteArray half = SimulatedScanner::featureOf(100 + person, 50).left(169);
            QVERIFY(WriteTemplateFile(TemplatePath(b.appDir(), person * 1000, 2), half + half));
        }
        // 100 bytes of 'x' under a template file name serve as a damaged template.
        QFile damaged(QDir(folder).filePath(QStringLiteral("77_0.tmr")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(100, 'x'));
        damaged.close();
        // Stop empties the cache and leaves it to be loaded another time.
        int asked = 0;
        // The stop callback answers true on its third call; the aborted load leaves the cache
        // empty and not loaded.
        QCOMPARE(b.cache.load(b.scanner, folder, {}, [&] { return ++asked == 3; }), MatchCache::LoadResult::Stopped);
        QCOMPARE(b.cache.size(), 0);
        QVERIFY(!b.cache.isLoaded());
        QList<int> progress;
        QCOMPARE(b.cache.load(b.scanner, folder, {}, {}, [&](int done) { progress << done; }), MatchCache::LoadResult::Loaded);
        QVERIFY(b.cache.isLoaded());
        QCOMPARE(b.cache.size(), 5);
        QCOMPARE(progress.size(), 6);
        QStringList persons;
        for (int i = 0; i < b.cache.size(); ++i)
            persons << b.cache.personOf(i);
        // Persons come out in ascending number order.
        QCOMPARE(persons, (QStringList{"1000", "2000", "3000", "4000", "5000"}));
        // Loading removed the damaged file.
        QVERIFY(!damaged.exists());
    }

    void csvParsing()
    {
        // A header, a quoted field holding a comma, a blank line, a quoted field over two lines
        // with doubled quotes, and a last line with no line end.
        const QByteArray csv = "\xEF\xBB\xBFnumber,name\r\n"
                               "1,\"Smith, John\"\r\n"
                               "\r\n"
                               "2,\"two\nlines \"\"quoted\"\"\"\n"
                               "3,张三";
        QString error;
        const QList<CsvRecord> records = ParseCsv(csv, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Four records, the header among them; the blank line gives none.
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[1].fields, (QStringList{"1", "Smith, John"}));
        // A record's line is the one it starts on: record 2 starts on the fourth line and runs
        // into the fifth, so record 3 is on the sixth.
        QCOMPARE(records[2].line, 4);
        QCOMPARE(records[2].fields, (QStringList{"2", "two\nlines \"quoted\""}));
        QCOMPARE(records[3].line, 6);
        QCOMPARE(records[3].fields, (QStringList{"3", QStringLiteral("张三")}));
        // A quote still open at the end gives no records and an error naming the line it opened
        // on.
        QVERIFY(ParseCsv("1,\"open\n", &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("line 1")));
    }

    // What no list of persons holds ends the reading at its line; the lines
    // before are records. An encoding is chosen by the first line beyond ASCII.
    void csvReaderRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");  // "LINE:field|field", or "LINE!problem"
        QTest::addColumn<QString>("error");        // "LINE: why", empty when the file reads to its end
        // A line of exactly MaxCsvRecordBytes is accepted; one byte more ends the reading.
        const QByteArray limit(MaxCsvRecordBytes, 'a');
        QTest::newRow("a line of 64 KiB") << QByteArray("1,x\r\n") + limit << QStringList{"1:1|x", "2:" + QString::fromLatin1(limit)} << "";
        // Reading stops at the second line, so "2,y" after it never becomes a record.
        QTest::newRow("one byte more") << QByteArray("1,x\r\n") + limit + "a\n2,y\n" << QStringList{"1:1|x"}
                                       << "2: the line is longer than 64 KiB";
        // The explicit size 9 keeps the NUL, where a plain literal would end.
        QTest::newRow("NUL") << QByteArray("1,x\n2,\0y\n", 9) << QStringList{"1:1|x"} << "2: the line holds a NUL byte";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "1\0,\0", 6) << QStringList{} << "1: the file is UTF-16 text";
        QByteArray quoted("1,\"");
        // 70 lines of 1,001 bytes inside one open quote, 70,070 bytes, run past the 65,536-byte
        // limit; the error names the line where the quote opened.
        for (int i = 0; i < 70; ++i)
            quoted += QByteArray(1000, 'q') + "\n";
        QTest::newRow("quote open for 70 KB") << QByteArray("0,ok\n") + quoted << QStringList{"1:0|ok"}
                                              << "2: a quoted field starting on this line runs on past 64 KiB";
        QTest::newRow("CR line ends") << QByteArray("1,a\r2,b\r\r3,c") << QStringList{"1:1|a", "2:2|b", "4:3|c"} << "";
        QTest::newRow("the code page") << QByteArray("1,\xD5\xC5\xC8\xFD\n2,\xC0\xEE\xCB\xC4\n")
                                       << QStringList{"1:1|张三", "2:2|李四"} << "";
        // The first line decides on UTF-8, so the second, which is not UTF-8, becomes a problem
        // record and reading goes on.
        QTest::newRow("UTF-8, then a line that is not") << QByteArray("1,\xE5\xBC\xA0\n2,\xD5\xC5\xC8\xFD\n3,x\n")
                                                         << QStringList{"1:1|张", "2!not UTF-8", "3:3|x"} << "";
    }
    void csvReaderRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QFETCH(QString, error);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        CsvReader reader(buffer);
        QStringList read;
        CsvRecord record;
        // Each record becomes "line:fields" or "line!problem" to compare with the row.
        while (reader.next(&record))
            read << (record.problem.isEmpty() ? QStringLiteral("%1:%2").arg(record.line).arg(record.fields.join(QLatin1Char('|')))
                                              : QStringLiteral("%1!%2").arg(record.line).arg(record.problem));
        QCOMPARE(read.size(), records.size());
        for (int i = 0; i < read.size(); ++i) {
            const QString &want = records[i];
            // A problem: its line, and a part of what it says.
            if (want.contains(QLatin1Char('!')))
                QVERIFY2(read[i].startsWith(want.section(QLatin1Char('!'), 0, 0) + QLatin1Char('!'))
                             && read[i].contains(want.section(QLatin1Char('!'), 1)),
                         qPrintable(read[i]));
            else
                QCOMPARE(read[i], want);
        }
        // The expected error only has to be a prefix of what the reader reports.
        const QString said = reader.error().isEmpty() ? QString() : QStringLiteral("%1: %2").arg(reader.errorLine()).arg(reader.error());
        QVERIFY2(error.isEmpty() ? said.isEmpty() : said.startsWith(error), qPrintable(said));
    }

    // A source without end is read no further than the limit and a piece.
    void csvReaderStopsAtTheLimit_data()
    {
        QTest::addColumn<char>("fill");
        QTest::addColumn<QString>("error");
        QTest::newRow("no line end") << 'a' << "the line is longer than 64 KiB";
        QTest::newRow("NUL bytes") << '\0' << "the line holds a NUL byte";
    }
    void csvReaderStopsAtTheLimit()
    {
        QFETCH(char, fill);
        QFETCH(QString, error);
        EndlessDevice endless(fill);
        CsvReader reader(endless);
        CsvRecord record;
        // next fails on the first call: the fill never ends a line, or a NUL comes at once.
        QVERIFY(!reader.next(&record));
        QCOMPARE(reader.errorLine(), 1);
        QVERIFY2(reader.error().startsWith(error), qPrintable(reader.error()));
        // No more than twice the record limit was taken from the endless source.
        QVERIFY(endless.taken <= 2 * MaxCsvRecordBytes);
    }
};

class TestPersonSaving : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    // Opened on m_db, so it must be released first, as cleanup does.
    std::unique_ptr<TDM> m_dm;

    // Joins the first two columns of each row as "a:b", separated by spaces.
    QString rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = m_dm->run(sql, values);
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out.join(QLatin1Char(' '));
    }

private slots:
    // Every test runs once for each engine row.
    void initTestCase_data() { velora::test::addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        // An engine that cannot be used here skips the test rather than failing it.
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_dm = OpenStationDatabase(*m_db, false, &error);
        QVERIFY2(m_dm, qPrintable(error));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void addAndChange()
    {
        PersonRecord p;
        p.userid = QStringLiteral("1001");
        p.name = QStringLiteral("王小明");
        p.cardnum = QStringLiteral("4455");
        p.pwd = QStringLiteral("123");
        p.address = QStringLiteral("北京市海淀区中关村大街1号");
        p.birthday = QStringLiteral("1990-05-17");
        p.deptid = 4;
        p.groupid = 2;
        p.administrator = true;
        p.userFlag = StoredUserFlag(11, true, 0, QStringLiteral("65"));
        p.picture = SimulatedScanner::bitmapOf(1);
        QString error;
        // The person goes to terminals 1 and 4, each with PowerFlag 0.
        QCOMPARE(AddPerson(*m_dm, p, {QStringLiteral("1"), QStringLiteral("4")}, &error), SaveResult::Saved);
        QCOMPARE(rows(QStringLiteral("Select ClientNumber, PowerFlag from UserPower where Userid=:u order by ClientNumber"), {p.userid}),
                 QStringLiteral("1:0 4:0"));
        std::optional<PersonRecord> back = LoadPersonRecord(*m_dm, p.userid, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->address, p.address);
        QCOMPARE(back->birthday, p.birthday);
        QCOMPARE(back->employDate, QString());
        QCOMPARE(back->userFlag, std::optional<int>(65));
        QCOMPARE(back->picture, p.picture);
        QVERIFY(back->administrator);
        // An administrator is stored with MgFlag 3; after the change below it is 1.
        QCOMPARE(rows(QStringLiteral("Select MgFlag, Groupid from Userinfo where Userid=:u"), {p.userid}), QStringLiteral("3:2"));

        // The number is taken now; the card belongs to 1001 but to no one else.
        QCOMPARE(AddPerson(*m_dm, p, {}), SaveResult::NumberTaken);
        QVERIFY(PersonNumberTaken(*m_dm, p.userid));
        // The card counts as taken when asked for person 1002 but not for 1001, its owner.
        QVERIFY(CardNumberTaken(*m_dm, QStringLiteral("1002"), p.cardnum));
        QVERIFY(!CardNumberTaken(*m_dm, p.userid, p.cardnum));

        // Changed in family 11 the verification is 6 whatever was shown; no photo clears it.
        back->userFlag = StoredUserFlag(11, false, 0, QStringLiteral("65"));
        back->administrator = false;
        back->picture.clear();
        back->birthday.clear();
        back->employDate = QStringLiteral("2020-01-02");
        QCOMPARE(UpdatePerson(*m_dm, *back), SaveResult::Saved);
        std::optional<PersonRecord> again = LoadPersonRecord(*m_dm, p.userid);
        QCOMPARE(again->userFlag, std::optional<int>(6));
        QVERIFY(again->picture.isEmpty());
        QCOMPARE(again->birthday, QString());
        QCOMPARE(again->employDate, QStringLiteral("2020-01-02"));
        QCOMPARE(rows(QStringLiteral("Select MgFlag, UserFlag from Userinfo where Userid=:u"), {p.userid}), QStringLiteral("1:6"));
        // A family that keeps no verification leaves the column as it was.
        again->userFlag.reset();
        // A reset userFlag leaves the stored 6 untouched.
        QCOMPARE(UpdatePerson(*m_dm, *again), SaveResult::Saved);
        QCOMPARE(LoadPersonRecord(*m_dm, p.userid)->userFlag, std::optional<int>(6));
        PersonRecord nobody;
        nobody.userid = QStringLiteral("999");
        // Updating a number with no stored person reports NoSuchPerson.
        QCOMPARE(UpdatePerson(*m_dm, nobody), SaveResult::NoSuchPerson);
    }

    void importFromCsv()
    {
        DeptTree tree;
        // Node 0 of the tree is the root, used as the parent of the new department and as the
        // default for persons without one.
        QVERIFY(BuildDeptTree(*m_dm, QStringLiteral("总公司"), &tree));
        int sales = -1;
        QCOMPARE(AddDepartment(*m_dm, QStringLiteral("销售部"), tree.nodes[0].deptId, &sales), DeptChange::Done);
        PersonRecord existing;
        existing.userid = QStringLiteral("500");
        existing.cardnum = QStringLiteral("777");
        // Person 500 holds card 777, which a later CSV line tries to take.
        QCOMPARE(AddPerson(*m_dm, existing, {}), SaveResult::Saved);
        const QByteArray csv = "number,name,card,password,department\n"
                               "101,张三,1234,888,销售部\n"      // 2
                               "102,李四,,,\n"                    // 3
                               "0103,王五,,,\n"                   // 4
                               "104,赵六,1234,,\n"                // 5 card on line 2
                               "500,Old,,,\n"                     // 6 exists
                               "106,X,,12345678,\n"               // 7 password
                               "107,Y,,,工厂\n"                    // 8 no such department
                               "108,Z,777,,\n"                    // 9 card of person 500
                               "1234567,Long,,,\n"                // 10 seven digits in family 3
                               "101,again,,,\n"                   // 11 on line 2 already
                               "110,\"Chen, Wei\",55,1,销售部\n"; // 12
        // Family 3 allows at most six digits; each added person goes to terminal 2.
        const PersonImportResult r = ImportPersons(*m_dm, csv, 3, QStringLiteral("总公司"), {QStringLiteral("2")});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Only the second, third and last CSV lines are added; every line between gives one
        // refusal, in order.
        QCOMPARE(r.added, 3);
        QList<int> lines;
        for (const auto &refusal : r.refused)
            lines << refusal.line;
        QCOMPARE(lines, (QList<int>{4, 5, 6, 7, 8, 9, 10, 11}));
        QVERIFY(r.refused[0].reason.contains(QStringLiteral("starts with 0")));
        QVERIFY(r.refused[1].reason.contains(QStringLiteral("line 2")));
        QVERIFY(r.refused[4].reason.contains(QStringLiteral("departments add")));
        const std::optional<PersonRecord> chen = LoadPersonRecord(*m_dm, QStringLiteral("110"));
        QVERIFY(chen);
        QCOMPARE(chen->name, QStringLiteral("Chen, Wei"));
        QCOMPARE(chen->deptid, sales);
        // An empty department puts the person under the root.
        QCOMPARE(LoadPersonRecord(*m_dm, QStringLiteral("102"))->deptid, tree.nodes[0].deptId);
        QCOMPARE(rows(QStringLiteral("Select Userid, ClientNumber from UserPower order by Userid")),
                 QStringLiteral("101:2 102:2 110:2"));

        // A header that names an unknown column refuses the whole file.
        const PersonImportResult bad = ImportPersons(*m_dm, "number,nick\n1,a\n", 3, QStringLiteral("总公司"), {});
        // An unknown header column refuses the whole file, and the error names it.
        QVERIFY(bad.error.contains(QStringLiteral("nick")));
        QCOMPARE(bad.added, 0);
    }
};

// One binary runs both test classes; each runs in its own scope and is destroyed before the next
// starts, and the exit code is the sum of their failure counts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        TestEditorRules rules;
        failed += QTest::qExec(&rules, argc, argv);
    }
    {
        TestPersonSaving saving;
        failed += QTest::qExec(&saving, argc, argv);
    }
    return failed;
}

#include "test_person_editor.moc"
