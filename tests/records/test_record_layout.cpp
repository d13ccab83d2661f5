/*
 * Checks the attendance record byte layouts and time conversions against fixed examples. It covers
 * a 14-byte record decoded and encoded back, an 18-byte block of six counts, and both second-count
 * time formats with their calendar quirks. It also checks the text built without a date object,
 * the simulated terminal's calendar and the match-mode names. Each _data table feeds the slot of
 * the same name, and every time is compared as text in one seconds-precision form.
 */
#include "records/att_flag.h"
#include "records/attendance_record.h"
#include "records/record_time.h"
#include "sim_terminal.h"
#include "test_support.h"

#include <QTest>

using namespace velora;
using velora::test::bytes;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString text(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class TestRecordLayout : public QObject {
    Q_OBJECT
private slots:
    void recordBytes()
    {
        // Fields are big-endian: five bytes of person id, four of seconds (00 01 51 80 is 86400),
        // one byte each of flag and status, then three bytes of work code (00 30 39 is 12345);
        // encode must rebuild these exact 14 bytes.
        const QByteArray wire = bytes("12 34 56 78 9A 00 01 51 80 05 01 00 30 39");
        const AttendanceRecord r = AttendanceRecord::decode(reinterpret_cast<const std::uint8_t *>(wire.constData()));
        QCOMPARE(r.personId, std::uint64_t(0x123456789AULL));
        QCOMPARE(r.timeSeconds, std::uint32_t(86400));
        QCOMPARE(int(r.attFlag), 5);
        QCOMPARE(int(r.status), 1);
        QCOMPARE(r.workCode, std::uint32_t(12345));
        QCOMPARE(r.encode(), wire);
    }

    void countBytes()
    {
        // Six 3-byte big-endian counts in this order; 01 00 00 shows the high byte counts, giving
        // 65536.
        const QByteArray wire = bytes("00 00 0A 00 00 14 00 00 01 00 00 02 01 00 00 00 00 1A");
        const RecordCounts c = RecordCounts::decode(reinterpret_cast<const std::uint8_t *>(wire.constData()));
        QCOMPARE(c.persons, 10u);
        QCOMPARE(c.fingerprints, 20u);
        QCOMPARE(c.passwords, 1u);
        QCOMPARE(c.cards, 2u);
        QCOMPARE(c.allRecords, 65536u);
        QCOMPARE(c.newRecords, 26u);
    }

    void legacyTime_data()
    {
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("time");
        // Legacy day numbers start at 2000-01-01: day 364 is 30 December 2000 and 365 is already
        // 2001-01-01, so that leap year's 31 December gets no number, while 1094 and 1095 both
        // read as 2002-12-31.
        QTest::newRow("start") << 0u << "2000-01-01 00:00:00";
        QTest::newRow("end of the first day") << 86399u << "2000-01-01 23:59:59";
        QTest::newRow("leap day 2000") << 59u * 86400 << "2000-02-29 00:00:00";
        QTest::newRow("after the leap day") << 60u * 86400 << "2000-03-01 00:00:00";
        QTest::newRow("last day counted in 2000") << 364u * 86400 << "2000-12-30 00:00:00";
        QTest::newRow("365 days") << 365u * 86400 << "2001-01-01 00:00:00";
        QTest::newRow("day 1094") << 1094u * 86400 << "2002-12-31 00:00:00";
        QTest::newRow("day 1095, the skipped day number") << 1095u * 86400 << "2002-12-31 00:00:00";
        QTest::newRow("day 1096") << 1096u * 86400 << "2003-01-01 00:00:00";
        QTest::newRow("leap day 2012") << 4442u * 86400 << "2012-02-29 00:00:00";
        QTest::newRow("2013-01-01 moved back") << 4748u * 86400 + 36000 << "2012-12-31 10:00:00";
        QTest::newRow("2013-01-02 stays") << 4749u * 86400 << "2013-01-02 00:00:00";
        QTest::newRow("2017-01-01 moved back") << 6209u * 86400 + 59 << "2016-12-31 00:00:59";
        QTest::newRow("2004-01-01") << 1461u * 86400 << "2004-01-01 00:00:00";
        QTest::newRow("no 29 February in 2100") << 36584u * 86400 << "2100-03-01 00:00:00";
        QTest::newRow("largest count") << 0xFFFFFFFFu << "2136-02-06 06:28:15";
    }

    void legacyTime()
    {
        QFETCH(quint32, seconds);
        QFETCH(QString, time);
        // The direct decoder, the decoder taking a format flag and the text builder must all agree
        // on the legacy form.
        QCOMPARE(text(LegacyRecordTime(seconds)), time);
        QCOMPARE(text(RecordTime(seconds, false)), time);
        QCOMPARE(RecordTimeText(seconds, false), time);
    }

    void newerTime_data()
    {
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("time");
        // The newer count starts a day later and keeps the real calendar, so 2013-01-01 is not
        // moved back and the largest count lands two days after the legacy one.
        QTest::newRow("start") << 0u << "2000-01-02 00:00:00";
        QTest::newRow("a day") << 86400u << "2000-01-03 00:00:00";
        QTest::newRow("leap day 2012") << std::uint32_t(4441u * 86400 + 3723) << "2012-02-29 01:02:03";
        QTest::newRow("2013-01-01 stays") << std::uint32_t(4748u * 86400) << "2013-01-01 00:00:00";
        QTest::newRow("largest count") << 0xFFFFFFFFu << "2136-02-08 06:28:15";
    }

    void newerTime()
    {
        QFETCH(quint32, seconds);
        QFETCH(QString, time);
        QCOMPARE(text(NewRecordTime(seconds)), time);
        QCOMPARE(text(RecordTime(seconds, true)), time);
        QCOMPARE(NewFormatSeconds(at(time.toLatin1().constData())), seconds);
        QCOMPARE(RecordTimeText(seconds, true), time);
    }

    // The stored text is computed without a date object; it must say what the
    // decoded date-time says for every day of the formats' range.
    void storedTextMatchesDecodedTime()
    {
        // Each step is a week plus 3601 seconds, so the time of day moves an hour and a second per
        // sample, about 7060 samples; the 64-bit counter lets the loop pass 0xFFFFFFFF and end.
        for (std::uint64_t s = 0; s <= 0xFFFFFFFFull; s += 86400 * 7 + 3601) {
            const auto seconds = static_cast<std::uint32_t>(s);
            for (const bool newer : {false, true})
                QCOMPARE(RecordTimeText(seconds, newer), text(RecordTime(seconds, newer)));
        }
    }

    void newerSecondsRoundAndClamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<quint32>("seconds");
        const QDateTime start = at("2000-01-02 00:00:00");
        // Encoding rounds half a second up, and times before 2000-01-02 clamp to 0.
        QTest::newRow("half a second rounds up") << start.addMSecs(1500) << 2u;
        QTest::newRow("less rounds down") << start.addMSecs(1499) << 1u;
        QTest::newRow("before the start") << at("1999-12-31 23:00:00") << 0u;
    }

    void newerSecondsRoundAndClamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(quint32, seconds);
        QCOMPARE(NewFormatSeconds(time), seconds);
    }

    // The simulated terminal's calendar, written from the terminal's side, read
    // back by the station for every day of three decades.
    void terminalCalendarReadsBack()
    {
        // 31 years with eight leap years give 31 × 365 + 8 = 11323 days; the final count proves
        // the loop ran over every one.
        int checked = 0;
        for (QDate day(2000, 1, 1); day <= QDate(2030, 12, 31); day = day.addDays(1)) {
            const QDateTime t(day, QTime(8, 30, 15));
            QDate expected = day;
            // Those terminals have no 31 December in leap years: it reads as 1 January ...
            if (QDate::isLeapYear(day.year()) && day.month() == 12 && day.day() == 31)
                expected = day.addDays(1);
            // ... which the station takes back for the years those terminals were in use, and
            // takes back a genuine 1 January with it.
            if (expected.month() == 1 && expected.day() == 1 && (expected.year() == 2013 || expected.year() == 2017))
                expected = expected.addDays(-1);
            const QDateTime decoded = LegacyRecordTime(sim::SimTerminal::legacySeconds(t));
            if (decoded != QDateTime(expected, t.time()))
                QFAIL(qPrintable(QStringLiteral("%1 read back as %2").arg(text(t), text(decoded))));
            ++checked;
        }
        QCOMPARE(checked, 11323);
    }

    void attFlagNames_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("name");
        // Indexed by flag value; flags 0, 3, 7, 11, 13, 14 and 15 have empty names, and 200, past
        // the table, gives an empty text too.
        const char *names[16] = {"", "指纹1", "指纹2", "", "密码", "密码+指纹1", "密码+指纹2", "", "卡", "卡+指纹1",
                                 "卡+指纹2", "", "卡+密码", "", "", ""};
        for (int flag = 0; flag < 16; ++flag)
            QTest::addRow("%d", flag) << flag << QString::fromUtf8(names[flag]);
        QTest::newRow("out of range") << 200 << QString();
    }

    void attFlagNames()
    {
        QFETCH(int, flag);
        QFETCH(QString, name);
        QCOMPARE(AttFlagName(flag), name);
    }
};

QTEST_GUILESS_MAIN(TestRecordLayout)
#include "test_record_layout.moc"
