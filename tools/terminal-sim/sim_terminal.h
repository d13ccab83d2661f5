#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim_command_group.h"

namespace velora::sim {

// One attendance record as the terminal keeps it.
struct SimRecord {
    std::uint64_t personId = 0;   // 40 bits on the wire
    std::uint32_t timeSeconds = 0;
    std::uint8_t attFlag = 1;
    std::uint8_t status = 0;
    std::uint32_t workCode = 0;   // 24 bits on the wire
    bool isNew = true;
};

// Ways the terminal can misbehave on a chosen reply.
enum class FaultKind {
    BadChecksum,      // the reply's checksum is wrong
    UnsolicitedFirst, // a 0xDF event frame goes out before the reply
    Trickle,          // the reply goes out byte by byte, param ms apart
    NoiseFirst,       // param bytes of line noise (not starting with 0xA5) before the reply
    Silence,          // no reply at all
    DropConnection,   // the connection is closed instead of replying
    Oversized,        // the reply announces param data bytes (above 589) and sends them
    WrongCode,        // the reply carries another response code
    BurstFirst,       // a frame-shaped burst with a wrong checksum right before the reply
    ExtraAfter,       // a well-formed frame of the same code (param data bytes, default one 0) right after the reply
    Duplicate,        // the reply goes out twice, the copy param ms after it (0: at once)
    ShortPage,        // a page (records, persons, photo entries, logs) carries param entries fewer than it
                      // counts as sent (default half)
    IdentifyAfter,    // an identification answer (0xB8) follows the reply
    ForgedFirst,      // right before the reply, a well-formed answer of the same code whose data differ
                      // (every byte after the first changed): a page the terminal never held
};

struct FaultRule {
    FaultKind kind;
    std::uint8_t command = 0;  // 0: any command
    int occurrence = 0;        // 1-based reply to that command; 0: every one
    int param = 0;
};

// What to send for one request: chunks, each after a pause, then maybe hang up.
struct SimReply {
    struct Chunk {
        QByteArray bytes;
        int delayMs = 0;
    };
    QList<Chunk> chunks;
    bool closeConnection = false;
};

// How the terminal counts the seconds of its record times.
enum class TimeEncoding {
    FromFirmware,  // older firmware (version characters 7 and 8 below "80") counts in its own calendar
    Legacy,        // its own calendar, whatever the version says
    Newer,         // seconds from 2000-01-02 00:00:00
};

// The terminal side of the protocol, without any transport.
class SimTerminal {
public:
    struct Config {
        std::uint32_t terminalId = 1;
        QByteArray model = "R16+";          // up to 8 characters
        QByteArray firmware = "V1.00.80";   // 8 characters
        std::uint8_t versionSuffix = 0x00;
        QByteArray basicParameters = QByteArray(8, '\0');
        std::uint32_t persons = 0, fingerprints = 0, passwords = 0, cards = 0;
        TimeEncoding timeEncoding = TimeEncoding::FromFirmware;
        bool statusBit = false;  // bit 0 of the real-time status poll (0x2F)
    };

    // What the station did to the terminal's settings and door.
    struct Effects {
        QByteArray clock;  // the last six clock bytes set (0x39)
        int initialised = 0;
        int doorOpened = 0;
        int administratorsCleared = 0;
    };
    const Effects &effects() const { return m_effects; }

    SimTerminal() { addCommandGroups(); }
    explicit SimTerminal(Config config) : m_config(std::move(config)) { addCommandGroups(); }

    // The state of one command group (persons, parameters, …), for setting up
    // a terminal and for looking at what the station sent it.
    template <class Group> Group &group()
    {
        for (const auto &g : m_groups)
            if (auto *found = dynamic_cast<Group *>(g.get()))
                return *found;
        m_groups.push_back(std::make_unique<Group>());
        return static_cast<Group &>(*m_groups.back());
    }

    Config &config() { return m_config; }
    QList<SimRecord> &records() { return m_records; }
    const QList<SimRecord> &records() const { return m_records; }
    int newRecordCount() const;
    void addFault(const FaultRule &rule) { m_faults.append(rule); }
    void clearFaults() { m_faults.clear(); }

    // Adds count new records of persons 1..persons, one minute apart from start,
    // times in the terminal's encoding as configured at the time of the call.
    void generateRecords(int count, const QDateTime &start, int persons = 50);
    // Adds one new record at the wall-clock time t, in the terminal's encoding.
    void addRecord(std::uint64_t personId, const QDateTime &t, std::uint8_t status = 0, std::uint8_t attFlag = 1,
                   std::uint32_t workCode = 0);
    // A person clocks in right after the terminal answered its request number
    // `request` (counted from 1 over all requests).
    void punchAfter(int request, const SimRecord &record);

    bool usesLegacyTime() const;
    std::uint32_t recordSeconds(const QDateTime &t) const;
    // Seconds from 2000-01-02 00:00:00 of the wall-clock time t.
    static std::uint32_t newFormatSeconds(const QDateTime &t);
    // The older firmware's calendar: 365 days a year with the leap day after
    // 28 February of every fourth year from 2000, and no 31 December in those
    // years (it is counted as 1 January of the next year).
    static std::uint32_t legacySeconds(const QDateTime &t);

    // Answers one complete request frame. Requests with a wrong checksum or for
    // another terminal id (other than 0) get no answer.
    SimReply handle(const QByteArray &request);

    // Requests answered so far, in order (for tests).
    const QList<QByteArray> &requestLog() const { return m_requestLog; }
    // When each of them arrived, in milliseconds of a monotonic clock.
    const QList<qint64> &requestTimesMs() const { return m_requestTimes; }

private:
    void addCommandGroups();
    QByteArray answer(std::uint8_t command, const QByteArray &data, std::uint8_t &returnCode);
    QByteArray recordPage(std::uint8_t mode, int asked, int withheld = 0);
    void clearRecords(std::uint8_t mode, std::uint32_t count);

    Config m_config;
    std::vector<std::unique_ptr<SimCommandGroup>> m_groups;
    QList<SimRecord> m_records;
    Effects m_effects;
    QList<FaultRule> m_faults;
    QList<QByteArray> m_requestLog;
    QList<qint64> m_requestTimes;
    QHash<std::uint8_t, int> m_replyCounts;
    QList<QPair<int, SimRecord>> m_punches;

    // Paging of 0x40: the records of the read in progress and where it stands.
    QList<int> m_pageSet;
    int m_pageCursor = 0;
    QByteArray m_lastPage;
    int m_withheld = 0;  // records the page being answered leaves out (-1: half)
};

} // namespace velora::sim
