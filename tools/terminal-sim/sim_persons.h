#pragma once

#include "sim_command_group.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>

namespace velora::sim {

// Persons and fingerprint templates as a terminal keeps them, in one of the
// four record sizes its firmware speaks: 27 bytes (0x42/0x43), 30 or 40 bytes
// (0x72/0x73) or 84 bytes (0x22/0x23). The terminal keeps each person's record
// as the station wrote it and fills in the finger bytes from the templates it
// holds. Also answers 0x44/0x45 (templates), 0x4C (delete) and 0x5C (start
// enrollment).
//
// The record offsets are written out here again on purpose, apart from the
// station's own layouts, so that a mistake in one shows against the other.
class SimPersons final : public SimCommandGroup {
public:
    enum class Size { Record27 = 27, Record30 = 30, Record40 = 40, Record84 = 84 };

    struct Person {
        std::uint64_t number = 0;
        QByteArray record;                  // as written, finger bytes not trusted
        QMap<int, QByteArray> templates;    // slot 1-10 -> 338 bytes
    };

    bool answer(SimTerminal &terminal, std::uint8_t command, const QByteArray &data, QByteArray &out,
                std::uint8_t &returnCode) override;
    // Keeps the counts of 0x3C in step with the persons held.
    void beforeCounts(SimTerminal &terminal) override;

    Size size = Size::Record30;
    QList<Person> persons;  // in enrollment order, which is the order pages list them

    // Persons whose batch the terminal answers with return code 2 and a mask
    // leaving them out (a partial StoredMask).
    QSet<std::uint64_t> refuseNumbers;
    // The return code every write batch gets instead (e.g. 1: refused); -1: normal.
    int forcedWriteReturnCode = -1;
    // Slots whose 0x45 the terminal refuses with return code 1.
    QSet<int> refuseTemplateSlots;
    // The terminal counts this many persons more than it sends (a short answer).
    int phantomPersons = 0;
    // How many 0x5C requests were accepted, and their data.
    QList<QByteArray> enrollmentRequests;

    // A person with a name in the wire form of the size (bytes, or big-endian
    // UTF-16 for 40), card none when cardNumber is 0xFFFFFFFF, and templates in
    // the given slots (deterministic bytes, with 0xC0 and 0xDB among them).
    void enrol(std::uint64_t number, const QByteArray &wireName, const QList<int> &fingerSlots = {},
               std::uint32_t cardNumber = 0xFFFFFFFFu, bool administrator = false);
    // count persons numbered from first, each with fingers in the slots given.
    void enrolMany(int count, std::uint64_t first = 1, const QList<int> &fingerSlots = {});
    static QByteArray templateFor(std::uint64_t number, int slot);

    Person *find(std::uint64_t number);
    // The record a page sends for a person, finger bytes filled in.
    QByteArray recordOf(const Person &person) const;
    int recordSize() const { return static_cast<int>(size); }
    int nameOffset() const { return size == Size::Record27 ? 11 : 12; }
    int nameSize() const { return size == Size::Record40 ? 20 : size == Size::Record84 ? 64 : 10; }

private:
    QByteArray page(std::uint8_t mode, int asked);
    QByteArray write(const QByteArray &data, std::uint8_t &returnCode);

    bool m_holdsPersons = false;
    int m_cursor = 0;
    QByteArray m_lastPage;
};

} // namespace velora::sim
