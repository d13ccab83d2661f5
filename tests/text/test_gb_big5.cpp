/*
 * Checks the byte-level conversion of double-byte text between GB2312 and Big5 in both directions,
 * the size of its lookup tables, and that conversion applies only when the system ANSI page is
 * 950. Rows cover ASCII passing through unchanged, pairs with no counterpart copied as they are,
 * and a trailing lead byte without a partner being dropped.
 */
#include "test_support.h"

#include "text/gb_big5.h"
#include "common/code_page.h"

#include <QTest>

using namespace velora;

// Expected bytes checked with iconv (GB2312, CP950): 王 CDF5/A4FD, 明 C3F7/A9FA,
// 三 C8FD/A454, 一 D2BB/A440. 张 (GB D5C5) has no Big5 code and 張 (Big5 B169)
// no GB2312 code.
class TestGbBig5 : public QObject {
    Q_OBJECT
private slots:
    // onlyOnTraditionalChineseSystems sets the page to 950, and later tests must see the default
    // again.
    void cleanup() { CodePage::setSystemAnsi(CodePage::DefaultSystemAnsi); }

    void tables()
    {
        // Only a lower bound is asserted, and the actual counts are logged so that a shrinking
        // table shows in the test output.
        qInfo("GB to Big5: %d pairs, Big5 to GB: %d pairs", GbToBig5TableSize(), Big5ToGbTableSize());
        QVERIFY(GbToBig5TableSize() > 4000);
        QVERIFY(Big5ToGbTableSize() > 4000);
    }

    void conversion_data()
    {
        QTest::addColumn<bool>("toBig5");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("name to Big5") << true << test::bytes("CD F5 C3 F7") << test::bytes("A4 FD A9 FA");
        QTest::newRow("name to GB") << false << test::bytes("A4 FD A9 FA") << test::bytes("CD F5 C3 F7");
        QTest::newRow("ASCII to Big5") << true << QByteArray("Li Ming 01") << QByteArray("Li Ming 01");
        QTest::newRow("ASCII to GB") << false << QByteArray("Li Ming 01") << QByteArray("Li Ming 01");
        QTest::newRow("mixed") << true << QByteArray("No.1\xCD\xF5") << QByteArray("No.1\xA4\xFD");
        QTest::newRow("lone lead byte to Big5") << true << test::bytes("CD F5 C3") << test::bytes("A4 FD");
        QTest::newRow("lone lead byte to GB") << false << test::bytes("A4 FD A9") << test::bytes("CD F5");
        // 张 (D5 C5) has no Big5 code, so its two bytes pass through unchanged while 三 after it
        // still converts to A4 54.
        QTest::newRow("unknown pair to Big5") << true << test::bytes("D5 C5 C8 FD") << test::bytes("D5 C5 A4 54");
        QTest::newRow("unknown pair to GB") << false << test::bytes("B1 69 A4 54") << test::bytes("B1 69 C8 FD");
        // The pair A4 40 is converted even though its trail byte is below 128, and the ASCII 41
        // after it is copied as is.
        QTest::newRow("trail byte below 128") << false << test::bytes("A4 40 41") << test::bytes("D2 BB 41");
        QTest::newRow("empty") << true << QByteArray() << QByteArray();
    }

    void conversion()
    {
        QFETCH(bool, toBig5);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(toBig5 ? GbToBig5(input) : Big5ToGb(input), expected);
    }

    void onlyOnTraditionalChineseSystems()
    {
        // The default system page is not 950, so conversion stays off until setSystemAnsi(950).
        QVERIFY(!GbBig5ConversionApplies());
        CodePage::setSystemAnsi(950);
        QVERIFY(GbBig5ConversionApplies());
    }
};

QTEST_GUILESS_MAIN(TestGbBig5)
#include "test_gb_big5.moc"
