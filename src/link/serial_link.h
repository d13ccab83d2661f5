#pragma once

#include "common/clock.h"
#include "link/link_transport.h"
#include "platform/serial_port.h"
#include "platform/serial_port_map.h"

#include <memory>

namespace velora {

class CommLog;

// Link modes 0 (USB terminal seen as a serial port, found by probing at every
// open, 57600 8N1) and 2 (RS485 on a chosen port 1 to 8, 9600 8N1). An exchange
// fails after COM_RespTimeout seconds without a new byte, read on the clock the
// link is given.
class SerialLink final : public LinkTransport {
public:
    SerialLink(CommLog *log, const LinkTimeouts &timeouts, const SerialPortMap &ports,
               SerialPortProvider &provider = SerialPortProvider::system(), const Clock &clock = Clock::system());
    ~SerialLink() override;

    bool open(TerminalEndpoint &terminal) override;
    bool exchange(const QByteArray &request, ResponseBuffer &response) override;
    void close() override;
    void settle() override;
    void awaitQuiet() override;

    // Sends the identity request for this terminal id to every serial port in
    // turn; the first port answering 0xB8 within a second of silence is the
    // result. 0 when no port answers.
    int FindTerminalPort(std::uint32_t terminalId);

    static constexpr int UsbSerialBaud = 57600;
    static constexpr int Rs485Baud = 9600;

private:
    // Lets go of input left over from earlier answers, counting surplus answers among it.
    void discardInput();
    // Waits until nothing arrived for quietMs; what arrives meanwhile is let go of.
    void waitForQuiet(int quietMs, bool countSurplus);
    bool probePort(const QString &path, std::uint32_t terminalId);

    CommLog *m_log;
    const LinkTimeouts &m_timeouts;
    const SerialPortMap &m_ports;
    SerialPortProvider &m_provider;
    const Clock &m_clock;
    std::unique_ptr<SerialPortDevice> m_device;
    TerminalEndpoint *m_terminal = nullptr;
};

} // namespace velora
