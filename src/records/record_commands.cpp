/*
 * Builds the payloads of the record commands and sends them through the session. An exchange
 * counts only when the reply is a successful answer to the same command. Clearing and marking
 * share one request: a mode byte followed by a 24-bit count. A page read can be split into sending
 * and receiving, so a caller can store one page while the next is on the way. ReceiveRecordPage
 * asks again with PageMode::Again only when an answer arrived damaged.
 */
#include "records/record_commands.h"
#include "text/messages.h"

#include "link/command_codes.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"

namespace velora {

namespace {

QByteArray clearRequest(std::uint8_t mode, std::uint32_t count)
{
    QByteArray data;
    data.append(static_cast<char>(mode));
    // Only the low 24 bits are sent; a count of 0x01000005 goes out as 5.
    TerminalFrame::appendU24(data, count & 0xFFFFFF);
    return data;
}

bool clearRecords(TerminalSession &session, std::uint8_t mode, std::uint32_t count)
{
    ResponseBuffer r;
    // A failed send short-circuits, so the reply is only checked after a completed exchange.
    return session.request(Cmd::ClearRecords, clearRequest(mode, count), r) && r.isSuccessfulReplyTo(Cmd::ClearRecords);
}

QByteArray pageRequest(std::uint8_t mode, int asked)
{
    QByteArray data;
    data.append(static_cast<char>(mode));
    // The page size travels as one byte; the callers shown ask for at most RecordsPerPage.
    data.append(static_cast<char>(asked));
    return data;
}

} // namespace

std::optional<RecordCounts> ReadCounts(TerminalSession &session)
{
    ResponseBuffer r;
    // A successful reply that is shorter than RecordCounts::Size is treated as a failure, so
    // decode never reads past the data.
    if (!session.request(Cmd::ReadCounts, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadCounts) ||
        r.dataLength() < RecordCounts::Size) {
        if (!session.monitoring)
            session.log(MessageText(Msg::ReadCountsFailed));
        return std::nullopt;
    }
    return RecordCounts::decode(r.data());
}

bool MarkRead(TerminalSession &session, std::uint32_t count)
{
    return count == 0 ? clearRecords(session, 1, 0) : clearRecords(session, 2, count);
}

bool ClearAllRecords(TerminalSession &session)
{
    if (!clearRecords(session, 0, 0)) {
        session.log(MessageText(Msg::ClearRecordsFailed));
        return false;
    }
    // Success is silent while monitoring, but a failure is logged in every case.
    if (!session.monitoring)
        session.log(MessageText(Msg::ClearRecordsDone));
    return true;
}

bool WriteRecord(TerminalSession &session, const AttendanceRecord &record)
{
    ResponseBuffer r;
    return session.request(Cmd::WriteRecord, record.encode(), r) && r.isSuccessfulReplyTo(Cmd::WriteRecord);
}

bool ReadRecordPage(TerminalSession &session, std::uint8_t mode, int asked, ResponseBuffer &reply)
{
    reply.clear();
    // When the request cannot be sent, nothing is waited for.
    return SendRecordPageRequest(session, mode, asked) && ReceiveRecordPage(session, asked, reply);
}

bool SendRecordPageRequest(TerminalSession &session, std::uint8_t mode, int asked)
{
    return session.send(Cmd::ReadRecords, pageRequest(mode, asked));
}

bool ReceiveRecordPage(TerminalSession &session, int asked, ResponseBuffer &reply)
{
    reply.clear();
    bool exchanged = session.receive(reply);
    // Byte 5 stays 0 when nothing came back at all; only a damaged answer is worth asking again.
    for (int resends = 0; !exchanged && reply.responseCode() != 0 && resends < MaxPageResends; ++resends) {
        // Each retry starts from an empty buffer, so the response-code test sees only the latest
        // answer.
        reply.clear();
        exchanged = session.resend(session.frame(Cmd::ReadRecords, pageRequest(PageMode::Again, asked)), reply);
    }
    // Even a good exchange fails without a count byte, so callers may read data()[0].
    return exchanged && reply.isSuccessfulReplyTo(Cmd::ReadRecords) && reply.dataLength() >= 1;
}

int PageRecordCount(const ResponseBuffer &reply)
{
    if (reply.dataLength() < 1)
        return 0;
    // With a count byte of 25 and data of 1 + 3×Size bytes, this gives 3. A count byte of 2 with
    // the same data gives 2.
    const int fits = (reply.dataLength() - 1) / AttendanceRecord::Size;
    return std::min<int>(reply.data()[0], fits);
}

} // namespace velora
