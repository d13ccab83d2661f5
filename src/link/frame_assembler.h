#pragma once

#include "link/terminal_frame.h"

namespace velora {

// Reassembles one response frame from the pieces a transport delivers.
//
// Bytes before a start byte are discarded: a chunked (serial) transport drops a
// whole chunk whose first byte is not 0xA5 while nothing is buffered, a byte
// stream (TCP) drops single bytes. Once the nine header bytes are in, the frame
// length is known; a complete frame with a wrong checksum fails, an unsolicited
// 0xDF frame is forgotten and reassembly starts over within the same exchange,
// anything else is accepted. A frame announcing more data than the 600-byte
// buffer holds fails before a byte is written past it.
//
// WholeChunk and SingleBytes serve one exchange: bytes beyond a complete frame
// within one feed fail it. Stream serves a connection that carries frame after
// frame: a feed stops at the end of a frame (accepted or failed) and leaves the
// rest of the bytes to the caller, who calls restart() and feeds them again.
class FrameAssembler {
public:
    enum class Discard { WholeChunk, SingleBytes, Stream };
    enum class Result { NeedMore, Accepted, Failed };

    FrameAssembler(ResponseBuffer &buffer, Discard discard) : m_buf(buffer), m_discard(discard) {}

    // Feeds received bytes. Once Accepted or Failed, later calls return the same
    // until restart().
    Result feed(const std::uint8_t *data, int count);

    Result result() const { return m_result; }
    // Unsolicited frames skipped so far.
    int skippedUnsolicited() const { return m_skipped; }
    // Bytes the last feed took from its input (all of them unless it stopped at
    // the end of a frame in Stream mode).
    int consumed() const { return m_consumed; }
    // The failure was a header announcing more data than the buffer holds.
    bool announcedTooMuch() const { return m_tooMuch; }
    // Forgets the frame so far and waits for the next one.
    void restart();

private:
    ResponseBuffer &m_buf;
    Discard m_discard;
    Result m_result = Result::NeedMore;
    int m_expected = 0;
    int m_skipped = 0;
    int m_consumed = 0;
    bool m_tooMuch = false;
};

} // namespace velora
