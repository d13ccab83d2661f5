/*
 * Holds the one current terminal and routes each exchange to the transport that its link mode
 * selects. select copies a list row into current; open, exchange, request, send, receive and close
 * then all go through transport(), so select must come first. linkInUse ties open to close: open
 * sets it, close clears it, and a second open before close fails. The surplus-answer helpers and
 * the RS485 pause wrap the selected transport, and they return neutral values when there is none.
 */
#include "session/terminal_session.h"

#include "common/event_pump.h"
#include "link/net_client_link.h"
#include "link/serial_link.h"
#include "session/operator_surface.h"
#include "link/tcp_client_link.h"
#include "link/usb_link.h"
#include "store/terminal_list.h"

namespace velora {

LinkSet::LinkSet() = default;
LinkSet::LinkSet(LinkSet &&) noexcept = default;
LinkSet &LinkSet::operator=(LinkSet &&) noexcept = default;
LinkSet::~LinkSet() = default;

// Null providers fall back to the system ones. The single serial link serves both the USB-serial
// and RS485 modes.
LinkSet LinkSet::standard(CommLog *log, const LinkTimeouts &timeouts, const SerialPortMap &ports, TerminalServer &server,
                          SerialPortProvider *serialPorts, ScsiDeviceProvider *drives, const Clock &clock)
{
    LinkSet links;
    links.serial = std::make_unique<SerialLink>(log, timeouts, ports,
                                                serialPorts ? *serialPorts : SerialPortProvider::system(), clock);
    links.tcp = std::make_unique<TcpClientLink>(log, timeouts, clock);
    links.usb = std::make_unique<UsbLink>(log, drives ? *drives : ScsiDeviceProvider::system());
    links.netClient = std::make_unique<NetClientLink>(log, timeouts, server, clock);
    return links;
}

TerminalSession::TerminalSession(TerminalList &list, OperatorSurface &surface, const LinkTimeouts &timeouts,
                                 LinkSet links, const Clock &clock)
    : m_list(list), m_surface(surface), m_timeouts(timeouts), m_links(std::move(links)), m_clock(clock)
{
    // The USB link polls this session's stopRequested, so a Stop can end a slow drive transfer.
    if (m_links.usb)
        m_links.usb->setStopCheck([this] { return stopRequested; });
}

TerminalSession::~TerminalSession() = default;

void TerminalSession::select(int row)
{
    const TerminalRow &r = m_list.row(row);
    // Resets every field first, so flags such as newTimeFormat and retimingDone from the previous
    // terminal do not carry over.
    current = Current{};
    current.row = row;
    current.numberText = r.clientNumber;
    // Text that is not a number gives 0 here and in toULongLong below.
    current.number = r.clientNumber.toInt();
    current.terminalId = r.clientId.toULongLong();
    current.name = r.clientName;
    current.caption = r.caption();
    current.endpoint.linkMode = static_cast<LinkMode>(r.linkMode.toInt());
    current.endpoint.address = r.address;
    current.endpoint.terminalId = current.terminalId;
    current.model = r.model;
    current.firmware = r.firmware;
}

LinkTransport *TerminalSession::transport() const
{
    // A link mode outside these cases yields nullptr, and every caller checks for it.
    switch (current.endpoint.linkMode) {
    case LinkMode::UsbSerial:
    case LinkMode::Rs485:
        return m_links.serial.get();
    case LinkMode::Tcp:
        return m_links.tcp.get();
    case LinkMode::UsbDrive:
        return m_links.usb.get();
    case LinkMode::NetClient:
        return m_links.netClient.get();
    }
    return nullptr;
}

bool TerminalSession::open()
{
    // linkInUse is set before the open is tried and stays set when it fails, so the caller must
    // still close.
    if (linkInUse)
        return false;
    linkInUse = true;
    LinkTransport *link = transport();
    if (!link || !link->open(current.endpoint))
        return false;
    // A USB terminal's port is found anew at every open; the list shows where.
    if (current.endpoint.linkMode == LinkMode::UsbSerial && current.row >= 0)
        m_list.setAddress(current.row, current.endpoint.address);
    return true;
}

bool TerminalSession::exchange(const QByteArray &request, ResponseBuffer &response)
{
    LinkTransport *link = transport();
    return link && link->exchange(request, response);
}

bool TerminalSession::resend(const QByteArray &request, ResponseBuffer &response)
{
    LinkTransport *link = transport();
    if (!link)
        return false;
    // settle runs before the repeat, so what is left of the damaged answer is not taken as the
    // reply.
    link->settle();
    return link->exchange(request, response);
}

void TerminalSession::close()
{
    if (LinkTransport *link = transport())
        link->close();
    linkInUse = false;
}

QByteArray TerminalSession::frame(std::uint8_t command, const QByteArray &data) const
{
    return TerminalFrame::buildRequest(current.endpoint.wireId(), command, data);
}

bool TerminalSession::request(std::uint8_t command, const QByteArray &data, ResponseBuffer &response)
{
    pauseBeforeRequest();
    return exchange(frame(command, data), response);
}

bool TerminalSession::send(std::uint8_t command, const QByteArray &data)
{
    pauseBeforeRequest();
    LinkTransport *link = transport();
    return link && link->send(frame(command, data));
}

bool TerminalSession::receive(ResponseBuffer &response)
{
    LinkTransport *link = transport();
    return link && link->receive(response);
}

std::uint32_t TerminalSession::surplusAnswers() const
{
    LinkTransport *link = transport();
    // With no transport, these helpers report no surplus: 0 here, and true from noSurplusSince.
    return link ? link->surplusAnswers() : 0;
}

std::uint32_t TerminalSession::quietSurplusMark()
{
    LinkTransport *link = transport();
    if (!link)
        return 0;
    link->awaitQuiet();
    return link->surplusAnswers();
}

bool TerminalSession::noSurplusSince(std::uint32_t mark)
{
    LinkTransport *link = transport();
    if (!link)
        return true;
    link->awaitQuiet();
    return link->surplusAnswers() == mark;
}

bool TerminalSession::keepsRequestInFlight() const
{
    LinkTransport *link = transport();
    return link && link->keepsRequestInFlight();
}

void TerminalSession::pauseBeforeRequest()
{
    // Only RS485 waits, and only when DelayTime is positive.
    if (current.endpoint.linkMode != LinkMode::Rs485 || m_timeouts.delayTimeMs <= 0)
        return;
    // The condition never holds, so only the DelayTime limit ends the wait, for example 50 ms when
    // DelayTime is 50.
    waitUntil([] { return false; }, m_timeouts.delayTimeMs, m_clock);
}

void TerminalSession::setReadTimeoutOverride(int ms)
{
    // The setting goes to every link, not only the current one, so it holds for whichever link
    // opens next.
    for (LinkTransport *link : {m_links.serial.get(), m_links.tcp.get(), m_links.usb.get(), m_links.netClient.get()})
        if (link)
            link->setReadTimeoutMs(ms);
}

void TerminalSession::log(const QString &message)
{
    // The caption and the message are joined with no separator, so the message brings its own.
    m_surface.infoLog(current.caption + message);
}

} // namespace velora
