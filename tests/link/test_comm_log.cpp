/*
 * Checks CommLog, which appends exchanged frames as hex text to one file per day in a folder,
 * naming the file after the date its clock gives. A request line starts with the clock's time and
 * two spaces, a response line with a single space, and every line ends in CRLF. Failed writes are
 * counted and handed back by takeFailedWrites, which also resets the count. An optional failure
 * handler is told the file's path once for each unbroken run of failures. ManualClock fixes both
 * the file names and the times written.
 */
#include "common/clock.h"
#include "link/comm_log.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::bytes;

namespace {
// Returns an empty array when the file cannot be opened, so a missing file shows up as a mismatch
// in the QCOMPARE rather than failing here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestCommLog : public QObject {
    Q_OBJECT
private slots:
    void exactLinesAndFileName()
    {
        QTemporaryDir dir;
        // 2026-03-09 07:05:03 gives both the file name "2026-03-09.txt" and the "07:05:03" prefix
        // of the request line.
        ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 3)));
        CommLog log(dir.path(), clock);
        log.writeRequest(bytes("A5 00 00 00 01 3C 00 00 49 A9"));
        log.writeResponse(bytes("A5 00 00 00 01 BC 00 00 00 0F 0E"));
        QCOMPARE(readAll(dir.filePath("2026-03-09.txt")),
                 QByteArray("07:05:03  A5 00 00 00 01 3C 00 00 49 A9\r\n"
                            " A5 00 00 00 01 BC 00 00 00 0F 0E\r\n"));
        // Both writes reached the file, so nothing is counted as failed.
        QCOMPARE(log.takeFailedWrites(), 0);
    }

    void dayRolloverStartsANewFile()
    {
        QTemporaryDir dir;
        // One second before midnight: two seconds later the clock reads 00:00:01 on 2027-01-01, so
        // the second line goes to a new file and the first file keeps only its one line.
        ManualClock clock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
        CommLog log(dir.path(), clock);
        log.writeRequest(bytes("A5 00 00 00 01 48 00 00 F0 4A"));
        clock.advanceSecs(2);
        log.writeRequest(bytes("A5 00 00 00 01 48 00 00 F0 4A"));
        QCOMPARE(readAll(dir.filePath("2026-12-31.txt")), QByteArray("23:59:59  A5 00 00 00 01 48 00 00 F0 4A\r\n"));
        QCOMPARE(readAll(dir.filePath("2027-01-01.txt")), QByteArray("00:00:01  A5 00 00 00 01 48 00 00 F0 4A\r\n"));
    }

    void existingFileIsAppended()
    {
        QTemporaryDir dir;
        ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
        {
            // The file is written and closed before the log exists, so CommLog must add after
            // "earlier" rather than truncate the file.
            QFile f(dir.filePath("2026-01-02.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\r\n");
        }
        CommLog log(dir.path(), clock);
        log.writeResponse(bytes("A5"));
        QCOMPARE(readAll(dir.filePath("2026-01-02.txt")), QByteArray("earlier\r\n A5\r\n"));
    }

    void unwritableLogIsCountedNotFatal()
    {
        QTemporaryDir dir;
        // The folder under the temporary directory does not exist, and with no clock passed the
        // log uses its default one; every write here fails.
        CommLog log(dir.filePath("no/such/folder"));
        log.writeRequest(bytes("A5 00"));
        log.writeResponse(bytes("A5 00"));
        QCOMPARE(log.takeFailedWrites(), 2);
        // The second call returns 0 because the first call reset the count.
        QCOMPARE(log.takeFailedWrites(), 0);
    }

    void aStoppedLogIsToldOncePerStreak()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Log");
        // The Log folder does not exist yet, so both writes fail but the handler is told only
        // once, with a path inside that folder.
        CommLog log(folder);
        QStringList told;
        log.setFailureHandler([&](const QString &file) { told << file; });
        log.writeRequest(bytes("A5 00"));
        log.writeResponse(bytes("A5 00"));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().startsWith(folder));
        // Creating the folder lets the next write succeed and ends the streak; removing it again
        // starts a new streak, which is told a second time.
        QVERIFY(QDir().mkpath(folder));
        log.writeRequest(bytes("A5 00"));
        QVERIFY(QDir(folder).removeRecursively());
        log.writeRequest(bytes("A5 00"));
        QCOMPARE(told.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCommLog)
#include "test_comm_log.moc"
