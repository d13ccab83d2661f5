// Bells, door zones and groups, the status switch and status list byte by
// byte, and MachineInfo.dat as the dialogs read and write it.
#include "common/code_page.h"
#include "terminal_config/bell_schedule.h"
#include "terminal_config/door_zones.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/status_list.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace velora;
using velora::test::bytes;

namespace {

// Joins the slot payloads in order so that a whole schedule can be compared with one hex string.
QByteArray joined(const QList<QByteArray> &payloads)
{
    QByteArray out;
    for (const QByteArray &p : payloads)
        out += p;
    return out;
}

QList<BellEntry> bells(int count)
{
    QList<BellEntry> entries;
    // Times start at 06:00 and step by 15 minutes, four per hour, so entry 1 is 06:15 and entry 29
    // is 13:15. Every mask is 62 and no time repeats.
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("%1:%2").arg(6 + i / 4, 2, 10, QLatin1Char('0')).arg((i % 4) * 15, 2, 10, QLatin1Char('0')),
                        62});
    return entries;
}

// Truncates so each test starts from exactly this text. A failing QVERIFY here returns only from
// this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Every id starts out holding its own number, which StatusNamed counts as unnamed; only the listed
// ids get real names.
QStringList statusNames(std::initializer_list<std::pair<int, const char16_t *>> named)
{
    QStringList names;
    for (int i = 0; i < StatusCount; ++i)
        names << QString::number(i);
    for (const auto &[id, text] : named)
        names[id] = QString::fromUtf16(text);
    return names;
}

} // namespace

class TestSchedules : public QObject {
    Q_OBJECT
private slots:
    // firstEmpty 0 means the file had no empty slot, so every slot after the list up to 30 is
    // cleared. With five entries and firstEmpty 2, the list already passes slot 2 and nothing is
    // cleared.
    void bellSlots_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("firstEmpty");
        QTest::addColumn<QList<int>>("clearedSlots");
        QTest::newRow("one entry, slot 2 empty in the file") << 1 << 2 << QList<int>{2};
        // Two entries with slot 4 empty in the file clear slots 3 and 4.
        QTest::newRow("three loaded, one deleted") << 2 << 4 << QList<int>{3, 4};
        QTest::newRow("thirty loaded, five deleted") << 25 << 0 << QList<int>{26, 27, 28, 29, 30};
        QTest::newRow("thirty loaded, none deleted") << 30 << 0 << QList<int>{};
        QTest::newRow("more entered than the file held") << 5 << 2 << QList<int>{};
    }

    // Slots after the list are cleared up to and including the first slot the file held empty.
    void bellSlots()
    {
        QFETCH(int, entries);
        QFETCH(int, firstEmpty);
        QFETCH(QList<int>, clearedSlots);
        const QList<QByteArray> payloads = BellSlotPayloads(bells(entries), firstEmpty);
        // The entry payloads come first, then one zeroed payload for each cleared slot.
        QCOMPARE(payloads.size(), entries + clearedSlots.size());
        for (int i = 0; i < clearedSlots.size(); ++i)
            QCOMPARE(payloads[entries + i], BellSlotData(clearedSlots[i], 0, 0, 0));
    }

    void bellBytes()
    {
        // Each slot is four bytes: slot number, hour, minute, mask. So 07:30 with 62 is 07 1E 3E,
        // and 17:05 with 65 is 11 05 41. Slots 3 and 4 are cleared because firstEmpty is 4.
        QCOMPARE(joined(BellSlotPayloads({{QStringLiteral("07:30"), 62}, {QStringLiteral("17:05"), 65}}, 4)),
                 bytes("01 07 1E 3E 02 11 05 41 03 00 00 00 04 00 00 00"));
        QString t;
        // Missing leading zeros are added, and an hour of 25 is refused.
        QVERIFY(NormaliseBellTime(QStringLiteral("7:5"), &t));
        QCOMPARE(t, QStringLiteral("07:05"));
        QVERIFY(!NormaliseBellTime(QStringLiteral("25:00"), &t));
        // Thirty entries is the limit, so a thirty-first gets the limit message.
        QCOMPARE(BellEntryRefusal(bells(30), {QStringLiteral("23:00"), 1}), QStringLiteral("最多只能设置30个打铃时间！"));
        // bells(2) already holds 06:15, so this entry gets the duplicate message.
        QCOMPARE(BellEntryRefusal(bells(2), {QStringLiteral("06:15"), 1}), QStringLiteral("该打铃时间设置重复！"));
        QVERIFY(BellEntryRefusal(bells(2), {QStringLiteral("08:00"), 1}).isEmpty());
    }

    void zoneAndGroupBytes()
    {
        DoorZone zone;
        zone.number = 5;
        zone.start[0] = QTime(8, 0, 59);
        zone.end[0] = QTime(17, 30);
        // Seconds are dropped, so 08:00:59 goes out as 08 00. After the number come seven start
        // and end pairs of two bytes each, and unset times are 00 00.
        QCOMPARE(zone.encode(), bytes("05 08 00 11 1E") + QByteArray(24, '\0'));
        DoorGroup group;
        group.number = 3;
        group.zones = {1, 7, 0, 0};
        // A group is its number followed by four zone numbers, one byte each.
        QCOMPARE(group.encode(), bytes("03 01 07 00 00"));
    }

    void statusSwitchBytes()
    {
        StatusSwitch s;
        s.setting = 16;
        s.start[0] = QTime(8, 0);
        s.end[0] = QTime(17, 5);
        s.start[6] = QTime(23, 59);
        s.status = 3;
        const QByteArray wire = s.encode();
        // Thirty bytes: setting 16 is 10, then a start and an end for each index, so start[6] at
        // 23:59 lands as 17 3B after six zeroed pairs. Status 3 closes the record.
        QCOMPARE(wire, bytes("10 08 00 11 05") + QByteArray(20, '\0') + bytes("17 3B 00 00 03"));
        // decodeReply takes the setting separately and reads from the byte after it, so adding 1
        // skips the setting byte.
        const StatusSwitch back = StatusSwitch::decodeReply(16, reinterpret_cast<const std::uint8_t *>(wire.constData()) + 1);
        QCOMPARE(back.encode(), wire);
    }

    // The names up to the first unnamed id; an id's own number counts as unnamed.
    void statusListStopsAtAGap()
    {
        StatusListForm form;
        form.codePage = 936;
        // Id 2 keeps its own number, so the list stops after ids 0 and 1 even though id 3 is
        // named; the count byte is 02.
        const QByteArray data = StatusListData(statusNames({{0, u"上班"}, {1, u"下班"}, {3, u"加班"}}), form);
        // One count byte, then ten bytes per status, all zero past the counted names.
        QCOMPARE(data.size(), 161);
        QCOMPARE(data.left(21), bytes("02 C9 CF B0 E0 00 00 00 00 00 00 CF C2 B0 E0 00 00 00 00 00 00"));
        QCOMPARE(data.mid(21), QByteArray(140, '\0'));
        // A name equal to its id's own number is a gap too, so In and Out still give a count of 2.
        QCOMPARE(StatusListData(statusNames({{0, u"In"}, {1, u"Out"}, {2, u"2"}, {3, u"加班"}}), form).at(0), char(2));
        QVERIFY(!StatusNamed(5, QStringLiteral("5")));
        QVERIFY(!StatusNamed(5, QString()));
        // Only the exact text of the number counts as unnamed; 05 counts as a name.
        QVERIFY(StatusNamed(5, QStringLiteral("05")));
    }

    void statusListShortFormCutsAtTenBytes()
    {
        StatusListForm form;
        form.codePage = 936;
        // Eleven bytes in GBK: the tenth byte is the first half of the sixth character.
        const QByteArray data = StatusListData(statusNames({{0, u"A上班上班上"}}), form);
        QCOMPARE(data.mid(0, 11), bytes("01 41 C9 CF B0 E0 C9 CF B0 E0 C9"));
        form.utf8 = true;
        // In UTF-8 each character is three bytes, so twelve bytes are cut to ten the same way.
        QCOMPARE(StatusListData(statusNames({{0, u"上班上班"}}), form).mid(1, 10), bytes("E4 B8 8A E7 8F AD E4 B8 8A E7"));
    }

    // Ten characters fill the twenty bytes; the last byte is always 0.
    void statusListWideForm()
    {
        StatusListForm form;
        form.wide = true;
        form.codePage = 936;
        // Wide names are UTF-16 with the high byte first, 00 41 for A, at twenty bytes each, so
        // the list is 1 plus 20 per status: 321 bytes.
        const QByteArray data = StatusListData(statusNames({{0, u"ABCDEFGHIJ"}, {1, u"上班"}}), form);
        QCOMPARE(data.size(), 321);
        // The tenth character's low byte gives way to the closing zero, so J goes out as 00 00.
        QCOMPARE(data.mid(0, 21), bytes("02 00 41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00 49 00 00"));
        QCOMPARE(data.mid(21, 20), bytes("4E 0A 73 ED") + QByteArray(16, '\0'));
        // Six Chinese characters are twelve bytes: cut at ten, five remain.
        QCOMPARE(StatusListData(statusNames({{0, u"上班上班上班"}}), form).mid(1, 12), bytes("4E 0A 73 ED 4E 0A 73 ED 4E 0A 00 00"));
    }

    void statusListFormByFirmware()
    {
        // R16+ gets the wide form with this firmware text, but not with V1.20 or with an empty
        // firmware text.
        QVERIFY(StatusListFormFor(QStringLiteral("R16+"), QStringLiteral("V2.00.8000")).wide);
        QVERIFY(!StatusListFormFor(QStringLiteral("R16+"), QStringLiteral("V1.20.8000")).wide);
        QVERIFY(!StatusListFormFor(QStringLiteral("R16+"), QString()).wide);
    }

    void machineInfoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MachineInfo.dat"));
        // RingTime2 is empty, so reading stops after entry 1, RingTime3 is ignored, and slot 2 is
        // the first empty slot.
        writeFile(path, "[RingTime]\r\nRingTime1=07:30\r\nRingWeek1=62\r\nRingTime2=\r\nRingWeek2=62\r\n"
                        "RingTime3=12:00\r\nRingWeek3=1\r\n[Other]\r\nKeep=1\r\n");
        MachineInfoFile file(path);
        BellSchedule s = file.readBells();
        QCOMPARE(s.entries, (QList<BellEntry>{{QStringLiteral("07:30"), 62}}));
        QCOMPARE(s.firstEmptySlot, 2);

        // A mask of 0 ends the list when the file is read again.
        QVERIFY(file.writeBells({{QStringLiteral("07:30"), 62}, {QStringLiteral("08:00"), 0}, {QStringLiteral("09:00"), 2}}));
        // The 08:00 entry has mask 0, so the read ends there and 09:00 is not loaded, although
        // both were written.
        s = file.readBells();
        QCOMPARE(s.entries.size(), 1);
        QCOMPARE(s.firstEmptySlot, 2);
        // Unused slots up to 30 are written out too, with an empty time and a mask of 0.
        QCOMPARE(IniFileValue(path, "RingTime30"), QString());
        QCOMPARE(IniFileValue(path, "RingWeek30"), QStringLiteral("0"));

        QVERIFY(file.writeBells(bells(30)));
        // With all thirty slots filled there is no empty slot, which is reported as 0.
        QCOMPARE(file.readBells().firstEmptySlot, 0);
        QCOMPARE(file.readBells().entries.size(), 30);

        DoorZone zone;
        zone.number = 5;
        zone.start[0] = QTime(8, 0);
        zone.end[0] = QTime(17, 30);
        QVERIFY(file.writeZone(zone));
        DoorZone back;
        back.number = 5;
        // end[6] is set beforehand so the compare shows that readZone overwrites it with the
        // file's value.
        back.end[6] = QTime(9, 9);
        file.readZone(back);
        QCOMPARE(back.encode(), zone.encode());

        DoorGroup group;
        group.number = 3;
        group.zones = {1, 7, 0, 0};
        QVERIFY(file.writeGroup(group));
        QCOMPARE(file.readGroup(3).encode(), group.encode());
        // A group absent from the file reads as its number with four zero zones.
        QCOMPARE(file.readGroup(4).encode(), bytes("04 00 00 00 00"));

        ParameterValues v;
        // The file holds no parameter keys yet, so these are the values readParameters gives
        // without them.
        file.readParameters(v);
        QCOMPARE(v.sleep, QStringLiteral("10"));
        QCOMPARE(v.repeat, QStringLiteral("5"));
        QCOMPARE(v.precision, 1);
        QCOMPARE(v.updateFP, 1);
        QCOMPARE(v.lockTime, QStringLiteral("5"));
        v.password = QStringLiteral("0012");
        v.sleep = QStringLiteral("300");
        QVERIFY(file.writeParameters(v));
        ParameterValues again;
        file.readParameters(again);
        // The password keeps its leading zeros through the file, and 300 is stored as typed, not
        // clamped.
        QCOMPARE(again.password, QStringLiteral("0012"));
        QCOMPARE(again.sleep, QStringLiteral("300"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Sections the dialogs do not touch survive the rewrite. Zone times are written with
        // seconds, and empty group zones are written blank.
        QVERIFY(text.contains("[Other]\r\nKeep=1"));
        QVERIFY(text.contains("[DoorTime5]\r\nStartTime1=08:00:00\r\nEndTime1=17:30:00\r\nStartTime2=00:00:00"));
        QVERIFY(text.contains("[DoorGroup3]\r\nDoorTimeID1=1\r\nDoorTimeID2=7\r\nDoorTimeID3=\r\nDoorTimeID4=\r\n"));
    }

    // An empty text is 00:00; a text that is no time leaves the picker as it was.
    void zoneTimesFromTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MachineInfo.dat"));
        // Times without a leading zero parse, an empty text gives 00:00, garbage is ignored, and a
        // date with a time keeps its time.
        writeFile(path, "[DoorTime2]\nStartTime1=8:30:00\nEndTime1=\nStartTime2=garbage\nEndTime2=2012-01-01 18:00:00\n");
        DoorZone zone;
        zone.number = 2;
        zone.start[1] = QTime(6, 0);
        zone.end[0] = QTime(6, 0);
        MachineInfoFile(path).readZone(zone);
        QCOMPARE(zone.start[0], QTime(8, 30));
        QCOMPARE(zone.end[0], QTime(0, 0));
        // start[1] keeps the 06:00 set above, because its text is no time.
        QCOMPARE(zone.start[1], QTime(6, 0));
        QCOMPARE(zone.end[1], QTime(18, 0));
    }

    // A save that cannot be written (the disk is full) leaves the file as it was and says why.
    void failedSaveKeepsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MachineInfo.dat"));
        writeFile(path, "[RingTime]\nRingTime1=07:30\nRingWeek1=62\n");
        // Files may grow to 200 bytes only: the write past it fails as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored so that passing the file size limit makes the write fail with an
        // error instead of ending the test process.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // 200 bytes is enough for the small starting file but not for thirty bells.
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = MachineInfoFile(path).writeBells(bells(30), &error);
        // The limit is restored before any check, since a failing QVERIFY returns at once and
        // would leave it in force.
        setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(MachineInfoFile(path).readBells().entries, (QList<BellEntry>{{QStringLiteral("07:30"), 62}}));
        // Only the original file remains, so the failed save leaves no other file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("MachineInfo.dat")});
    }

private:
    static QString IniFileValue(const QString &path, const char *key);
};

// Reads the raw text instead of parsing it as INI, so the test sees exactly what was written. "?"
// means the file could not be opened and "missing" means there is no such key; both differ from an
// empty value.
QString TestSchedules::IniFileValue(const QString &path, const char *key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.trimmed().startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.trimmed().mid(qstrlen(key) + 1));
    return QStringLiteral("missing");
}

QTEST_GUILESS_MAIN(TestSchedules)
#include "test_schedules.moc"
