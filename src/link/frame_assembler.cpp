#include "link/frame_assembler.h"

#include "link/command_codes.h"

namespace velora {

using namespace TerminalFrame;

void FrameAssembler::restart()
{
    m_buf.length = 0;
    m_expected = 0;
    m_result = Result::NeedMore;
    m_tooMuch = false;
}

FrameAssembler::Result FrameAssembler::feed(const std::uint8_t *data, int count)
{
    int i = 0;
    while (i < count && m_result == Result::NeedMore) {
        if (m_buf.length == 0) {
            if (m_discard == Discard::WholeChunk) {
                // A chunk (or the rest of one) that does not begin with the start byte is noise.
                if (data[i] != StartByte) {
                    i = count;
                    break;
                }
            } else {
                while (i < count && data[i] != StartByte)
                    ++i;
                if (i == count)
                    break;
            }
        }

        m_buf.bytes[static_cast<std::size_t>(m_buf.length++)] = data[i++];

        if (m_buf.length == ResponseHeaderSize) {
            const int dataLength = m_buf.dataLength();
            if (dataLength > MaxResponseData) {
                m_result = Result::Failed;
                m_tooMuch = true;
                break;
            }
            m_expected = dataLength + ResponseHeaderSize + ChecksumSize;
        }
        if (m_buf.length < ResponseHeaderSize || m_buf.length < m_expected)
            continue;

        // A complete frame.
        if (!checksumOk(m_buf.bytes.data(), m_buf.length)) {
            m_result = Result::Failed;
        } else if (m_buf.responseCode() == Cmd::UnsolicitedEvent) {
            // Not an answer: forget it and go on waiting; what follows it in the
            // same chunk is the beginning of the next frame.
            ++m_skipped;
            m_buf.length = 0;
            m_expected = 0;
        } else if (i < count && m_discard != Discard::Stream) {
            // More bytes than the frame announced.
            m_result = Result::Failed;
        } else {
            m_result = Result::Accepted;
        }
    }
    m_consumed = i;
    return m_result;
}

} // namespace velora
