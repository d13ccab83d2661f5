#pragma once

#include "link/terminal_frame.h"

#include <QByteArray>
#include <atomic>
#include <bitset>
#include <cstdint>

namespace velora {

// Counts the answers a terminal sent beyond one per request.
//
// A link pairs an answer with its request by the response code alone, and most
// answers carry nothing else that names the request (a template does not say
// whose it is). When a terminal answers a request twice, the copy can be taken
// for the answer to the next request with the same code, and every answer
// after it may slide by one. The only trace of that is an answer left over:
// a frame with the code of a command sent on this link that arrived when no
// request was waiting for it. Each one is counted; a transfer notes the count
// before it starts and trusts nothing it received once the count has moved.
//
// A leftover that is byte for byte the answer taken last is a repeat of an
// answer that was paired rightly, and is not counted: if it had been paired
// wrongly, the answer it displaced would be left over too, and that one
// differs. Frames with other codes (identifications, events) cannot have been
// taken for an answer and are not counted either.
//
// The count may be read from any thread; the rest belongs to the thread that
// drives the link's receive side.
class SurplusWatch {
public:
    // A new link: nothing sent, nothing taken.
    void reset();
    // A request with this command goes out.
    void sent(std::uint8_t command);
    // A frame was taken as the answer to the request waiting.
    void accepted(const ResponseBuffer &frame);
    // Bytes that arrived when no request waited for them (let go of before a
    // request, or while waiting for the line to go quiet): the frames among
    // them that answer a command of this link are counted, and so is the
    // beginning of one still arriving unless it begins like the answer taken last.
    void strayBytes(const std::uint8_t *data, int count);
    void strayBytes(const QByteArray &bytes);
    // A complete frame that arrived while a request of another code waited.
    void strayFrame(const ResponseBuffer &frame);

    std::uint32_t count() const { return m_count.load(std::memory_order_acquire); }

private:
    bool answersSentCommand(std::uint8_t responseCode) const { return m_codes.test(responseCode); }
    void note() { m_count.fetch_add(1, std::memory_order_acq_rel); }

    std::bitset<256> m_codes;  // response codes of the commands sent
    QByteArray m_lastAccepted;
    std::atomic<std::uint32_t> m_count{0};
};

} // namespace velora
