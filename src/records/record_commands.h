#pragma once

#include "records/attendance_record.h"

#include <cstdint>
#include <optional>

namespace velora {

class TerminalSession;
struct ResponseBuffer;

// Command 0x3C on the current terminal. A failure writes Msg119, but only while
// real-time monitoring is off.
std::optional<RecordCounts> ReadCounts(TerminalSession &session);

// Command 0x4E: the count records just fetched are no longer new (mode 2); a
// count of 0 is sent as mode 1. Its outcome is not reported.
bool MarkRead(TerminalSession &session, std::uint32_t count);

// Command 0x4E mode 0: deletes every record of the terminal. Msg117 on failure,
// Msg116 on success while monitoring is off.
bool ClearAllRecords(TerminalSession &session);

// Command 0x41: one record sent to the terminal.
bool WriteRecord(TerminalSession &session, const AttendanceRecord &record);

// Page modes of command 0x40.
namespace PageMode {
constexpr std::uint8_t Next = 0x00;
constexpr std::uint8_t FirstOfAll = 0x01;
constexpr std::uint8_t FirstOfNew = 0x02;
constexpr std::uint8_t Again = 0x10;
} // namespace PageMode

constexpr int RecordsPerPage = 25;
constexpr int MaxPageResends = 3;

// One page of command 0x40. An answer that came back damaged is asked for
// again with page mode 0x10 (at most MaxPageResends times, without the RS485
// pause); an exchange that got nothing back is not. True when the buffer holds
// a successful 0xC0 reply.
bool ReadRecordPage(TerminalSession &session, std::uint8_t mode, int asked, ResponseBuffer &reply);

// ReadRecordPage in two halves, for storing one page while the terminal
// answers the next: the request goes out now, and ReceiveRecordPage waits for
// its answer (with the resends of a damaged one).
bool SendRecordPageRequest(TerminalSession &session, std::uint8_t mode, int asked);
bool ReceiveRecordPage(TerminalSession &session, int asked, ResponseBuffer &reply);

// The records a page reply carries: its count byte, but no more than its data holds.
int PageRecordCount(const ResponseBuffer &reply);

} // namespace velora
