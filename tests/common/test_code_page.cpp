/*
 * Tests the CodePage conversions against fixed data: roundTrips takes each row of roundTrips_data,
 * checks that its page number is supported, and checks that encode and decode turn the text and
 * the bytes into each other. The other slots pin down the fallbacks. Bytes that cannot be decoded
 * come back as U+FFFD, characters a page lacks are written as '?', and an unsupported page number
 * still decodes plain ASCII unchanged.
 */
#include "common/code_page.h"

#include <QTest>

using namespace velora;

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("GBK") << 936 << "张三 01" << QByteArray("\xD5\xC5\xC8\xFD 01");
        QTest::newRow("Big5") << 950 << "張三 01" << QByteArray("\xB1\x69\xA4\x54 01");
        QTest::newRow("Western") << 1252 << "Zoë" << QByteArray("Zo\xEB");
        QTest::newRow("UTF-8") << CodePage::Utf8 << "张三" << QByteArray("\xE5\xBC\xA0\xE4\xB8\x89");
    }

    void roundTrips()
    {
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QVERIFY(CodePage::isSupported(codePage));
        QCOMPARE(CodePage::encode(text, codePage), bytes);
        QCOMPARE(CodePage::decode(bytes, codePage), text);
    }

    void invalidInputIsReplaced_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK byte 0xFF") << 936 << QByteArray("a\xFF" "b") << "a\uFFFDb";
        // A lead byte with nothing after it at the end of input still yields one replacement
        // character instead of being dropped.
        QTest::newRow("GBK lead byte at the end") << 936 << QByteArray("a\xD5") << "a\uFFFD";
        // Decoding picks up again at the byte after 0xFF, so the pair that follows still gives its
        // character.
        QTest::newRow("Big5 byte 0xFF") << 950 << QByteArray("\xFF\xA4\x54") << "\uFFFD三";
    }

    void invalidInputIsReplaced()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(CodePage::decode(bytes, codePage), text);
    }

    void unencodableCharactersBecomeQuestionMarks()
    {
        // Simplified 张 has no Big5 code; Thai has no GBK code.
        QCOMPARE(CodePage::encode(QStringLiteral("张三"), 950), QByteArray("?\xA4\x54"));
        QCOMPARE(CodePage::encode(QStringLiteral("aกb"), 936), QByteArray("a?b"));
    }

    void unknownCodePagesAreNotFatal()
    {
        QVERIFY(!CodePage::isSupported(12345));
        QCOMPARE(CodePage::decode("abc", 12345), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_code_page.moc"
