#pragma once

#include "link/surplus_watch.h"
#include "link/terminal_frame.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

namespace velora {

// Link modes as the registry stores them.
enum class LinkMode : int {
    UsbSerial = 0,  // "USB(有驱)": USB terminal seen as a serial port, found by probing
    Tcp = 1,        // "网络": the station connects to the terminal
    Rs485 = 2,      // "RS485": serial port 1 to 8, DelayTime before every request
    UsbDrive = 3,   // "USB(无驱)": USB terminal seen as a drive
    NetClient = 4,  // "网络（客户端）": the terminal connects to the station's server
};

// What a transport needs of the current terminal. A USB-serial open writes the
// port it found into the address.
struct TerminalEndpoint {
    LinkMode linkMode = LinkMode::Tcp;
    QString address;          // port number (modes 0, 2), IP address (1), peer address (4)
    std::uint64_t terminalId = 0;  // sent as its low 32 bits
    std::uint32_t wireId() const { return static_cast<std::uint32_t>(terminalId); }
};

// A stored COM_RespTimeout of 0 (or less) counts as 1 second.
inline int clampComRespTimeout(int seconds)
{
    return seconds <= 0 ? 1 : seconds;
}

// A stored NET_RespTimeout of 0 counts as 1 second; above 20, or negative
// (compared unsigned), it counts as 20.
inline int clampNetRespTimeout(int seconds)
{
    if (seconds == 0)
        return 1;
    return static_cast<unsigned>(seconds) > 20u ? 20 : seconds;
}

// The time limits and pauses of the links, from the settings.
struct LinkTimeouts {
    int comRespTimeoutSec = 2;   // serial/RS485: silence that ends an exchange
    int netRespTimeoutSec = 5;   // network: the read time-out
    int delayTimeMs = 200;       // RS485: pause before every request
    int netPort = 5010;          // TCP port of terminals and of the station's server
};

// The common face of every link: open, exchange one request for one response,
// close. An exchange succeeds only with a complete, valid response frame that
// answers the request (its code is Cmd::replyCodeOf the request's command) in the buffer;
// whatever arrived stays in the buffer when it fails. Every exchange starts from
// a clean line: input left over from an earlier answer is let go before the
// request goes out, so no answer is ever taken for the next request's.
class LinkTransport {
public:
    // How long a line must stay quiet before a resend.
    static constexpr int SettleQuietMs = 50;
    static constexpr int SettleLimitMs = 1000;
    // How long the line must stay quiet after the last exchange of a transfer.
    static constexpr int QuietCheckMs = 100;

    virtual ~LinkTransport() = default;
    virtual bool open(TerminalEndpoint &terminal) = 0;
    virtual bool exchange(const QByteArray &request, ResponseBuffer &response) = 0;
    // The two halves of an exchange, for a caller with work to do while the
    // terminal answers (the record download stores one page while the next is
    // on its way): send lets go of input left over from earlier answers and
    // sends the request; receive waits for its answer as exchange does. Links
    // that cannot keep a request in flight send it in receive (an exchange).
    virtual bool send(const QByteArray &request)
    {
        m_inFlight = request;
        return true;
    }
    virtual bool receive(ResponseBuffer &response)
    {
        // Sent once only: a second receive would send the request again.
        const QByteArray request = std::exchange(m_inFlight, QByteArray());
        return !request.isEmpty() && exchange(request, response);
    }
    // True when send puts the request on the line at once, so that receive can
    // be called again for a later frame without asking twice.
    virtual bool keepsRequestInFlight() const { return false; }
    virtual void close() = 0;
    // After a damaged answer the rest of it may still be on its way: waits until
    // the line has been quiet for SettleQuietMs (at most SettleLimitMs) and lets
    // go of what arrived. Links that deliver whole answers need not wait.
    virtual void settle() {}
    // Asked while the link waits for a device that cannot be hurried (a USB
    // drive); true ends the wait and fails the exchange.
    virtual void setStopCheck(std::function<bool()> stopRequested) { (void)stopRequested; }
    // A shorter wait for an answer while a check must not hold the station for
    // long (a real-time polling tick), in milliseconds; 0 returns to the wait
    // the settings give. Only the network link that the station dials shortens
    // its wait; the others keep theirs.
    virtual void setReadTimeoutMs(int ms) { (void)ms; }

    // Answers the terminal sent beyond one per request (SurplusWatch), counted
    // over the life of the link: a transfer compares the count before and after.
    virtual std::uint32_t surplusAnswers() const { return m_surplus.count(); }
    // After the last exchange of a transfer, before anything is marked done on
    // the terminal: waits until the line has been quiet for QuietCheckMs (at
    // most SettleLimitMs), counting every surplus answer that arrives. Links
    // whose answers cannot come twice (USB) return at once.
    virtual void awaitQuiet() {}

protected:
    QByteArray m_inFlight;  // the request sent last, which receive waits to see answered
    SurplusWatch m_surplus;
};

// True when a reply's code answers the request (Cmd::replyCodeOf its command).
inline bool answersRequest(const ResponseBuffer &reply, const QByteArray &request)
{
    return request.size() > 5 && reply.length > 5 &&
           reply.responseCode() == Cmd::replyCodeOf(static_cast<std::uint8_t>(request.at(5)));
}

} // namespace velora
