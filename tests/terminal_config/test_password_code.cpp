/*
 * Checks the three-byte password code in both directions: PasswordCode turns text into bytes,
 * PasswordCodeCarries tells whether a text fits, and PasswordFromCode turns bytes back into text.
 * The decode check runs only for text that fits, because text that cannot travel is sent as FF
 * bytes.
 */
#include "terminal_config/password_code.h"

#include <QTest>

using namespace velora;

class TestPasswordCode : public QObject {
    Q_OBJECT
private slots:
    void encodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray::fromHex("ffffff");
        QTest::newRow("four digits keep their zeros") << QStringLiteral("0012") << QByteArray::fromHex("40000c");
        // The top nibble holds the digit count and the rest holds the value: 999999 is 0xF423F
        // under a count of 6, and "0012" is 0x0C under a count of 4.
        QTest::newRow("largest") << QStringLiteral("999999") << QByteArray::fromHex("6f423f");
        QTest::newRow("one digit") << QStringLiteral("7") << QByteArray::fromHex("100007");
        QTest::newRow("seven digits cannot travel") << QStringLiteral("1234567") << QByteArray::fromHex("ffffff");
        QTest::newRow("letters cannot travel") << QStringLiteral("12a") << QByteArray::fromHex("ffffff");
    }
    void encodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(PasswordCode(text).toHex(), bytes.toHex());
        if (PasswordCodeCarries(text))
            QCOMPARE(PasswordFromCode(bytes.constData()), text);
    }
    // 0x4D2 is 1234, so a count of 2 keeps "34".
    void decodesOddCounts()
    {
        // A count shorter than the value keeps its last digits; a count of 0 is empty.
        QCOMPARE(PasswordFromCode(QByteArray::fromHex("2004d2").constData()), QStringLiteral("34"));
        QCOMPARE(PasswordFromCode(QByteArray::fromHex("0004d2").constData()), QString());
        QVERIFY(!PasswordCodeCarries(QStringLiteral("-1")));
    }
};

QTEST_APPLESS_MAIN(TestPasswordCode)
#include "test_password_code.moc"
