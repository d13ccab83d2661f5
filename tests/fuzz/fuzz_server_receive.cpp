// The receive path of a dial-in connection: bytes from the peer, interleaved with
// the station's requests and time-outs, through reassembly and frame routing.
//
// Input: a sequence of operations. Byte k, low two bits:
//   0: the greeting goes out;
//   1: a request goes out, command = next byte (its answer is awaited);
//   2: the station gives up waiting;
//   3: the next (byte k >> 2) + 1 bytes arrive from the peer.
// Whatever arrives, a frame is handed over only with a good checksum, the code
// that answers the awaited request, and once per request; the connection
// identifies itself at most once.

#include "link/command_codes.h"
#include "link/terminal_server.h"

#include <cstdint>
#include <cstdlib>

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ClientConnection connection;
    std::uint32_t exchange = 0;
    std::uint32_t seen = 0;
    std::uint8_t expected = 0;
    bool awaited = false;
    int identifications = 0;
    bool sane = true;

    std::size_t i = 0;
    while (i < size && sane) {
        const std::uint8_t op = data[i++];
        switch (op & 3) {
        case 0:
            connection.greeted = true;
            break;
        case 1: {
            if (i >= size)
                return 0;
            const std::uint8_t command = data[i++];
            connection.receiver.reset();  // every request starts from a clean line
            expected = Cmd::replyCodeOf(command);
            connection.expectedResponseCode.store(expected);
            connection.awaitingExchange.store(++exchange);
            awaited = true;
            break;
        }
        case 2: {
            std::uint32_t mark = exchange;
            connection.awaitingExchange.compare_exchange_strong(mark, 0);
            awaited = false;
            break;
        }
        default: {
            const std::size_t n = std::min<std::size_t>(std::size_t(op >> 2) + 1, size - i);
            sane = connection.receiver.feed(data + i, static_cast<int>(n), [&](const ResponseBuffer &frame) {
                if (frame.length < TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize ||
                    frame.length > TerminalFrame::ResponseBufferSize ||
                    !TerminalFrame::checksumOk(frame.bytes.data(), frame.length))
                    std::abort();
                switch (routeFrame(connection, frame)) {
                case FrameRoute::HandedOver: {
                    const std::uint32_t ready = connection.readyExchange.load();
                    if (!awaited || ready != exchange || ready == seen || frame.responseCode() != expected ||
                        connection.responseCount != frame.length)
                        std::abort();
                    seen = ready;
                    awaited = false;
                    break;
                }
                case FrameRoute::Identification:
                    if (++identifications > 1 || !connection.greeted)
                        std::abort();
                    break;
                case FrameRoute::Dropped:
                    break;
                }
            });
            i += n;
            break;
        }
        }
        if (connection.receiver.pending() < 0 || connection.receiver.pending() > TerminalFrame::ResponseBufferSize)
            std::abort();
    }
    return 0;
}
