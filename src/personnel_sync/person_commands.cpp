/*
 * Sends person commands to a terminal through a TerminalSession: paging through records, writing a
 * batch, deleting one person and starting a finger enrollment. ReadPersons only fetches a raw
 * page. The caller checks the reply code and then hands the reply to DecodePersonPage for the
 * records. Person numbers always travel as the five bytes from PersonNumberBytes.
 */
#include "personnel_sync/person_commands.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/terminal_session.h"

namespace velora {

namespace {

// This counts resends only, so one page costs at most four exchanges.
constexpr int MaxPageResends = 3;

// The request is two bytes: page mode and record count. Counts above 255 wrap; 300 would go out as
// 44.
QByteArray pageRequest(std::uint8_t mode, int asked)
{
    QByteArray data;
    data.append(char(mode));
    data.append(char(asked));
    return data;
}

} // namespace

QByteArray PersonNumberBytes(std::uint64_t personNumber)
{
    QByteArray out;
    // One byte carries bits 32-39 and appendU32 adds the low 32 bits; for 0x123456789A that is
    // 0x12, then 0x3456789A.
    out.append(char(personNumber >> 32 & 0xFF));
    TerminalFrame::appendU32(out, static_cast<std::uint32_t>(personNumber));
    return out;
}

bool ReadPersons(TerminalSession &session, PersonLayout layout, std::uint8_t mode, int asked, ResponseBuffer &reply)
{
    const std::uint8_t command = LayoutInfo(layout).readCommand;
    reply.clear();
    bool exchanged = session.request(command, pageRequest(mode, asked), reply);
    // Byte 5 stays 0 when nothing came back at all; only a damaged answer is worth asking again.
    for (int resends = 0; !exchanged && reply.responseCode() != 0 && resends < MaxPageResends; ++resends) {
        reply.clear();
        // The resend asks again with mode Again and the same count, instead of moving on with
        // Next.
        exchanged = session.resend(session.frame(command, pageRequest(PersonPageMode::Again, asked)), reply);
    }
    return exchanged;
}

PersonPage DecodePersonPage(PersonLayout layout, const ResponseBuffer &reply, int asked)
{
    PersonPage page;
    const int size = LayoutInfo(layout).recordSize;
    if (reply.dataLength() < 1)
        return page;
    // The count byte is followed by records packed back to back at the layout's fixed size.
    const int count = reply.data()[0];
    // A page is taken whole or not at all: records that were counted but not
    // carried, or more than were asked, would shift every later page.
    if (count > asked || reply.dataLength() < 1 + count * size)
        return page;
    for (int i = 0; i < count; ++i)
        page.records << TerminalPersonRecord::decode(layout, reply.data() + 1 + i * size);
    page.whole = true;
    return page;
}

WritePersonsResult WritePersons(TerminalSession &session, PersonLayout layout, const QList<QByteArray> &records)
{
    const PersonLayoutInfo &info = LayoutInfo(layout);
    WritePersonsResult result;
    // An empty or oversized batch is never sent; the result stays not ok, with the Refused mask.
    if (records.isEmpty() || records.size() > info.personsPerBatch)
        return result;
    QByteArray data;
    data.append(char(records.size()));
    for (const QByteArray &record : records)
        data.append(record);
    ResponseBuffer reply;
    // A reply with the wrong response code counts as a failure even when the exchange itself
    // completed.
    if (!session.request(info.writeCommand, data, reply) || reply.responseCode() != Cmd::replyCodeOf(info.writeCommand))
        return result;
    switch (reply.returnCode()) {
    case 1:
        return result;
    case 0:
        return {true, WritePersonsResult::AllStored};
    default:
        break;
    }
    // Another return code tells which records the terminal kept, when it says anything.
    if (reply.bytes[8] == 0)
        return {true, WritePersonsResult::AllStored};
    return {true, TerminalFrame::readU16(reply.data())};
}

bool DeletePerson(TerminalSession &session, std::uint64_t personNumber)
{
    QByteArray data = PersonNumberBytes(personNumber);
    data.append(char(0xFF));
    ResponseBuffer reply;
    return session.request(Cmd::DeletePerson, data, reply) && reply.responseCode() == Cmd::replyCodeOf(Cmd::DeletePerson);
}

bool StartEnrollment(TerminalSession &session)
{
    // The second request is sent only if the first was accepted with no data.
    for (const char last : {'\x00', '\x01'}) {
        QByteArray data = PersonNumberBytes(1);
        data.append('\x01');
        data.append(last);
        ResponseBuffer reply;
        if (!session.request(Cmd::StartEnrollment, data, reply) || !reply.isSuccessfulReplyTo(Cmd::StartEnrollment) ||
            reply.dataLength() != 0)
            return false;
    }
    return true;
}

} // namespace velora
