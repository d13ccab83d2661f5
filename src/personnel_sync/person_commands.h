#pragma once

#include "personnel_sync/person_layout.h"

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace velora {

class TerminalSession;
struct ResponseBuffer;

// Page modes of ReadPersons.
namespace PersonPageMode {
constexpr std::uint8_t Next = 0x00;
constexpr std::uint8_t First = 0x01;
constexpr std::uint8_t Again = 0x10;
} // namespace PersonPageMode

// One page of persons (0x42, 0x72 or 0x22 by layout). An answer that came back
// damaged is asked for again with page mode 0x10, at most three times; an
// exchange that got nothing back is not. True when the exchange succeeded: the
// reply then still has to answer with code command + 0x80 and return code 0.
bool ReadPersons(TerminalSession &session, PersonLayout layout, std::uint8_t mode, int asked, ResponseBuffer &reply);

// The records of a good page. Not whole (and no records) when the page counts
// more records than it carries or more than were asked.
struct PersonPage {
    bool whole = false;
    QList<TerminalPersonRecord> records;
};
PersonPage DecodePersonPage(PersonLayout layout, const ResponseBuffer &reply, int asked);

// What a terminal says to a batch of persons.
struct WritePersonsResult {
    static constexpr std::uint16_t AllStored = 0xFFFF;
    static constexpr std::uint16_t Refused = 0xAFFF;
    bool ok = false;
    std::uint16_t storedMask = Refused;  // StoredMask: bit i for record i of the batch

    bool stored(int index) const
    {
        return storedMask != Refused && (storedMask == AllStored || (storedMask >> index & 1) != 0);
    }
};
// 0x43, 0x73 or 0x23 by layout with 1 to personsPerBatch encoded records.
WritePersonsResult WritePersons(TerminalSession &session, PersonLayout layout, const QList<QByteArray> &records);

// 0x4C: the person is gone when the terminal answers 0xCC, whatever its return code.
bool DeletePerson(TerminalSession &session, std::uint64_t personNumber);

// 0x5C twice (the seventh byte 0, then 1) for person 1: the terminal waits for
// a finger to enroll. True when both were accepted without data.
bool StartEnrollment(TerminalSession &session);

// The five bytes of a person number.
QByteArray PersonNumberBytes(std::uint64_t personNumber);

} // namespace velora
