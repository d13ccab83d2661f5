// The frame assembler over arbitrary bytes, fed in pieces of random sizes, in
// every discard mode. The first input byte chooses the mode and the piece
// sizes; the rest is what the line delivers. In the stream mode every frame
// is followed by a restart over the bytes not taken, as a connection does.
//
// Checked on every input: nothing is written outside the 600-byte buffer, the
// count of buffered bytes stays within it, a feed takes no more than it was
// given, a finished assembler stays finished and leaves the buffer alone, and
// an accepted frame is a complete response with a right checksum and the
// length its header announces: the very last bytes taken.

#include "link/command_codes.h"
#include "link/frame_assembler.h"
#include "link/terminal_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velora;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_frame_assembler: %s\n", what);
        std::abort();
    }
}

// The buffer between two guard areas: a byte written past either end of the
// 600 bytes lands in a guard (or past the object, where AddressSanitizer sees it).
struct GuardedBuffer {
    std::uint8_t before[64];
    ResponseBuffer buffer;
    std::uint8_t after[64];
};

constexpr std::uint8_t kGuard = 0xCC;

bool guardsIntact(const GuardedBuffer &g)
{
    for (std::size_t i = 0; i < sizeof g.before; ++i)
        if (g.before[i] != kGuard || g.after[i] != kGuard)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t control = data[0];
    static const FrameAssembler::Discard modes[] = {FrameAssembler::Discard::WholeChunk,
                                                    FrameAssembler::Discard::SingleBytes,
                                                    FrameAssembler::Discard::Stream};
    const FrameAssembler::Discard mode = modes[control % 3];
    const bool stream = mode == FrameAssembler::Discard::Stream;
    // Piece sizes from a small generator seeded by the control byte: mostly
    // short pieces, sometimes long ones, now and then an empty one.
    std::uint32_t state = 0x9E3779B9u ^ control;
    const auto nextPiece = [&state]() -> int {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 8;
        switch (r % 8) {
        case 0:
            return 0;
        case 1:
            return 1 + static_cast<int>((r >> 3) % 700);
        default:
            return 1 + static_cast<int>((r >> 3) % 16);
        }
    };

    const std::uint8_t *input = data + 1;
    const std::size_t length = size - 1;

    auto *guarded = new GuardedBuffer;
    std::memset(guarded->before, kGuard, sizeof guarded->before);
    std::memset(guarded->after, kGuard, sizeof guarded->after);
    ResponseBuffer &buffer = guarded->buffer;
    buffer.clear();
    FrameAssembler assembler(buffer, mode);

    std::size_t fed = 0;  // bytes of the input taken so far
    std::vector<std::uint8_t> finished;  // the buffer when the assembler finished
    int finishedLength = -1;
    while (fed < length) {
        const int piece = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(nextPiece()), length - fed));
        // A piece of its own on the heap: reading past it is seen too.
        const std::vector<std::uint8_t> chunk(input + fed, input + fed + piece);
        int at = 0;
        do {
            const FrameAssembler::Result before = assembler.result();
            const int count = piece - at;
            const FrameAssembler::Result result = assembler.feed(chunk.empty() ? nullptr : chunk.data() + at, count);
            const int consumed = assembler.consumed();

            check(guardsIntact(*guarded), "a write outside the 600-byte buffer");
            check(buffer.length >= 0 && buffer.length <= TerminalFrame::ResponseBufferSize,
                  "buffered count out of range");
            check(result == assembler.result(), "result() differs from what feed() returned");
            check(consumed >= 0 && consumed <= count, "more bytes taken than fed");
            if (before != FrameAssembler::Result::NeedMore) {
                check(result == before, "a finished assembler changed its result");
                check(buffer.length == finishedLength &&
                          std::equal(finished.begin(), finished.end(), buffer.bytes.begin()),
                      "a finished assembler changed the buffer");
                break;
            }
            if (result == FrameAssembler::Result::NeedMore) {
                check(consumed == count, "bytes left over while waiting for more");
                check(buffer.length < TerminalFrame::ResponseBufferSize, "a full buffer still waiting for more");
                break;
            }
            check(consumed > 0, "finished without taking a byte");
            finished.assign(buffer.bytes.begin(), buffer.bytes.end());
            finishedLength = buffer.length;
            const std::size_t end = fed + static_cast<std::size_t>(at + consumed);  // input taken so far
            if (result == FrameAssembler::Result::Accepted) {
                const int total =
                    buffer.dataLength() + TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize;
                check(buffer.length == total, "accepted frame of another length than its header announces");
                check(total <= TerminalFrame::ResponseBufferSize, "accepted frame larger than the buffer");
                check(buffer.bytes[0] == TerminalFrame::StartByte, "accepted frame without the start byte");
                check(TerminalFrame::checksumOk(buffer.bytes.data(), buffer.length),
                      "accepted frame with a wrong checksum");
                check(buffer.responseCode() != Cmd::UnsolicitedEvent, "accepted an unsolicited frame");
                // The frame is the last bytes taken; one exchange takes nothing after it.
                check(end >= static_cast<std::size_t>(buffer.length) &&
                          std::memcmp(input + end - buffer.length, buffer.bytes.data(),
                                      static_cast<std::size_t>(buffer.length)) == 0,
                      "accepted frame is not the bytes received last");
                check(stream || consumed == count, "accepted a frame with bytes after it");
            }
            if (!stream)
                break;
            // A connection goes on with the next frame, from the first byte not taken.
            assembler.restart();
            check(assembler.result() == FrameAssembler::Result::NeedMore, "restart() left a result");
            at += consumed;
        } while (at < piece);
        fed += static_cast<std::size_t>(piece);
    }
    delete guarded;
    return 0;
}
