/*
 * Keeps a terminal's persons and fingerprint templates in memory for one record size. Persons,
 * whether built by enrol or written in batches by the station, sit in a list whose order is the
 * order pages hand them out, each with templates in slots 1-10. Page reads walk that list with a
 * cursor that mode 1 restarts and mode 0x10 repeats, and recordOf writes the finger mask of the
 * held templates into every record sent. answer returns false for commands it does not handle, so
 * the terminal can offer them elsewhere.
 */
#include "sim_persons.h"
#include "sim_terminal.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"

#include <algorithm>

namespace velora::sim {

using namespace velora::TerminalFrame;

namespace {

constexpr int TemplateSize = 338;

// Five-byte person key: the first byte holds the bits above 32 and the next four the low 32 bits,
// as readU32 decodes them.
std::uint64_t numberAt(const std::uint8_t *p)
{
    return std::uint64_t(p[0]) << 32 | readU32(p + 1);
}

} // namespace

// Byte i is (number*31 + slot*17 + i*7) mod 256, so a person and slot always give the same bytes:
// person 1, slot 1 starts 48, 55, 62. Bytes 5 and 200 are then overwritten.
QByteArray SimPersons::templateFor(std::uint64_t number, int slot)
{
    QByteArray t(TemplateSize, '\0');
    for (int i = 0; i < TemplateSize; ++i)
        t[i] = static_cast<char>((number * 31 + static_cast<std::uint64_t>(slot) * 17 + static_cast<std::uint64_t>(i) * 7) & 0xFF);
    // The two bytes a template file has to escape.
    t[5] = static_cast<char>(0xC0);
    t[200] = static_cast<char>(0xDB);
    return t;
}

// Fields in order: 5 number bytes, 3 password, card, name, 5 bytes ending in the finger mask, 2
// more outside Record27, and a privilege byte; Record30 is 5+3+4+10+5+2+1 = 30, Record27 has a
// 3-byte card and no extra two, 27. Re-enrolling a number removes the old entry, so the person
// moves to the end of page order.
void SimPersons::enrol(std::uint64_t number, const QByteArray &wireName, const QList<int> &fingerSlots,
                       std::uint32_t cardNumber, bool administrator)
{
    m_holdsPersons = true;
    Person p;
    p.number = number;
    QByteArray r;
    r.append(static_cast<char>(number >> 32));
    appendU32(r, static_cast<std::uint32_t>(number));
    r.append(QByteArray(3, static_cast<char>(0xFF)));  // no password
    if (size == Size::Record27)
        appendU24(r, cardNumber == 0xFFFFFFFFu ? 0xFFFFFFu : cardNumber);
    else
        appendU32(r, cardNumber);
    r.append(wireName.left(nameSize()).leftJustified(nameSize(), '\0'));
    r.append(QByteArray(5, '\0'));  // department, door group, mode, fingers
    if (size != Size::Record27)
        r.append(QByteArray(2, '\0'));
    r.append(static_cast<char>(administrator ? 0xC0 : 0x40));
    p.record = r;
    for (int slot : fingerSlots)
        p.templates.insert(slot, templateFor(number, slot));
    persons.removeIf([number](const Person &q) { return q.number == number; });
    persons.append(p);
}

void SimPersons::enrolMany(int count, std::uint64_t first, const QList<int> &fingerSlots)
{
    for (int i = 0; i < count; ++i) {
        const std::uint64_t number = first + static_cast<std::uint64_t>(i);
        enrol(number, QByteArray("P") + QByteArray::number(static_cast<qulonglong>(number)), fingerSlots,
              static_cast<std::uint32_t>(100000 + number));
    }
}

// Linear search; the pointer goes into persons, so do not keep it across changes to that list.
SimPersons::Person *SimPersons::find(std::uint64_t number)
{
    for (Person &p : persons)
        if (p.number == number)
            return &p;
    return nullptr;
}

// Bit slot-1 is set for each template held, so slots 1 and 3 give 0x0005, written high byte first
// over the two finger bytes whatever the stored record had; for Record30 they sit at 12 + 10 + 3 =
// bytes 25 and 26.
QByteArray SimPersons::recordOf(const Person &person) const
{
    QByteArray r = person.record;
    std::uint16_t mask = 0;
    for (auto it = person.templates.cbegin(); it != person.templates.cend(); ++it)
        mask = static_cast<std::uint16_t>(mask | 1u << (it.key() - 1));
    const int fingers = nameOffset() + nameSize() + 3;
    r[fingers] = static_cast<char>(mask >> 8);
    r[fingers + 1] = static_cast<char>(mask & 0xFF);
    return r;
}

void SimPersons::beforeCounts(SimTerminal &terminal)
{
    // A terminal whose persons were never set up keeps the counts it was configured with.
    if (!m_holdsPersons)
        return;
    int fingerprints = 0, passwords = 0, cards = 0;
    for (const Person &p : persons) {
        fingerprints += static_cast<int>(p.templates.size());
        // Every layout holds the password at bytes 5-7 and the card from byte 8
        // on: three bytes of 0xFF are no password; a card is none when its
        // bytes are all 0xFF (the 24-bit layout: its first byte alone) or 0.
        const QByteArray &r = p.record;
        if (r.size() < 12)
            continue;
        if (r.mid(5, 3) != QByteArray(3, static_cast<char>(0xFF)))
            ++passwords;
        const QByteArray card = r.mid(8, size == Size::Record27 ? 3 : 4);
        const bool noCard = size == Size::Record27 ? static_cast<std::uint8_t>(card[0]) == 0xFF
                                                   : card == QByteArray(4, static_cast<char>(0xFF));
        if (!noCard && card != QByteArray(card.size(), '\0'))
            ++cards;
    }
    terminal.config().persons = static_cast<std::uint32_t>(persons.size() + phantomPersons);
    terminal.config().fingerprints = static_cast<std::uint32_t>(fingerprints);
    terminal.config().passwords = static_cast<std::uint32_t>(passwords);
    terminal.config().cards = static_cast<std::uint32_t>(cards);
}

// Mode 0x10 resends the last page without moving the cursor, mode 1 restarts at the first person,
// any other mode continues. Example: 15 persons of 30 bytes, 20 asked each time, give pages of 12,
// 3 and 0 records behind one count byte.
QByteArray SimPersons::page(std::uint8_t mode, int asked)
{
    if (mode == 0x10)
        return m_lastPage;
    if (mode == 1)
        m_cursor = 0;
    const int perPage = size == Size::Record84 ? 6 : 12;
    const int n = std::clamp(std::min(asked, perPage), 0, static_cast<int>(persons.size()) - m_cursor);
    QByteArray out;
    out.append(static_cast<char>(n));
    for (int k = 0; k < n; ++k)
        out.append(recordOf(persons[m_cursor + k]));
    m_cursor += n;
    m_lastPage = out;
    return out;
}

QByteArray SimPersons::write(const QByteArray &data, std::uint8_t &returnCode)
{
    // Up to 6 records of 84 bytes, 8 of 40 or 12 otherwise; a wrong count or a length other than 1
    // + n records refuses the batch with code 1.
    const int perBatch = size == Size::Record84 ? 6 : size == Size::Record40 ? 8 : 12;
    const int n = data.isEmpty() ? 0 : static_cast<std::uint8_t>(data.at(0));
    if (n < 1 || n > perBatch || data.size() != 1 + n * recordSize()) {
        returnCode = 1;
        return {};
    }
    // A forced code refuses a valid batch whole, storing nothing and leaving m_holdsPersons
    // unchanged.
    if (forcedWriteReturnCode >= 0) {
        returnCode = static_cast<std::uint8_t>(forcedWriteReturnCode);
        return {};
    }
    m_holdsPersons = true;
    std::uint16_t stored = 0;
    // Bit i marks the i-th record of the batch as kept. A known number is overwritten in place,
    // keeping its page position and templates; a new one is appended.
    for (int i = 0; i < n; ++i) {
        const QByteArray record = data.mid(1 + i * recordSize(), recordSize());
        const std::uint64_t number = numberAt(reinterpret_cast<const std::uint8_t *>(record.constData()));
        if (refuseNumbers.contains(number))
            continue;
        stored = static_cast<std::uint16_t>(stored | 1u << i);
        if (Person *known = find(number)) {
            known->record = record;
        } else {
            Person p;
            p.number = number;
            p.record = record;
            persons.append(p);
        }
    }
    // All kept: empty answer, return code left at 0. Otherwise code 2 and the mask, e.g. three
    // records with the second refused give 0b101 = 5.
    if (stored == (1u << n) - 1)
        return {};
    returnCode = 2;
    QByteArray out;
    appendU16(out, stored);
    return out;
}

bool SimPersons::answer(SimTerminal &, std::uint8_t command, const QByteArray &data, QByteArray &out,
                        std::uint8_t &returnCode)
{
    const auto *d = reinterpret_cast<const std::uint8_t *>(data.constData());
    const bool pair42 = command == Cmd::ReadPersonsLayout42 || command == Cmd::WritePersonsLayout42;
    const bool pair72 = command == Cmd::ReadPersonsLayout72 || command == Cmd::WritePersonsLayout72;
    const bool pair22 = command == Cmd::ReadPersonsLayout22 || command == Cmd::WritePersonsLayout22;
    if (pair42 || pair72 || pair22) {
        // A terminal speaks the commands of its own record size only.
        const bool mine = (pair42 && size == Size::Record27) ||
                          (pair72 && (size == Size::Record30 || size == Size::Record40)) ||
                          (pair22 && size == Size::Record84);
        if (!mine) {
            returnCode = 1;
            return true;
        }
        const bool read = command == Cmd::ReadPersonsLayout42 || command == Cmd::ReadPersonsLayout72 ||
                          command == Cmd::ReadPersonsLayout22;
        if (read) {
            if (data.size() != 2)
                returnCode = 1;
            else
                out = page(d[0], d[1]);
        } else {
            out = write(data, returnCode);
        }
        return true;
    }
    switch (command) {
    case Cmd::ReadTemplate: {
        // Six bytes, the key and a slot 1-10: bad input gives code 1, an unknown person or empty
        // slot code 2.
        Person *p = data.size() == 6 ? find(numberAt(d)) : nullptr;
        if (data.size() != 6 || d[5] < 1 || d[5] > 10)
            returnCode = 1;
        else if (!p || !p->templates.contains(d[5]))
            returnCode = 2;  // an empty slot
        else
            out = p->templates.value(d[5]);
        return true;
    }
    case Cmd::WriteTemplate: {
        // The data must be the key plus one whole template; the slot's template is replaced unless
        // the person is unknown or the slot refused.
        Person *p = data.size() == 6 + TemplateSize ? find(numberAt(d)) : nullptr;
        if (!p || d[5] < 1 || d[5] > 10 || refuseTemplateSlots.contains(d[5]))
            returnCode = 1;
        else
            p->templates.insert(d[5], data.mid(6));
        return true;
    }
    case Cmd::DeletePerson:
        if (data.size() == 6)
            persons.removeIf([n = numberAt(d)](const Person &p) { return p.number == n; });
        else
            returnCode = 1;
        return true;
    case Cmd::StartEnrollment:
        if (data.size() == 7)
            enrollmentRequests.append(data);
        else
            returnCode = 1;
        return true;
    default:
        return false;
    }
}

} // namespace velora::sim
