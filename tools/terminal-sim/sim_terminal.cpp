/*
 * Simulates the terminal end of the protocol in memory, with no transport. handle checks a
 * request's size, checksum and terminal id, logs it, counts replies per command, lets answer build
 * the data and return code, then shapes the bytes and pauses of the SimReply with every matching
 * fault rule. answer serves identity, counts, records, clock and door commands itself and offers
 * any other command to the command groups in turn. Record reads page through indices taken when a
 * read starts, with a cursor and a copy of the last page for repeats.
 */
#include "sim_terminal.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"

#include <chrono>
#include <QHash>
#include <algorithm>

namespace velora::sim {

using namespace velora::TerminalFrame;

namespace {
// A record entry: 5 person bytes, 4 time, flag, status and 3 work-code bytes; WriteRecord must be
// exactly this long.
constexpr int kRecordSize = 14;
constexpr int kMaxPage = 25;

// A terminal answers a command with the command + 0x80, except a page of its
// operation log (0x13), which goes out under 0xC0.
std::uint8_t answerCode(std::uint8_t command)
{
    return command == 0x13 ? std::uint8_t(0xC0) : static_cast<std::uint8_t>(command + 0x80);
}
} // namespace

int SimTerminal::newRecordCount() const
{
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(), [](const SimRecord &r) { return r.isNew; }));
}

std::uint32_t SimTerminal::newFormatSeconds(const QDateTime &t)
{
    // Calendar fields only: no time zone or daylight saving between the two.
    const QDateTime epoch(QDate(2000, 1, 2), QTime(0, 0), Qt::UTC);
    return static_cast<std::uint32_t>(epoch.secsTo(QDateTime(t.date(), t.time(), Qt::UTC)));
}

// n is the day of a 365-day year; when year-2000 is divisible by 4, 29 February is day 60 and
// later dates move up one, so 31 December reaches 366 and becomes day 1 of the next year. Example:
// 2003-01-01 gives d = 1095; days 1095 and 1096 both count to 1095, so 1096 days, 94694400
// seconds, are returned.
std::uint32_t SimTerminal::legacySeconds(const QDateTime &t)
{
    static const int cumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const QDate date = t.date();
    std::int64_t year = date.year() - 2000;
    std::int64_t n = cumulative[date.month() - 1] + date.day();  // day of a 365-day year, from 1
    if (year % 4 == 0) {
        if (date.month() == 2 && date.day() == 29)
            n = 60;
        else if (date.month() > 2)
            ++n;
    }
    if (n > 365) {
        ++year;
        n = 1;
    }
    const std::int64_t d = year * 365 + n - 1;
    // Every 1461 days the count skips one day number; the later of two equal ones is used.
    auto counted = [](std::int64_t days) { return days - (days + 365) / 1461; };
    std::int64_t days = d;
    while (counted(days) < d)
        ++days;
    while (counted(days + 1) == d)
        ++days;
    const QTime time = t.time();
    return static_cast<std::uint32_t>(days * 86400 + time.hour() * 3600 + time.minute() * 60 + time.second());
}

bool SimTerminal::usesLegacyTime() const
{
    switch (m_config.timeEncoding) {
    case TimeEncoding::Legacy:
        return true;
    case TimeEncoding::Newer:
        return false;
    case TimeEncoding::FromFirmware:
        break;
    }
    // Firmware characters 7 and 8 compared as bytes: V1.00.80 counts as newer, V1.00.79 as legacy,
    // and a firmware shorter than seven characters gives an empty piece, which sorts below and
    // means legacy.
    return m_config.firmware.mid(6, 2) < QByteArray("80");
}

std::uint32_t SimTerminal::recordSeconds(const QDateTime &t) const
{
    return usesLegacyTime() ? legacySeconds(t) : newFormatSeconds(t);
}

// Each time is start plus one minute per record already held, not per i: with 10 records held and
// start 08:00 the first new one is at 08:10. Person ids cycle 1..persons (1 when persons is not
// positive) and status alternates 0, 1.
void SimTerminal::generateRecords(int count, const QDateTime &start, int persons)
{
    for (int i = 0; i < count; ++i) {
        SimRecord r;
        r.personId = static_cast<std::uint64_t>(i % std::max(1, persons)) + 1;
        r.timeSeconds = recordSeconds(QDateTime(start.date(), start.time(), Qt::UTC).addSecs(60LL * m_records.size()));
        r.attFlag = 1;
        r.status = static_cast<std::uint8_t>(i % 2);
        m_records.append(r);
    }
}

void SimTerminal::addRecord(std::uint64_t personId, const QDateTime &t, std::uint8_t status, std::uint8_t attFlag,
                            std::uint32_t workCode)
{
    SimRecord r;
    r.personId = personId;
    r.timeSeconds = recordSeconds(t);
    r.attFlag = attFlag;
    r.status = status;
    r.workCode = workCode;
    m_records.append(r);
}

// handle appends the record after answering the request with this number, so it shows in the next
// count or page, not in that answer.
void SimTerminal::punchAfter(int request, const SimRecord &record)
{
    m_punches.append({request, record});
}

SimReply SimTerminal::handle(const QByteArray &request)
{
    SimReply reply;
    if (request.size() < RequestHeaderSize + ChecksumSize || !checksumOk(request))
        return reply;
    const auto *p = reinterpret_cast<const std::uint8_t *>(request.constData());
    const std::uint32_t id = readU32(p + 1);
    if (id != 0 && id != m_config.terminalId)
        return reply;
    const std::uint8_t command = p[5];
    const int dataLength = readU16(p + 6);
    // A frame for another id or whose length field disagrees with its size is dropped before
    // logging, so it counts neither as a request for punchAfter nor as a fault occurrence.
    if (request.size() != RequestHeaderSize + dataLength + ChecksumSize)
        return reply;
    m_requestLog.append(request);
    m_requestTimes.append(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());

    // Counted per command from 1 before the rules are checked, so occurrence 2 hits that command's
    // second answered request.
    const int occurrence = ++m_replyCounts[command];
    auto applies = [&](const FaultRule &rule) {
        return (rule.command == 0 || rule.command == command) && (rule.occurrence == 0 || rule.occurrence == occurrence);
    };
    // Reset each request; the last matching ShortPage rule wins, and param 0 becomes -1, half.
    m_withheld = 0;
    for (const FaultRule &rule : m_faults)
        if (rule.kind == FaultKind::ShortPage && applies(rule))
            m_withheld = rule.param > 0 ? rule.param : -1;
    std::uint8_t returnCode = 0;
    QByteArray data = answer(command, request.mid(RequestHeaderSize, dataLength), returnCode);
    // Record pages leave records out themselves (recordPage); any other page
    // (a count byte, then entries of one size) loses its last entries here.
    if (m_withheld != 0 && command != Cmd::ReadRecords && !data.isEmpty()) {
        // Example: 12 persons of 30 bytes make 361 bytes; withholding half keeps 6 and rewrites
        // the count byte to 6, while the group's cursor has already passed all 12, so six are
        // never sent. Answers not made of a count byte and whole entries stay untouched.
        const int n = static_cast<std::uint8_t>(data.at(0));
        if (n > 0 && (data.size() - 1) % n == 0) {
            const int entry = (data.size() - 1) / n;
            const int sent = std::max(0, n - (m_withheld < 0 ? n / 2 : m_withheld));
            data = data.left(1 + sent * entry);
            data[0] = static_cast<char>(sent);
        }
    }
    QByteArray frame = buildResponse(m_config.terminalId, answerCode(command), returnCode, data);
    QByteArray before, after;
    int copyDelayMs = -1;
    for (const auto &punch : std::as_const(m_punches))
        if (punch.first == m_requestLog.size())
            m_records.append(punch.second);

    int trickleMs = -1;
    // Rules act in the order added, so a later Oversized rebuilds the frame and undoes an earlier
    // BadChecksum or WrongCode; Silence and DropConnection return at once, discarding whatever
    // earlier rules queued.
    for (const FaultRule &rule : m_faults) {
        if (!applies(rule))
            continue;
        switch (rule.kind) {
        case FaultKind::BadChecksum:
            frame[frame.size() - 1] = static_cast<char>(frame.at(frame.size() - 1) ^ 0x5A);
            break;
        case FaultKind::UnsolicitedFirst:
            reply.chunks.append({buildResponse(m_config.terminalId, Cmd::UnsolicitedEvent, 0, QByteArray(4, '\x01')), 0});
            break;
        case FaultKind::Trickle:
            trickleMs = rule.param;
            break;
        case FaultKind::NoiseFirst: {
            QByteArray noise;
            // Bytes stay within 0x10-0x8F.
            for (int i = 0; i < std::max(1, rule.param); ++i)
                noise.append(static_cast<char>(0x10 + (i * 37) % 0x80));
            reply.chunks.append({noise, 0});
            break;
        }
        case FaultKind::Silence:
            return {};
        case FaultKind::DropConnection:
            reply.chunks.clear();
            reply.closeConnection = true;
            return reply;
        case FaultKind::Oversized: {
            // At least one byte more than MaxResponseData, all 0x33, return code 0, in place of
            // the real answer.
            const int announced = std::max(rule.param, MaxResponseData + 1);
            frame = buildResponse(m_config.terminalId, answerCode(command), 0, QByteArray(announced, '\x33'));
            break;
        }
        case FaultKind::WrongCode:
            frame[5] = static_cast<char>(answerCode(command) ^ 0x01);
            restamp(frame);
            break;
        case FaultKind::BurstFirst: {
            // A data-less answer of the same code with a broken last byte, sent in front of the
            // real frame.
            QByteArray burst = buildResponse(m_config.terminalId, answerCode(command), 0);
            burst[burst.size() - 1] = static_cast<char>(burst.at(burst.size() - 1) ^ 0x5A);
            before.append(burst);
            break;
        }
        case FaultKind::ExtraAfter:
            after.append(buildResponse(m_config.terminalId, answerCode(command), 0,
                                       QByteArray(std::max(1, rule.param), '\0')));
            break;
        case FaultKind::Duplicate:
            // With 0 the copy joins the same chunk right after the reply and any extra frames; a
            // positive param sends it later as its own chunk, never trickled.
            copyDelayMs = std::max(0, rule.param);
            break;
        case FaultKind::IdentifyAfter: {
            QByteArray identity;
            appendU32(identity, m_config.terminalId);
            identity.append(m_config.firmware.left(2).leftJustified(2, '\0'));
            after.append(buildResponse(m_config.terminalId, answerCode(Cmd::Identify), 0, identity));
            break;
        }
        case FaultKind::ShortPage:
            break;
        case FaultKind::ForgedFirst: {
            // Built from the data after any ShortPage cut: the count byte stays, every later byte
            // has bit 0 flipped.
            QByteArray forged = data;
            for (int i = 1; i < forged.size(); ++i)
                forged[i] = static_cast<char>(forged.at(i) ^ 0x01);
            before.append(buildResponse(m_config.terminalId, answerCode(command), returnCode, forged));
            break;
        }
        }
    }
    if (copyDelayMs == 0)
        after.append(frame);

    // Noise and an unsolicited frame reach the line a moment before the answer.
    const int answerDelay = reply.chunks.isEmpty() ? 0 : 30;
    const QByteArray whole = before + frame + after;
    // Every byte of before, reply and after becomes a chunk; only the first waits answerDelay.
    if (trickleMs >= 0) {
        for (int i = 0; i < whole.size(); ++i)
            reply.chunks.append({whole.mid(i, 1), i == 0 ? answerDelay : trickleMs});
    } else {
        reply.chunks.append({whole, answerDelay});
    }
    if (copyDelayMs > 0)
        reply.chunks.append({frame, copyDelayMs});
    return reply;
}

QByteArray SimTerminal::answer(std::uint8_t command, const QByteArray &data, std::uint8_t &returnCode)
{
    const auto *d = reinterpret_cast<const std::uint8_t *>(data.constData());
    QByteArray out;
    switch (command) {
    case Cmd::Identify:
        appendU32(out, m_config.terminalId);
        out.append(m_config.firmware.left(2).leftJustified(2, '\0'));
        return out;
    // Groups refresh the configured counts first; the last two of the six 24-bit counts come from
    // the records held.
    case Cmd::ReadCounts:
        for (const auto &group : m_groups)
            group->beforeCounts(*this);
        appendU24(out, m_config.persons);
        appendU24(out, m_config.fingerprints);
        appendU24(out, m_config.passwords);
        appendU24(out, m_config.cards);
        appendU24(out, static_cast<std::uint32_t>(m_records.size()));
        appendU24(out, static_cast<std::uint32_t>(newRecordCount()));
        return out;
    case Cmd::ReadRecords:
        if (data.size() != 2) {
            returnCode = 1;
            return {};
        }
        return recordPage(d[0], d[1], m_withheld);
    case Cmd::ClearRecords:
        if (data.size() != 4) {
            returnCode = 1;
            return {};
        }
        clearRecords(d[0], readU24(d + 1));
        return {};
    case Cmd::WriteRecord: {
        if (data.size() != kRecordSize) {
            returnCode = 1;
            return {};
        }
        SimRecord r;
        r.personId = (std::uint64_t(d[0]) << 32) | readU32(d + 1);
        r.timeSeconds = readU32(d + 5);
        r.attFlag = d[9];
        r.status = d[10];
        r.workCode = readU24(d + 11);
        m_records.append(r);
        return {};
    }
    case Cmd::ReadModel:
        return m_config.model.left(8).leftJustified(8, '\0');
    // 18 bytes: firmware space-padded to 8, parameters zero-padded to 8, a zero byte and the
    // version suffix.
    case Cmd::ReadBasicParameters:
        out = m_config.firmware.left(8).leftJustified(8, ' ');
        out.append(m_config.basicParameters.left(8).leftJustified(8, '\0'));
        out.append('\0');
        out.append(static_cast<char>(m_config.versionSuffix));
        return out;
    case Cmd::PollStatus:
        out.append(static_cast<char>(m_config.statusBit ? 1 : 0));
        return out;
    case Cmd::SetClock:
        if (data.size() != 6) {
            returnCode = 1;
            return {};
        }
        m_effects.clock = data;
        return {};
    case Cmd::InitialiseTerminal:
        // A terminal set back to its factory state keeps nothing of its records.
        ++m_effects.initialised;
        m_records.clear();
        return {};
    case Cmd::OpenDoor:
        ++m_effects.doorOpened;
        return {};
    case Cmd::ClearAdministrators:
        ++m_effects.administratorsCleared;
        return {};
    // The first group, in the order added, that returns true owns the command; one no group knows
    // gets code 1 and no data.
    default:
        for (const auto &group : m_groups)
            if (group->answer(*this, command, data, out, returnCode))
                return out;
        returnCode = 1;
        return {};
    }
}

// Mode 1 takes every record, mode 2 only new ones, as indices fixed then, so records added later
// wait for the next mode 1 or 2. Mode 0x10 repeats the last page, other modes continue. Example:
// 30 new records, 25 asked each time, give pages of 25, 5, then 0.
QByteArray SimTerminal::recordPage(std::uint8_t mode, int asked, int withheld)
{
    if (mode == 0x10)
        return m_lastPage;
    if (mode == 1 || mode == 2) {
        m_pageSet.clear();
        for (int i = 0; i < m_records.size(); ++i)
            if (mode == 1 || m_records[i].isNew)
                m_pageSet.append(i);
        m_pageCursor = 0;
    }
    const int n = std::clamp(std::min(asked, kMaxPage), 0, static_cast<int>(m_pageSet.size()) - m_pageCursor);
    // A faulty terminal may leave records out of a page yet count them as sent.
    const int sent = withheld == 0 ? n : std::max(0, n - (withheld < 0 ? n / 2 : withheld));
    QByteArray page;
    page.append(static_cast<char>(sent));
    for (int k = 0; k < sent; ++k) {
        const SimRecord &r = m_records[m_pageSet[m_pageCursor + k]];
        page.append(static_cast<char>(r.personId >> 32));
        appendU32(page, static_cast<std::uint32_t>(r.personId));
        appendU32(page, r.timeSeconds);
        page.append(static_cast<char>(r.attFlag));
        page.append(static_cast<char>(r.status));
        appendU24(page, r.workCode);
    }
    // The cursor moves by n, not sent, so withheld records are never offered again.
    m_pageCursor += n;
    m_lastPage = page;
    return page;
}

// Mode 0 drops every record and resets paging; mode 2 marks the first count new records, in list
// order, as old; any other mode changes nothing.
void SimTerminal::clearRecords(std::uint8_t mode, std::uint32_t count)
{
    if (mode == 0) {
        m_records.clear();
        m_pageSet.clear();
        m_pageCursor = 0;
    } else if (mode == 2) {
        // The first count new records are the ones just fetched.
        for (SimRecord &r : m_records) {
            if (count == 0)
                break;
            if (r.isNew) {
                r.isNew = false;
                --count;
            }
        }
    }
}

} // namespace velora::sim
