// What the links count as an answer too many: only what could have been taken
// for the answer to a request of this link.

#include "link/command_codes.h"
#include "link/surplus_watch.h"
#include "link/terminal_frame.h"

#include <QTest>

using namespace velora;

namespace {

// A response from terminal 7 with return code 0 and the given code and data.
QByteArray answer(std::uint8_t code, const QByteArray &data)
{
    return TerminalFrame::buildResponse(7, code, 0, data);
}

// Copies the frame into the buffer's fixed array and sets its length; the frame has to fit that
// array.
ResponseBuffer buffer(const QByteArray &frame)
{
    ResponseBuffer r;
    std::copy(frame.cbegin(), frame.cend(), r.bytes.begin());
    r.length = static_cast<int>(frame.size());
    return r;
}

} // namespace

class TestSurplusWatch : public QObject {
    Q_OBJECT
private slots:
    void strayBytes_data()
    {
        // taken is the answer the watch accepts; other has the same code 0xC4 but different data,
        // so it too could have passed for the answer to ReadTemplate and counts as surplus.
        const QByteArray taken = answer(0xC4, QByteArray(20, '\x11'));
        const QByteArray other = answer(0xC4, QByteArray(20, '\x22'));
        QTest::addColumn<QByteArray>("leftOver");
        QTest::addColumn<int>("counted");
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("line noise") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) << 0;
        QTest::newRow("a repeat of the answer taken") << taken << 0;
        // Twelve bytes of other already differ from the accepted answer and are counted, while
        // five bytes are too few to tell and are not.
        QTest::newRow("a repeat still arriving") << taken.left(12) << 0;
        QTest::newRow("another answer to the command sent") << other << 1;
        QTest::newRow("another answer, its beginning") << other.left(12) << 1;
        QTest::newRow("a repeat, then another answer") << taken + other << 1;
        QTest::newRow("noise, then another answer") << QByteArray("\x10\x20", 2) + other << 1;
        QTest::newRow("two other answers") << other + answer(0xC4, QByteArray(20, '\x33')) << 2;
        // Frames under a code the sent command does not expect, an event included, are not
        // counted.
        QTest::newRow("an answer to a command never sent") << answer(0xB8, QByteArray(6, '\0')) << 0;
        QTest::newRow("an event") << answer(Cmd::UnsolicitedEvent, QByteArray(4, '\x01')) << 0;
        QTest::newRow("too short to tell") << other.left(5) << 0;
    }
    void strayBytes()
    {
        // Each row sends ReadTemplate, accepts the 0x11-filled answer, then hands the leftover
        // bytes to strayBytes.
        QFETCH(QByteArray, leftOver);
        QFETCH(int, counted);
        SurplusWatch watch;
        watch.sent(Cmd::ReadTemplate);
        watch.accepted(buffer(answer(0xC4, QByteArray(20, '\x11'))));
        watch.strayBytes(leftOver);
        QCOMPARE(int(watch.count()), counted);
    }

    void strayFrames()
    {
        SurplusWatch watch;
        watch.sent(Cmd::ReadOperationLogs);
        const QByteArray page = answer(0xC0, QByteArray(1, '\0'));
        // 0x93 is ignored because a page of operation logs is answered under 0xC0; the same page
        // counts before it is accepted but not after.
        watch.strayFrame(buffer(answer(0x93, QByteArray(1, '\0'))));  // not the code a log page comes under
        QCOMPARE(watch.count(), 0u);
        watch.strayFrame(buffer(page));
        QCOMPARE(watch.count(), 1u);
        watch.accepted(buffer(page));
        watch.strayFrame(buffer(page));
        QCOMPARE(watch.count(), 1u);
        // A new link forgets what was sent; the count runs on.
        watch.reset();
        // After reset no command is marked as sent, so even a 0xC0 frame goes uncounted and the
        // count stays 1.
        watch.strayFrame(buffer(answer(0xC0, QByteArray(1, '\x05'))));
        QCOMPARE(watch.count(), 1u);
    }
};

QTEST_GUILESS_MAIN(TestSurplusWatch)
#include "test_surplus_watch.moc"
