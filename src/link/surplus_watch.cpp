/*
 * Tracks the reply codes this link asked for and the frame last accepted, and raises an atomic
 * count for each stray answer with one of those codes that differs from that frame.
 */
#include "link/surplus_watch.h"

#include "link/command_codes.h"

#include <algorithm>

namespace velora {

using namespace TerminalFrame;

void SurplusWatch::reset()
{
    // The count is not reset, so a count noted earlier stays comparable.
    m_codes.reset();
    m_lastAccepted.clear();
}

void SurplusWatch::sent(std::uint8_t command)
{
    m_codes.set(Cmd::replyCodeOf(command));
}

void SurplusWatch::accepted(const ResponseBuffer &frame)
{
    m_lastAccepted = frame.frame();
}

void SurplusWatch::strayFrame(const ResponseBuffer &frame)
{
    if (frame.length > 5 && answersSentCommand(frame.responseCode()) && frame.frame() != m_lastAccepted)
        note();
}

void SurplusWatch::strayBytes(const QByteArray &bytes)
{
    strayBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

void SurplusWatch::strayBytes(const std::uint8_t *data, int count)
{
    int at = 0;
    while (at < count) {
        const std::uint8_t *start = std::find(data + at, data + count, StartByte);
        at = static_cast<int>(start - data);
        const int left = count - at;
        // Too short to tell its code: the line's own noise as often as not.
        if (left <= 5)
            return;
        if (!answersSentCommand(start[5])) {
            ++at;
            continue;
        }
        // With the whole header in view the frame length is its data length plus 11: data length 6
        // gives 17; with fewer bytes whole is 0 and only a prefix compare is possible.
        const int whole = left >= ResponseHeaderSize ? readU16(start + 7) + ResponseHeaderSize + ChecksumSize : 0;
        const QByteArray seen(reinterpret_cast<const char *>(start), whole > 0 ? std::min(whole, left) : left);
        const bool repeatOfLast = seen.size() == whole ? seen == m_lastAccepted : m_lastAccepted.startsWith(seen);
        if (!repeatOfLast)
            note();
        // A frame cut off at the end is counted at most once and ends the scan.
        if (whole == 0 || whole > left)
            return;
        at += whole;
    }
}

} // namespace velora
