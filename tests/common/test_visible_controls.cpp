// Control characters in shown values: the text form and the UTF-8 stream form
// agree, however the stream is cut into pieces.
#include "common/visible_controls.h"

#include <QTest>

using namespace velora;

class TestVisibleControls : public QObject {
    Q_OBJECT
private slots:
    // Rows whose text already holds a literal backslash-x sequence check that it passes through
    // unchanged rather than being escaped a second time.
    void shown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("张三 O'Neil \\x1b") << QStringLiteral("张三 O'Neil \\x1b");
        QTest::newRow("title and clear") << QStringLiteral("\x1b]0;owned\x07\x1b[2J")
                                         << QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J");
        QTest::newRow("tab and line ends stay") << QStringLiteral("a\tb\nc\r\nd") << QStringLiteral("a\tb\nc\r\nd");
        // A carriage return survives only when a line feed follows it; a lone one, even at the
        // very end, becomes the text \x0d.
        QTest::newRow("lone carriage returns") << QStringLiteral("a\rb\r") << QStringLiteral("a\\x0db\\x0d");
        QTest::newRow("NUL, DEL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\x7f") << QStringLiteral("a\\x00b\\x7f");
        // C1 controls are escaped by their code point too, while U+00A0 and the letters in the
        // next row are kept.
        QTest::newRow("C1 CSI and NEL") << QString::fromUtf16(u"\u009B2J\u0085") << QStringLiteral("\\x9b2J\\x85");
        QTest::newRow("Latin-1 letters stay") << QString::fromUtf16(u"\u00A0\u00C2\u00E9") << QString::fromUtf16(u"\u00A0\u00C2\u00E9");
    }

    void shown()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleControls(text), shown);
        const QByteArray bytes = text.toUtf8();
        // Whole, and cut after every byte.
        for (qsizetype piece : {bytes.size(), qsizetype(1)}) {
            VisibleControlsWriter writer;
            QByteArray out;
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                writer.feed(bytes.constData() + at, qMin(piece, bytes.size() - at), &out);
            writer.finish(&out);
            QCOMPARE(QString::fromUtf8(out), shown);
        }
    }
};

QTEST_APPLESS_MAIN(TestVisibleControls)
#include "test_visible_controls.moc"
