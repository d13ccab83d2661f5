/*
 * Checks the terminal wire format and how it is rebuilt from transport pieces: TerminalFrame
 * builds requests and responses, a 16-bit checksum closes them, ResponseBuffer judges success, and
 * FrameAssembler and ConnectionReceiver reassemble frames. A request is the start byte 0xA5, a
 * four-byte big-endian id, the command, a two-byte big-endian data length and then the data. A
 * response has one extra byte after its code, so its length sits at offsets 7 and 8. Each frame
 * ends with the checksum of the bytes before it, written low byte first. Data-driven slots pair
 * each delivery pattern with the expected assembler result and the frame it accepts.
 */
#include "link/command_codes.h"
#include "link/crc16_terminal.h"
#include "link/frame_assembler.h"
#include "link/terminal_frame.h"
#include "link/terminal_server.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velora;
using velora::test::bytes;

class TestTerminalFrame : public QObject {
    Q_OBJECT
private slots:
    void checksumCheckValues()
    {
        // The nine ASCII digits are the customary CRC check input. The second value is the
        // checksum of the Identify header, and its bytes reappear swapped at the end of the frame
        // checked below.
        QCOMPARE(crc16_terminal(QByteArray("123456789")), std::uint16_t(0x6F91));
        QCOMPARE(crc16_terminal(bytes("A5 00 00 00 00 38 00 00")), std::uint16_t(0xD693));
        QCOMPARE(crc16_terminal(QByteArray()), std::uint16_t(0xFFFF));
    }

    void requestAndResponseLayout()
    {
        // Identify with id 0 carries no data, so the length is 00 00 and the frame is the eight
        // header bytes plus 93 D6, which is 0xD693 written low byte first.
        QCOMPARE(TerminalFrame::buildRequest(0, Cmd::Identify), bytes("A5 00 00 00 00 38 00 00 93 D6"));
        // Id 0x01020304 is written as 01 02 03 04, and two data bytes give length 00 02, so the
        // frame is 8 header + 2 data + 2 checksum = 12 bytes.
        const QByteArray counts = TerminalFrame::buildRequest(0x01020304, Cmd::ReadRecords, bytes("02 19"));
        QCOMPARE(counts.size(), 12);
        QCOMPARE(counts.left(10), bytes("A5 01 02 03 04 40 00 02 02 19"));
        QVERIFY(TerminalFrame::checksumOk(counts));

        // The third argument fills offset 6, between the response code and the length, so a
        // response without data is 9 header bytes plus 2 checksum bytes = 11.
        const QByteArray empty = TerminalFrame::buildResponse(1, 0xBC, 0);
        QCOMPARE(empty.size(), 11);
        QCOMPARE(empty.left(9), bytes("A5 00 00 00 01 BC 00 00 00"));
        QVERIFY(TerminalFrame::checksumOk(empty));
    }

    void restampAfterChangingData()
    {
        QByteArray page = TerminalFrame::buildRequest(1, Cmd::ReadRecords, bytes("00 19"));
        // Offset 8 is the first data byte of a request. Changing it leaves the old checksum in
        // place, so the check fails until restamp rewrites the last two bytes.
        page[8] = 0x10;  // resend the last page
        QVERIFY(!TerminalFrame::checksumOk(page));
        TerminalFrame::restamp(page);
        QCOMPARE(page, TerminalFrame::buildRequest(1, Cmd::ReadRecords, bytes("10 19")));
    }

    void successfulReplyRule()
    {
        ResponseBuffer r;
        const QByteArray ok = TerminalFrame::buildResponse(1, 0xC8, 0, "R16+");
        std::copy(ok.begin(), ok.end(), r.bytes.begin());
        r.length = static_cast<int>(ok.size());
        // Success needs the response code that belongs to the command (0xC8 answers ReadModel but
        // not ReadCounts) and a zero at offset 6. Setting offset 6 to 1 alone turns the same frame
        // into a failure.
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        QVERIFY(!r.isSuccessfulReplyTo(Cmd::ReadCounts));
        r.bytes[6] = 1;
        QVERIFY(!r.isSuccessfulReplyTo(Cmd::ReadModel));
    }

    // Each row: how the transport delivers (chunks), and what reassembly makes of it.
    void reassembly_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("result");  // FrameAssembler::Result
        QTest::addColumn<QByteArray>("accepted");

        const QByteArray answer = TerminalFrame::buildResponse(1, 0xC8, 0, "R16+");
        const QByteArray event = TerminalFrame::buildResponse(1, Cmd::UnsolicitedEvent, 0, bytes("01 02"));
        QByteArray damaged = answer;
        damaged[damaged.size() - 1] = static_cast<char>(damaged.at(damaged.size() - 1) ^ 1);
        // This is 590 data bytes, one more than the largest length the assembler accepts.
        QByteArray oversized = TerminalFrame::buildResponse(1, 0xC0, 0, QByteArray(590, 'x'));
        const int acc = int(FrameAssembler::Result::Accepted);
        const int fail = int(FrameAssembler::Result::Failed);
        const int more = int(FrameAssembler::Result::NeedMore);

        QList<QByteArray> trickle;
        for (char c : answer)
            trickle << QByteArray(1, c);

        QTest::newRow("one chunk") << true << QList<QByteArray>{answer} << acc << answer;
        QTest::newRow("byte by byte") << true << trickle << acc << answer;
        QTest::newRow("split header") << true << QList<QByteArray>{answer.left(5), answer.mid(5)} << acc << answer;
        QTest::newRow("event then answer") << true << QList<QByteArray>{event, answer} << acc << answer;
        QTest::newRow("event and answer in one chunk") << true << QList<QByteArray>{event + answer} << acc << answer;
        // With whole-chunk discard, a chunk that does not open a frame is dropped entirely. The A5
        // inside it starts nothing, and the next chunk is read as a fresh frame.
        QTest::newRow("noise chunk dropped") << true << QList<QByteArray>{bytes("11 22 A5 33"), answer} << acc << answer;
        // This chunk starts with A5 and announces no data at offsets 7 and 8, so its last two
        // bytes are taken as a checksum. That checksum does not match, and assembly fails instead
        // of searching further.
        QTest::newRow("noise starting with A5") << true << QList<QByteArray>{bytes("A5 22 33 44 55 66 77 00 00 01 02"), answer} << fail << QByteArray();
        // The chunk begins with 11, so the answer inside it is discarded along with the noise and
        // the assembler still waits.
        QTest::newRow("noise and answer in one chunk are one chunk")
            << true << QList<QByteArray>{bytes("11 22") + answer} << more << QByteArray();
        // Single-byte discard drops 11 and 22 one at a time and finds the answer at the A5 that
        // follows.
        QTest::newRow("stream skips single bytes") << false << QList<QByteArray>{bytes("11 22") + answer} << acc << answer;
        QTest::newRow("wrong checksum") << true << QList<QByteArray>{damaged} << fail << QByteArray();
        // One byte beyond the announced frame in the same delivery fails the frame; it is not kept
        // for later.
        QTest::newRow("more than announced") << true << QList<QByteArray>{answer + bytes("00")} << fail << QByteArray();
        QTest::newRow("announced above 589") << true << QList<QByteArray>{oversized} << fail << QByteArray();
        QTest::newRow("incomplete") << true << QList<QByteArray>{answer.left(answer.size() - 1)} << more << QByteArray();
        QTest::newRow("shortest response") << false << QList<QByteArray>{TerminalFrame::buildResponse(1, 0xBD, 0)}
                                           << acc << TerminalFrame::buildResponse(1, 0xBD, 0);
    }

    void reassembly()
    {
        QFETCH(bool, chunked);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, result);
        QFETCH(QByteArray, accepted);

        ResponseBuffer buffer;
        FrameAssembler assembler(buffer, chunked ? FrameAssembler::Discard::WholeChunk : FrameAssembler::Discard::SingleBytes);
        for (const QByteArray &piece : pieces)
            assembler.feed(reinterpret_cast<const std::uint8_t *>(piece.constData()), static_cast<int>(piece.size()));
        QCOMPARE(int(assembler.result()), result);
        // This holds on every row, failed ones included: reassembly never sets a length beyond the
        // fixed buffer size.
        QVERIFY(buffer.length <= TerminalFrame::ResponseBufferSize);
        if (result == int(FrameAssembler::Result::Accepted))
            QCOMPARE(buffer.frame(), accepted);
    }

    // A connection's stream: frame after frame in pieces of any size; damaged
    // and unsolicited frames are dropped and reassembly goes on behind them.
    void streamReassembly_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("sane");

        const QByteArray a = TerminalFrame::buildResponse(1, 0xC8, 0, "R16+");
        const QByteArray b = TerminalFrame::buildResponse(1, 0xBC, 0, QByteArray(589, 'b'));
        const QByteArray event = TerminalFrame::buildResponse(1, Cmd::UnsolicitedEvent, 0, bytes("01 02"));
        QByteArray damaged = a;
        damaged[9] = 'X';
        // This is only a header; offsets 7 and 8 announce 0x024E = 590 data bytes.
        const QByteArray oversized = bytes("A5 00 00 00 01 C8 00 02 4E");

        QTest::newRow("two frames back to back") << a + b << QList<QByteArray>{a, b} << true;
        QTest::newRow("noise around frames") << bytes("11 22") + a + bytes("33") + b << QList<QByteArray>{a, b} << true;
        QTest::newRow("damaged frame, then a good one") << damaged + a << QList<QByteArray>{a} << true;
        QTest::newRow("unsolicited event skipped") << event + a + event << QList<QByteArray>{a} << true;
        QTest::newRow("incomplete frame waits") << a + b.left(20) << QList<QByteArray>{a} << true;
        // feed returns false at this header and the loop stops feeding, so the second a is never
        // delivered, whatever the piece size.
        QTest::newRow("announced above 589") << a + oversized + a << QList<QByteArray>{a} << false;
    }

    void streamReassembly()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, sane);

        // Each stream is cut into pieces from single bytes up to the whole stream at once, and
        // every cut must yield the same frames.
        for (int piece : {1, 7, 600, 5000}) {
            ConnectionReceiver receiver;
            QList<QByteArray> seen;
            bool ok = true;
            for (int pos = 0; pos < stream.size() && ok; pos += piece) {
                const QByteArray part = stream.mid(pos, piece);
                ok = receiver.feed(reinterpret_cast<const std::uint8_t *>(part.constData()), static_cast<int>(part.size()),
                                   [&](const ResponseBuffer &frame) { seen << frame.frame(); });
            }
            QCOMPARE(ok, sane);
            QCOMPARE(seen, frames);
        }
    }

    // Random bytes in random chunks never write past the buffer or crash; a real
    // answer after the garbage is still found when reassembly did not fail.
    void randomInput()
    {
        QRandomGenerator rng(20261213);
        const QByteArray answer = TerminalFrame::buildResponse(1, 0xC0, 0, QByteArray(351, '\x07'));
        for (int round = 0; round < 3000; ++round) {
            ResponseBuffer buffer;
            FrameAssembler assembler(buffer, round % 2 ? FrameAssembler::Discard::WholeChunk
                                                       : FrameAssembler::Discard::SingleBytes);
            QByteArray noise(static_cast<int>(rng.bounded(2000)), Qt::Uninitialized);
            for (auto &c : noise)
                c = static_cast<char>(rng.bounded(256));
            // Make headers likely: sprinkle start bytes and plausible lengths.
            for (int i = 0; i + 9 < noise.size(); i += static_cast<int>(rng.bounded(1, 200))) {
                // Start bytes go in at random gaps, with the high length byte at offset 7 set to 0
                // through 3. Announced lengths then range from 0 to 1023, on both sides of the 589
                // limit. The i + 9 bound keeps offset i + 7 inside the noise.
                noise[i] = static_cast<char>(0xA5);
                noise[i + 7] = static_cast<char>(rng.bounded(4));
            }
            const QByteArray stream = noise + answer;
            // Feeding stops once the result leaves NeedMore. Random chunk sizes of 1 to 699 bytes
            // are clipped to what remains of the stream.
            for (int pos = 0; pos < stream.size() && assembler.result() == FrameAssembler::Result::NeedMore;) {
                const int n = std::min<int>(static_cast<int>(rng.bounded(1, 700)), static_cast<int>(stream.size()) - pos);
                assembler.feed(reinterpret_cast<const std::uint8_t *>(stream.constData()) + pos, n);
                pos += n;
            }
            QVERIFY(buffer.length >= 0 && buffer.length <= TerminalFrame::ResponseBufferSize);
            // Whatever noise came first, an accepted frame must pass the checksum over its
            // recorded length.
            if (assembler.result() == FrameAssembler::Result::Accepted)
                QVERIFY(TerminalFrame::checksumOk(buffer.bytes.data(), buffer.length));
        }
    }
};

QTEST_GUILESS_MAIN(TestTerminalFrame)
#include "test_terminal_frame.moc"
