/*
 * These tests check how DownloadSchedule and DownloadTimes handle stored download times. The times
 * are held as "HH:mm" entries joined by ';', five at most. ScheduleNext takes the times and the
 * current moment and arms the first stored entry later than that moment; after the last entry it
 * arms the next day's first. due(now) then stays false until now reaches dueAt. Once a download
 * has fired, the caller calls ScheduleNext again to move on. DownloadTimes also saves itself to
 * the BasePara table and loads itself back.
 */
#include "app/core/download_schedule.h"

#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {
// Parses "yyyy-MM-dd HH:mm:ss" as local time; text in any other shape gives an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// The schedule is switched on unless the second argument says otherwise.
DownloadTimes times(const char *text, bool enabled = true)
{
    return DownloadTimes{enabled, QString::fromLatin1(text)};
}
} // namespace

class TestDownloadSchedule : public QObject {
    Q_OBJECT
private slots:
    // "next" is strictly later than "now": at 12:00:00 exactly, 12:00 has already passed, so 18:00
    // is armed. After the last entry, tomorrow's first entry is armed.
    void nextTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        QTest::newRow("between entries") << "08:00;12:00;18:00" << true << "2026-03-02 10:15:00" << "12:00";
        QTest::newRow("at the second itself it passes") << "08:00;12:00;18:00" << true << "2026-03-02 12:00:00" << "18:00";
        QTest::newRow("after the last: tomorrow's first") << "08:00;12:00;18:00" << true << "2026-03-02 18:00:01" << "08:00";
        // The first stored entry later than 07:00 wins, so 18:00 is armed even though 08:00 comes
        // sooner.
        QTest::newRow("stored order, not time order") << "18:00;08:00" << true << "2026-03-02 07:00:00" << "18:00";
        QTest::newRow("switched off") << "08:00" << false << "2026-03-02 07:00:00" << "";
        // One bad entry disarms the whole schedule: a time not written as five characters, an hour
        // of 25, or a sixth entry. In each case nextTime is empty.
        QTest::newRow("malformed length") << "8:00" << true << "2026-03-02 07:00:00" << "";
        QTest::newRow("not a time") << "08:00;25:00" << true << "2026-03-02 07:00:00" << "";
        QTest::newRow("five times") << "01:00;02:00;03:00;04:00;05:00" << true << "2026-03-02 04:30:00" << "05:00";
        QTest::newRow("six times are too many") << "01:00;02:00;03:00;04:00;05:00;06:00" << true << "2026-03-02 04:30:00" << "";
    }

    void nextTime()
    {
        QFETCH(QString, stored);
        QFETCH(bool, enabled);
        QFETCH(QString, now);
        QFETCH(QString, next);
        DownloadSchedule schedule;
        schedule.ScheduleNext(DownloadTimes{enabled, stored}, at(now.toLatin1().constData()));
        QCOMPARE(schedule.nextTime(), next);
        // armed() holds exactly when there is a next time.
        QCOMPARE(schedule.armed(), !next.isEmpty());
    }

    void firesOnceAtItsSecond()
    {
        DownloadSchedule schedule;
        const DownloadTimes t = times("08:00;12:00;18:00");
        schedule.ScheduleNext(t, at("2026-03-02 11:59:58"));
        // due turns true at the armed second itself, 12:00:00. Re-arming from that same second
        // moves on to 18:00, so 12:00:01 does not fire 12:00 a second time.
        QVERIFY(!schedule.due(at("2026-03-02 11:59:59")));
        QVERIFY(schedule.due(at("2026-03-02 12:00:00")));
        schedule.ScheduleNext(t, at("2026-03-02 12:00:00"));
        QCOMPARE(schedule.nextTime(), QStringLiteral("18:00"));
        QVERIFY(!schedule.due(at("2026-03-02 12:00:01")));
    }

    // The timer was held up (a long operation, a suspended machine): the time
    // that passed meanwhile still fires, once, instead of waiting a day.
    void missedSecondStillFiresOnce()
    {
        DownloadSchedule schedule;
        const DownloadTimes t = times("08:00;12:00;18:00");
        schedule.ScheduleNext(t, at("2026-03-02 11:59:50"));
        // No check happened at 12:00:00, but 12:00:07 is past dueAt, so it still fires.
        QVERIFY(schedule.due(at("2026-03-02 12:00:07")));
        // Re-arming from the late moment skips straight to 18:00.
        schedule.ScheduleNext(t, at("2026-03-02 12:00:07"));
        QVERIFY(!schedule.due(at("2026-03-02 12:00:08")));
        QCOMPARE(schedule.dueAt(), at("2026-03-02 18:00:00"));

        // Suspended over night past two times: one download on waking.
        schedule.ScheduleNext(t, at("2026-03-02 17:00:00"));
        QVERIFY(schedule.due(at("2026-03-03 09:00:00")));
        schedule.ScheduleNext(t, at("2026-03-03 09:00:00"));
        QCOMPARE(schedule.dueAt(), at("2026-03-03 12:00:00"));
        QVERIFY(!schedule.due(at("2026-03-03 09:00:01")));
    }

    // BasePara holds one row by design; where a second crept in, only the first is the schedule.
    void savesTheFirstRowOnly()
    {
        QTemporaryDir dir;
        TDM dm;
        QVERIFY(dm.open(DbConnection::defaultFor(dir.path())));
        UpgradeSchema(dm);
        // BasePara is emptied and filled with two rows. "first" is inserted before "second" and
        // also sorts before it in the check below.
        QVERIFY(dm.run(QStringLiteral("Delete from BasePara")).isActive());
        for (const char *company : {"first", "second"})
            QVERIFY(dm.run(QStringLiteral("Insert into BasePara (Company, IsAutoDownRec, DownRecTime) values (?, 0, '')"),
                           {QString::fromLatin1(company)})
                        .isActive());
        // Only the "first" row gets the times; "second" keeps its empty DownRecTime. load reads
        // the times back from that same row.
        QVERIFY(times("08:00;17:30").save(dm));
        QSqlQuery q = dm.run(QStringLiteral("Select Company, DownRecTime from BasePara order by Company"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        QCOMPARE(rows, (QStringList{"first=08:00;17:30", "second="}));
        QCOMPARE(DownloadTimes::load(dm).text, QStringLiteral("08:00;17:30"));
    }

    void entries()
    {
        // Entries are split on ';' only. A comma-separated text yields no entries, and empty text
        // yields none rather than one empty entry.
        QCOMPARE(times("08:00;12:00").entries(), (QStringList{"08:00", "12:00"}));
        QVERIFY(times("08:00,12:00").entries().isEmpty());
        QVERIFY(times("").entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDownloadSchedule)
#include "test_download_schedule.moc"
