// The four person layouts byte by byte, the layout a terminal speaks, and how
// names travel in each.

#include "common/code_page.h"
#include "personnel_sync/person_encoding.h"
#include "personnel_sync/person_layout.h"
#include "test_support.h"

#include <QTest>

using namespace velora;
using velora::test::bytes;

// Lets PersonLayout serve as a QTest data column.
Q_DECLARE_METATYPE(velora::PersonLayout)

namespace {

// Parameters come in the order userid, name, password, card, mgFlag, group, userFlag, but the
// braces fill the struct with group and userFlag before mgFlag; the defaults are mgFlag 0, group 3
// and userFlag 1.
StationPerson person(const char *userid, const QString &name, const char *password, const char *card,
                     const char *mgFlag = "0", const char *group = "3", const char *userFlag = "1")
{
    return {QString::fromLatin1(userid), name, QString::fromLatin1(password), QString::fromLatin1(card),
            QString::fromLatin1(group), QString::fromLatin1(userFlag), QString::fromLatin1(mgFlag)};
}

// EncodePerson yields either a record or a refusal; a refusal becomes an empty array, so a refused
// row fails as a visible hex mismatch. The model defaults to R16+ and the code page to 936.
QByteArray encoded(const StationPerson &p, PersonLayout layout, const QString &model = QStringLiteral("R16+"),
                   int codePage = 936)
{
    const EncodedPerson e = EncodePerson(p, layout, model, codePage);
    return e.record ? e.record->encode(layout) : QByteArray();
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

} // namespace

class TestPersonLayout : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from system code page 936, and cleanup restores it after
    // namesFollowTheModelAndCodePage changes it for each row.
    void initTestCase() { CodePage::setSystemAnsi(936); }
    void cleanup() { CodePage::setSystemAnsi(936); }

    // Each expected record joins hex bytes, literal name bytes and zero padding in wire order;
    // twelve and cut check that a twelve-character name keeps only its first ten bytes.
    void encodesEachLayout_data()
    {
        QTest::addColumn<PersonLayout>("layout");
        QTest::addColumn<StationPerson>("person");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("expected");
        const QString twelve = QStringLiteral("ABCDEFGHIJKL");
        const QByteArray cut = "ABCDEFGHIJ";
        QTest::newRow("30: password 0012, card 123456, name cut to 10")
            << PersonLayout::Record30 << person("1234", twelve, "0012", "123456") << QStringLiteral("R16+")
            << bytes("00 00 00 04 D2  40 00 0C  00 01 E2 40") + cut + bytes("00 03 01 00 00 00 00 40");
        QTest::newRow("30: no card, no password")
            << PersonLayout::Record30 << person("1", QStringLiteral("AB"), "", "") << QStringLiteral("R16+")
            << bytes("00 00 00 00 01  FF FF FF  FF FF FF FF 41 42") + zeros(8) + bytes("00 03 01 00 00 00 00 50");
        QTest::newRow("30: administrator, card above 24 bits")
            << PersonLayout::Record30 << person("1099511627775", QStringLiteral("A"), "999999", "16777216", "3")
            << QStringLiteral("R16+")
            << bytes("FF FF FF FF FF  6F 42 3F  01 00 00 00 41") + zeros(9) + bytes("00 03 01 00 00 00 00 D0");
        QTest::newRow("27: 24-bit card, flag without the card bit")
            << PersonLayout::Record27 << person("1234", twelve, "0012", "123456") << QStringLiteral("R16+")
            << bytes("00 00 00 04 D2  40 00 0C  01 E2 40") + cut + bytes("00 03 01 00 00 40");
        QTest::newRow("27: administrator without card")
            << PersonLayout::Record27 << person("5", QString(), "", "", "3") << QStringLiteral("R16+")
            << bytes("00 00 00 00 05  FF FF FF  FF FF FF") + zeros(10) + bytes("00 03 01 00 00 C0");
        QTest::newRow("40: UTF-16 big-endian, ten units at most")
            << PersonLayout::Record40 << person("7", QStringLiteral("张三ABCDEFGHIJ"), "1", "0")
            << QStringLiteral("R16+")
            << bytes("00 00 00 00 07  10 00 01  00 00 00 00  5F 20 4E 09 00 41 00 42 00 43 00 44 00 45 00 46 00 47 00 "
                     "48  00 03 01 00 00 00 00 40");
        QTest::newRow("84: UTF-8 name, mode 0 sent as 6")
            << PersonLayout::Record84 << person("8", QStringLiteral("张三"), "", "", "0", "0", "0")
            << QStringLiteral("K4")
            << bytes("00 00 00 00 08  FF FF FF  FF FF FF FF  E5 BC A0 E4 B8 89") + zeros(58) +
                   bytes("00 00 06 00 00 00 00 50");
        // With model K4 the name is UTF-8: the four characters take twelve bytes, so the ten-byte
        // field keeps three whole characters and one byte of the fourth.
        QTest::newRow("30 on a UTF-8 model: name cut inside a character")
            << PersonLayout::Record30 << person("9", QStringLiteral("张三李四"), "", "", "0", "x", "")
            << QStringLiteral("K4")
            << bytes("00 00 00 00 09  FF FF FF  FF FF FF FF  E5 BC A0 E4 B8 89 E6 9D 8E E5  00 00 06 00 00 00 00 50");
    }
    void encodesEachLayout()
    {
        QFETCH(PersonLayout, layout);
        QFETCH(StationPerson, person);
        QFETCH(QString, model);
        QFETCH(QByteArray, expected);
        // Checking the fixture length first makes a miscounted row fail on size, before the byte
        // comparison.
        QCOMPARE(expected.size(), LayoutInfo(layout).recordSize);
        // Comparing space-separated hex makes a failure print both records byte by byte.
        QCOMPARE(encoded(person, layout, model).toHex(' '), expected.toHex(' '));
    }

    void decodesWhatTheTerminalSends()
    {
        // Record30 with FingerMask 0x0203, a ten-byte name without a zero, flag 0x80.
        const QByteArray r30 = bytes("00 00 00 30 39  40 00 0C  00 01 E2 40") + QByteArray("0123456789") +
                               bytes("05 03 02 02 03 00 00 80");
        // decode gets only a pointer, so each buffer is built at full length: r30 is 5+3+4+10+8 =
        // 30 bytes.
        const TerminalPersonRecord record = TerminalPersonRecord::decode(PersonLayout::Record30,
                                                         reinterpret_cast<const std::uint8_t *>(r30.constData()));
        QCOMPARE(record.fingerMask(), std::uint16_t(0x0203));
        QList<int> enrolled;
        // Asks SlotEnrolled about slots 1 through 10 against the decoded mask 0x0203; exactly
        // slots 1, 2 and 10 must report enrolled.
        for (int slot = 1; slot <= 10; ++slot)
            if (SlotEnrolled(record.fingerMask(), slot))
                enrolled << slot;
        QCOMPARE(enrolled, (QList<int>{1, 2, 10}));
        // The model and code page are passed just as for encoding; the checks below read the
        // station column names from the returned map.
        const QVariantMap row = MemUserRow(record, PersonLayout::Record30, QStringLiteral("R16+"), 936);
        QCOMPARE(row.value("Ucode").toString(), QStringLiteral("12345"));
        QCOMPARE(row.value("Upwd").toString(), QStringLiteral("0012"));
        QCOMPARE(row.value("UCardNo").toString(), QStringLiteral("123456"));
        QCOMPARE(row.value("Uname").toString(), QStringLiteral("0123456789"));
        QCOMPARE(row.value("UAuth").toInt(), 1);
        QCOMPARE(row.value("Udept").toInt(), 5);
        QCOMPARE(row.value("Ugroup").toInt(), 3);
        QCOMPARE(row.value("Uattmode").toInt(), 2);
        // Re-encoding must reproduce every byte, including the finger mask, which is checked only
        // on the record and not on the row.
        QCOMPARE(record.encode(PersonLayout::Record30), r30);

        // The same flag byte in Record27 is privilege 2; a first card byte 0xFF alone is no card.
        const QByteArray r27 = bytes("00 00 00 00 01  FF FF FF  FF 00 01") + QByteArray("AB") + zeros(8) +
                               bytes("00 00 00 00 00 80");
        const TerminalPersonRecord old = TerminalPersonRecord::decode(PersonLayout::Record27,
                                                      reinterpret_cast<const std::uint8_t *>(r27.constData()));
        const QVariantMap oldRow = MemUserRow(old, PersonLayout::Record27, QStringLiteral("R16+"), 936);
        // r27 ends with the same last byte as r30, yet Record27 gives UAuth 2 where Record30 gave
        // 1, so the layout decides how that byte maps to privilege.
        QCOMPARE(oldRow.value("UAuth").toInt(), 2);
        QCOMPARE(oldRow.value("UCardNo").toString(), QString());
        QCOMPARE(oldRow.value("Upwd").toString(), QString());
        QCOMPARE(oldRow.value("Uname").toString(), QStringLiteral("AB"));
        // A Record30 buffer built inline at 12 + 17 + 1 = 30 bytes, with a different final flag
        // byte, read through privilege() instead of MemUserRow.
        QCOMPARE(TerminalPersonRecord::decode(PersonLayout::Record30,
                                      reinterpret_cast<const std::uint8_t *>(bytes("00 00 00 00 01 FF FF FF "
                                                                                   "FF FF FF FF")
                                                                                 .append(zeros(17))
                                                                                 .append(char(0xC0))
                                                                                 .constData()))
                     .privilege(PersonLayout::Record30),
                 3);
    }

    void refusesWhatTheWireCannotCarry_data()
    {
        QTest::addColumn<PersonLayout>("layout");
        QTest::addColumn<StationPerson>("person");
        // Each row holds one field that cannot be written in the given layout; 1099511627776 is
        // one above the largest person number that largestValuesStillFit accepts.
        QTest::newRow("person number of 41 bits") << PersonLayout::Record30 << person("1099511627776", {}, "", "");
        QTest::newRow("person number not digits") << PersonLayout::Record30 << person("12a", {}, "", "");
        QTest::newRow("empty person number") << PersonLayout::Record30 << person("", {}, "", "");
        QTest::newRow("card over 24 bits") << PersonLayout::Record27 << person("1", {}, "", "16777216");
        // 16711680 is below 16777216, yet it is refused for Record27, while 16711679 is accepted
        // in largestValuesStillFit.
        QTest::newRow("24-bit card read back as none") << PersonLayout::Record27 << person("1", {}, "", "16711680");
        QTest::newRow("card over 32 bits") << PersonLayout::Record30 << person("1", {}, "", "4294967296");
        QTest::newRow("card all ones") << PersonLayout::Record84 << person("1", {}, "", "4294967295");
        QTest::newRow("card not digits") << PersonLayout::Record30 << person("1", {}, "", "12-34");
        QTest::newRow("password of seven digits") << PersonLayout::Record30 << person("1", {}, "1234567", "");
        QTest::newRow("password not digits") << PersonLayout::Record40 << person("1", {}, "12ab", "");
    }
    void refusesWhatTheWireCannotCarry()
    {
        QFETCH(PersonLayout, layout);
        QFETCH(StationPerson, person);
        const EncodedPerson e = EncodePerson(person, layout, QStringLiteral("R16+"), 936);
        QVERIFY(!e.record);
        // The line names the person.
        QVERIFY2(e.refusal.contains(person.userid), qPrintable(e.refusal));
    }

    // Each value sits just inside a refusal above: 16711679 is one below the refused 16711680,
    // 4294967294 is one below the all-ones card, 1099511627775 is one below the 41-bit number, and
    // 999999 has six digits against the refused seven.
    void largestValuesStillFit()
    {
        QVERIFY(EncodePerson(person("1", {}, "", "16711679"), PersonLayout::Record27, "R16+", 936).record);
        QVERIFY(EncodePerson(person("1", {}, "", "4294967294"), PersonLayout::Record30, "R16+", 936).record);
        QVERIFY(EncodePerson(person("1099511627775", {}, "999999", ""), PersonLayout::Record84, "K4", 936).record);
    }

    // Model and firmware both matter: K4 with suffix 01 gives Record84, while WG96 with the same
    // firmware gives Record30; the short string V1.0 falls to Record27 like V1.52.
    void choosesTheLayout_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<PersonLayout>("layout");
        QTest::newRow("firmware layout, V1.52") << "R16+" << "V1.52.8000" << PersonLayout::Record27;
        QTest::newRow("firmware layout, V1.53") << "R16+" << "V1.53.8000" << PersonLayout::Record30;
        QTest::newRow("firmware layout, V2.00") << "R16+" << "V2.00.8000" << PersonLayout::Record40;
        QTest::newRow("firmware layout, V1.0") << "R16+" << "V1.0" << PersonLayout::Record27;
        QTest::newRow("UTF-8 names, suffix 00") << "K4" << "V1.00.8000" << PersonLayout::Record30;
        QTest::newRow("UTF-8 names, suffix 00, V2") << "K4" << "V2.00.8000" << PersonLayout::Record40;
        QTest::newRow("UTF-8 names, suffix 01") << "K4" << "V1.00.8001" << PersonLayout::Record84;
        QTest::newRow("UTF-8 names, suffix FF, V2") << "K9" << "V2.00.80FF" << PersonLayout::Record84;
        QTest::newRow("neither, V1") << "WG96" << "V1.00.8001" << PersonLayout::Record30;
        QTest::newRow("neither, V2") << "RK-M" << "V2.10.8000" << PersonLayout::Record40;
    }
    void choosesTheLayout()
    {
        QFETCH(QString, model);
        QFETCH(QString, firmware);
        QFETCH(PersonLayout, layout);
        QCOMPARE(ChoosePersonLayout(model, firmware), layout);
    }

    // Pins a sample of LayoutInfo fields for each layout, not every field.
    void layoutsCarryTheirCommands()
    {
        QCOMPARE(LayoutInfo(PersonLayout::Record27).readCommand, std::uint8_t(0x42));
        QCOMPARE(LayoutInfo(PersonLayout::Record27).writeCommand, std::uint8_t(0x43));
        QCOMPARE(LayoutInfo(PersonLayout::Record40).readCommand, std::uint8_t(0x72));
        QCOMPARE(LayoutInfo(PersonLayout::Record40).personsPerBatch, 8);
        QCOMPARE(LayoutInfo(PersonLayout::Record84).writeCommand, std::uint8_t(0x23));
        QCOMPARE(LayoutInfo(PersonLayout::Record84).personsPerPage, 6);
    }

    // systemAnsi and codePage are equal in every row; the two 950 rows differ only in model and
    // yield different bytes, so the model as well as the code page shapes the name.
    void namesFollowTheModelAndCodePage_data()
    {
        QTest::addColumn<int>("systemAnsi");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("UTF-8 model") << 936 << 936 << "K4" << QStringLiteral("张三") << bytes("E5 BC A0 E4 B8 89");
        QTest::newRow("station bytes, GBK") << 936 << 936 << "R16+" << QStringLiteral("张三") << bytes("D5 C5 C8 FD");
        QTest::newRow("GB on the terminal, Big5 at the station")
            << 950 << 950 << "R16+" << QStringLiteral("王明") << bytes("CD F5 C3 F7");
        QTest::newRow("native names at a Big5 station")
            << 950 << 950 << "IM7666" << QStringLiteral("張三") << bytes("B1 69 A4 54");
        QTest::newRow("Western code page") << 1252 << 1252 << "R16+" << QStringLiteral("Zoë") << bytes("5A 6F EB");
    }
    void namesFollowTheModelAndCodePage()
    {
        QFETCH(int, systemAnsi);
        QFETCH(int, codePage);
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(QByteArray, wire);
        // Set before the name is chosen and encoded so that the row's station code page is in
        // force; cleanup puts back 936.
        CodePage::setSystemAnsi(systemAnsi);
        // The encoding is chosen from the layout and model only; the code page goes separately to
        // EncodeName and DecodeName.
        const NameEncoding encoding = ChooseNameEncoding(PersonLayout::Record30, model);
        const QByteArray field = EncodeName(name, encoding, PersonLayout::Record30, codePage);
        // Record30 names fill ten bytes, so the expected wire is zero-padded to ten before
        // comparing; for example, the Western row's three bytes gain seven zeros.
        QCOMPARE(field.toHex(' '), wire.leftJustified(10, '\0').toHex(' '));
        // Decoding the padded field must give the exact name back, so the trailing zeros must not
        // end up in it.
        QCOMPARE(DecodeName(field, encoding, codePage), name);
    }
};

// The class declares Q_OBJECT inside a .cpp, so its moc output is included here; the GUI-less main
// runs the tests without a display.
QTEST_GUILESS_MAIN(TestPersonLayout)
#include "test_person_layout.moc"
