// The parameter blocks byte by byte: what the dialog's values become on the
// wire, what the terminal's answers become in the dialog, and the verify-mode panel.
#include "terminal_config/parameters.h"
#include "test_support.h"

#include <QTest>

using namespace velora;
using velora::test::bytes;

namespace {

// Dialog values as typed: a password with leading zeros, and sleep, volume, Wiegand head, lock
// time, record alarm and repeat all above what the blocks can carry, so each of these is clamped
// or wrapped.
ParameterValues typed()
{
    ParameterValues v;
    v.password = QStringLiteral("0012");
    v.sleep = QStringLiteral("300");
    v.volume = QStringLiteral("9");
    v.dateFormat = 2;
    v.timeFormat = 1;
    v.precision = 2;
    v.wiegandHead = QStringLiteral("300");
    v.wiegandMode = 2;
    v.workCode = 1;
    v.updateFP = 1;
    v.ring = 1;
    v.lockTime = QStringLiteral("20");
    v.recordAlarm = QStringLiteral("6000");
    v.repeat = QStringLiteral("300");
    v.doorSensor = QStringLiteral("200");
    v.verifyMode = QStringLiteral("250");
    return v;
}

// Each listed number is used as an index into checked; every other box keeps its default state.
VerifyModeBoxes boxes(std::initializer_list<int> checked)
{
    VerifyModeBoxes b;
    for (int box : checked)
        b.checked[static_cast<size_t>(box)] = true;
    return b;
}

} // namespace

class TestParameters : public QObject {
    Q_OBJECT
private slots:
    // Out of range values are clamped (the area code wraps), the password keeps its zeros.
    void basicBlockClamps()
    {
        const ParameterBlocks b = BuildParameterBlocks(typed(), 0);
        // 0C is the 12 of "0012". FA and 05 are the sleep and volume after clamping to 250 and 5.
        QCOMPARE(b.basic.writeData(), bytes("40 00 0C FA 05 FF 21 FF FF FF"));
        QCOMPARE(b.refused.size(), 0);
        // WiegandHead is not capped at a ceiling: 300 wraps to 44, which is 300 minus 256.
        QCOMPARE(DescribeNotes(b.adjusted, false),
                 QStringLiteral("SleepTime 300 → 250\nVolume 9 → 5\nWiegandHead 300 → 44\nLockTime 20 → 15\n"
                                "RecordAlarm 6000 → 5000\nRepeatAtt 300 → 250"));
    }

    void advancedBlockByFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("doorSensor");
        QTest::addColumn<QByteArray>("wire");
        // These first twelve bytes are shared by every row; for example 13 88 is 5000, the clamped
        // RecordAlarm. Only the byte after them depends on the family.
        const char *head = "02 2C 02 01 00 01 01 0F 00 13 88 FA";
        // For this family byte 12 carries the door sensor, and 200 is C8.
        QTest::newRow("family 0: door sensor at 12") << 0 << "200" << bytes(head) + bytes("C8 FF FF");
        QTest::newRow("door sensor 255 stays 255") << 3 << "255" << bytes(head) + bytes("FF FF FF");
        // 300 is 0x12C, so only its low byte 2C goes out.
        QTest::newRow("door sensor keeps its low bits") << 8 << "300" << bytes(head) + bytes("2C FF FF");
        // An empty door sensor goes out as FF, the same as 255.
        QTest::newRow("door sensor empty") << 9 << "" << bytes(head) + bytes("FF FF FF");
        // For these families byte 12 carries the verify mode instead, FA for the typed 250, and
        // the door sensor is not sent.
        for (int family : {5, 6, 10, 11})
            QTest::addRow("family %d: verify mode", family) << family << "200" << bytes(head) + bytes("FA FF FF");
    }

    void advancedBlockByFamily()
    {
        QFETCH(int, family);
        QFETCH(QString, doorSensor);
        QFETCH(QByteArray, wire);
        ParameterValues v = typed();
        v.doorSensor = doorSensor;
        // writeData takes the family as well, since the advanced layout depends on it.
        QCOMPARE(BuildParameterBlocks(v, family).advanced.writeData(family), wire);
    }

    // Empty text fields go out as FF rather than as 0.
    void emptyFieldsGiveNoValue()
    {
        ParameterValues v;
        const ParameterBlocks b = BuildParameterBlocks(v, 5);
        QCOMPARE(b.basic.writeData(), bytes("FF FF FF FF FF FF 00 FF FF FF"));
        QCOMPARE(b.advanced.writeData(5), bytes("00 FF 00 00 00 00 00 FF FF FF FF FF FF FF FF"));
    }

    // A value that cannot travel is refused and named; nothing is clamped into it.
    void refusals()
    {
        ParameterValues v;
        v.password = QStringLiteral("12a");
        // 4294967296 is 2^32, one more than 32 bits can hold.
        v.cardToAdd = QStringLiteral("4294967296");
        // Unlike SleepTime in basicBlockClamps, a VerifyMode of 300 is refused instead of clamped.
        v.verifyMode = QStringLiteral("300");
        const ParameterBlocks b = BuildParameterBlocks(v, 5);
        // Each refusal names the text as typed, in this order.
        QCOMPARE(DescribeNotes(b.refused, false), QStringLiteral("CommPassword 12a\nVerifyMode 300\nAddCard 4294967296"));
        QString why;
        QVERIFY(!SetParameterValue(v, QStringLiteral("SleepTime"), QStringLiteral("ten"), &why));
        QCOMPARE(why, QStringLiteral("SleepTime takes up to 3 digits, not \"ten\""));
        QVERIFY(!SetParameterValue(v, QStringLiteral("WiegandMode"), QStringLiteral("3"), &why));
        // Keys match regardless of case, and WiegandMode accepts 2 but not 3.
        QVERIFY(SetParameterValue(v, QStringLiteral("wiegandmode"), QStringLiteral("2"), &why));
        QCOMPARE(v.wiegandMode, 2);
    }

    // The 0x32 answer: the family byte fills both places; 0 is the machine's verify default.
    void advancedReply()
    {
        // Byte 12 here is 00, which decodes to 252 for the verify mode and to 0 for the door
        // sensor delay.
        const QByteArray reply = bytes("02 2C 02 01 01 00 01 0F 00 13 88 05 00");
        const AdvancedParameters a = AdvancedParameters::decodeReply(reinterpret_cast<const std::uint8_t *>(reply.constData()));
        QCOMPARE(int(a.verifyMode), 252);
        QCOMPARE(int(a.doorSensorDelay), 0);
        QCOMPARE(a.recordAlarm, 5000u);
        ParameterValues v;
        // Family 6 copies the verify mode into the dialog; with family 0 below it stays empty.
        ApplyAdvancedParameters(v, a, 6);
        QCOMPARE(v.verifyMode, QStringLiteral("252"));
        QCOMPARE(v.doorSensor, QStringLiteral("0"));
        QCOMPARE(v.wiegandHead, QStringLiteral("44"));
        QCOMPARE(v.recordAlarm, QStringLiteral("5000"));
        QCOMPARE(v.realTime, 1);
        ParameterValues other;
        ApplyAdvancedParameters(other, a, 0);
        QVERIFY(other.verifyMode.isEmpty());
        const QByteArray seven = bytes("02 2C 02 01 01 00 01 0F 00 13 88 05 07");
        // A nonzero byte 12 is taken as the verify mode unchanged.
        QCOMPARE(int(AdvancedParameters::decodeReply(reinterpret_cast<const std::uint8_t *>(seven.constData())).verifyMode), 7);

        // The basic reply turns 40 00 0C back into "0012" and 0A into a sleep of 10.
        const QByteArray basic = bytes("40 00 0C 0A 03 00 21 00");
        ParameterValues b;
        ApplyBasicParameters(b, BasicParameters::decode(reinterpret_cast<const std::uint8_t *>(basic.constData())));
        QCOMPARE(b.password, QStringLiteral("0012"));
        QCOMPARE(b.sleep, QStringLiteral("10"));
        QCOMPARE(b.dateFormat, 2);
        QCOMPARE(b.timeFormat, 1);
    }

    void modelSettings()
    {
        // R86 settings carry only the password code; with no password every byte is FF.
        QCOMPARE(R86SettingsData(QStringLiteral("0012")), bytes("40 00 0C FF FF FF FF FF FF FF FF FF FF"));
        QCOMPARE(R86SettingsData(QString()), bytes("FF FF FF FF FF FF FF FF FF FF FF FF FF"));
        // The flag byte: bit 0 when byte 0 is not 0, bit 1 when byte 4 is not 0.
        QCOMPARE(R8MSettingsData(123u, std::nullopt), bytes("00 00 00 7B FF FF FF FF FF FF FF FF 02"));
        // 12345 is 0x3039, written high byte first into bytes 0 to 3. Bytes 0 and 4 are both 00,
        // so the flag byte is 00.
        QCOMPARE(R8MSettingsData(12345u, 5u), bytes("00 00 30 39 00 00 00 05 FF FF FF FF 00"));
        QCOMPARE(R8MSettingsData(std::nullopt, 0x010203u), bytes("FF FF FF FF 00 01 02 03 FF FF FF FF 01"));
        QCOMPARE(R8MSettingsData(std::nullopt, std::nullopt), bytes("FF FF FF FF FF FF FF FF FF FF FF FF 03"));
        // 16777216 is 0x01000000: byte 0 is 01, which sets bit 0, and byte 4 is 00, so the flag is
        // 01.
        QCOMPARE(R8MSettingsData(16777216u, 5u), bytes("01 00 00 00 00 00 00 05 FF FF FF FF 01"));
        // Family number and model text decide together: family 8 with R86-A qualifies, but R16+ at
        // family 8 does not, and neither does R86 at family 9.
        QVERIFY(IsR86Terminal(8, QStringLiteral("R86-A")));
        QVERIFY(!IsR86Terminal(8, QStringLiteral("R16+")));
        QVERIFY(!IsR86Terminal(9, QStringLiteral("R86")));
        QVERIFY(IsR8MTerminal(9, QStringLiteral("R8M")));
        // allAt repeats one time in all three hour, minute and second groups.
        QCOMPARE(RestartTimes::allAt(QTime(3, 4, 5)).encode(), bytes("03 04 05 03 04 05 03 04 05"));
    }

    // Each box set is paired with its one-byte verify mode value, and every row must also decode
    // back to the same boxes.
    void verifyModeSums_data()
    {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<int>("value");
        QTest::newRow("CB5 and CB6") << QList<int>{5, 6} << 4;
        QTest::newRow("CB9 and CB10") << QList<int>{9, 10} << 0x20;
        QTest::newRow("CB2 + CB6 + CB8") << QList<int>{2, 6, 8} << 0xFA;
        QTest::newRow("machine default") << QList<int>{1} << 6;
        QTest::newRow("CB3 + CB7 + CB9") << QList<int>{3, 7, 9} << 0x4B;
        QTest::newRow("CB4 + CB5 + CB10") << QList<int>{4, 5, 10} << 0x91;
    }

    // Encoding and decoding agree on every sum of the table.
    void verifyModeSums()
    {
        QFETCH(QList<int>, checked);
        QFETCH(int, value);
        VerifyModeBoxes b;
        for (int box : checked)
            b.checked[static_cast<size_t>(box)] = true;
        QCOMPARE(EncodeVerifyMode(b), value);
        // The decoded boxes must equal the checked ones exactly, so no extra box may be set.
        QVERIFY(DecodeVerifyMode(value) == b);
    }

    // Bytes outside the table decode too: 0x18 gives boxes 9 and 10, yet those encode as 0x20, so
    // decoding is not the inverse of encoding for every byte.
    void verifyModeDecodesEighteen()
    {
        QVERIFY(DecodeVerifyMode(0x18) == boxes({9, 10}));
        QVERIFY(DecodeVerifyMode(0xFF) == boxes({2, 5, 6, 8}));
    }

    // Traced: checking 2 clears 1, and checking 3 clears 2. Boxes 5 and 6 sit beside 3, but
    // checking 7 clears them. Boxes 9 and 10 sit beside 3 and 7, but checking 8 clears them, and
    // unchecking 8 clears nothing else.
    void verifyModeExclusions()
    {
        VerifyModeBoxes b = boxes({1});
        SetVerifyModeBox(b, 2, true, false);
        QVERIFY(b == boxes({2}));
        SetVerifyModeBox(b, 3, true, false);
        QVERIFY(b == boxes({3}));
        SetVerifyModeBox(b, 5, true, false);
        SetVerifyModeBox(b, 6, true, false);
        QVERIFY(b == boxes({3, 5, 6}));
        SetVerifyModeBox(b, 7, true, false);
        QVERIFY(b == boxes({3, 7}));
        SetVerifyModeBox(b, 9, true, false);
        SetVerifyModeBox(b, 10, true, false);
        QVERIFY(b == boxes({3, 7, 9, 10}));
        SetVerifyModeBox(b, 8, true, false);
        QVERIFY(b == boxes({3, 7, 8}));
        SetVerifyModeBox(b, 8, false, false);
        QVERIFY(b == boxes({3, 7}));
        // Family 6 takes one of the pairs only.
        VerifyModeBoxes six = boxes({5, 9});
        // With the last argument true, checking 6 clears 5 and checking 10 clears 9.
        SetVerifyModeBox(six, 6, true, true);
        SetVerifyModeBox(six, 10, true, true);
        QVERIFY(six == boxes({6, 10}));
    }

    void keysRoundTrip()
    {
        ParameterValues v = typed();
        v.restart = QTime(4, 30, 0);
        ParameterValues back;
        QString why;
        // Every pair that ParameterPairs produces must be accepted by SetParameterValue. Applying
        // them all to empty values must rebuild v, restart time included.
        for (const auto &[key, value] : ParameterPairs(v))
            QVERIFY2(SetParameterValue(back, key, value, &why), qPrintable(why));
        QVERIFY(back == v);
        // shownDefaults depends on the family: 252 for family 5, empty for family 0.
        QVERIFY(ParameterValues::shownDefaults(5).verifyMode == QStringLiteral("252"));
        QVERIFY(ParameterValues::shownDefaults(0).verifyMode.isEmpty());
        QCOMPARE(ParameterValues::shownDefaults(0).wiegandMode, 1);
        QCOMPARE(ParameterValues::shownDefaults(0).repeat, QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestParameters)
#include "test_parameters.moc"
