#pragma once

#include "link/link_transport.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace velora {

class TerminalSession;

// The page and block flags of every paged read (photo lists, photo blocks,
// operation logs): the first one, the next one, the last one again.
namespace PageFlag {
constexpr std::uint8_t Next = 0x00;
constexpr std::uint8_t First = 0x01;
constexpr std::uint8_t Again = 0x10;
} // namespace PageFlag

constexpr int MaxPageAgain = 3;

// One page of a paged read: the RS485 pause, the request with the flag, and,
// when the answer came back damaged (something arrived), the same request with
// flag 0x10 up to three times without the pause. An exchange that got nothing
// back is not repeated: a silent terminal would only be kept waiting. True
// when the buffer holds the command's successful reply.
bool RequestPage(TerminalSession &session, std::uint8_t command, std::uint8_t flag,
                 const std::function<QByteArray(std::uint8_t flag)> &data, ResponseBuffer &reply);

} // namespace velora
