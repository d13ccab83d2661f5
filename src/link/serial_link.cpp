/*
 * Carries request and answer frames over a serial device for the USB and RS485 link modes. open
 * resolves the port, probing every system port with an identity request in USB mode or reading the
 * numeric address otherwise, and opens the device. exchange drops stale input, writes one request
 * and assembles frames until one answers it or the line stays silent too long. settle and
 * awaitQuiet drain the line between steps; bytes not taken as an answer go through the surplus
 * watch.
 */
#include "link/serial_link.h"

#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/frame_assembler.h"

#include <optional>

namespace velora {

namespace {
// A probe gives up once the port has sent nothing for this long, so each silent port costs a
// little over a second.
constexpr int kProbeSilenceMs = 1000;
constexpr int kProbeAnswerLength = 17;  // an identity answer carries 6 data bytes
constexpr int kProbeReadChunk = 19;
constexpr int kReadChunk = 599;
} // namespace

SerialLink::SerialLink(CommLog *log, const LinkTimeouts &timeouts, const SerialPortMap &ports,
                       SerialPortProvider &provider, const Clock &clock)
    : m_log(log), m_timeouts(timeouts), m_ports(ports), m_provider(provider), m_clock(clock)
{
}

SerialLink::~SerialLink()
{
    if (m_device)
        m_device->close();
}

bool SerialLink::probePort(const QString &path, std::uint32_t terminalId)
{
    auto device = m_provider.create();
    if (!device->open(path, UsbSerialBaud)) {
        device->close();
        return false;
    }
    device->write(TerminalFrame::buildRequest(terminalId, Cmd::Identify));

    // Room for one read past the answer: at most 16 bytes are held when a read of up to 19 starts,
    // so 35 bytes never overflow the 36.
    std::uint8_t answer[kProbeAnswerLength + kProbeReadChunk];
    int received = 0;
    Stopwatch silence(m_clock);
    bool found = false;
    for (;;) {
        pumpEvents();
        sleepMs(1);
        const int n = device->readAvailable(answer + received, kProbeReadChunk);
        if (n <= 0) {
            if (silence.elapsedMs() > kProbeSilenceMs)
                break;
            continue;
        }
        silence.restart();
        received += n;
        if (received >= kProbeAnswerLength) {
            // Only the answer code counts; more bytes than an identity answer is not a terminal.
            found = received == kProbeAnswerLength && answer[5] == Cmd::replyCodeOf(Cmd::Identify);
            break;
        }
    }
    device->close();
    return found;
}

int SerialLink::FindTerminalPort(std::uint32_t terminalId)
{
    const QStringList system = m_provider.systemPorts();
    // Ports are tried in the order the map gives for those present; the first that answers wins
    // and no later port is opened.
    for (const SerialPortMap::Port &port : m_ports.probeOrder(system))
        if (probePort(port.path, terminalId))
            return port.number;
    return 0;
}

bool SerialLink::open(TerminalEndpoint &terminal)
{
    // Closing also clears m_terminal, so it is set only after.
    close();
    m_terminal = &terminal;
    int baud = Rs485Baud;
    if (terminal.linkMode == LinkMode::UsbSerial) {
        const int port = FindTerminalPort(terminal.wireId());
        if (port == 0)
            return false;
        // The found port number is written back into the caller's endpoint, then resolved below
        // like an RS485 address.
        terminal.address = QString::number(port);
        baud = UsbSerialBaud;
    }
    bool numeric = false;
    // A non-numeric address gives an empty path, and the open fails before any device is created.
    const int number = terminal.address.trimmed().toInt(&numeric);
    const QString path = numeric ? m_ports.pathFor(number, m_provider.systemPorts()) : QString();
    if (path.isEmpty())
        return false;
    // A new device starts a new surplus record: codes sent on the old one no longer count.
    m_surplus.reset();
    m_device = m_provider.create();
    if (!m_device->open(path, baud)) {
        m_device->close();
        // Without a device, exchange fails at once until the next successful open.
        m_device.reset();
        return false;
    }
    return true;
}

void SerialLink::discardInput()
{
    std::uint8_t chunk[kReadChunk];
    int n = 0;
    while (m_device && (n = m_device->readAvailable(chunk, kReadChunk)) > 0)
        m_surplus.strayBytes(chunk, n);
}

bool SerialLink::exchange(const QByteArray &request, ResponseBuffer &response)
{
    response.clear();
    if (m_log)
        m_log->writeRequest(request);
    if (!m_device)
        return false;
    // Bytes still waiting belong to an earlier answer, never to this request.
    discardInput();
    // Byte 5 is the command; its reply code is registered before writing, so a later stray answer
    // to it is counted.
    if (request.size() > 5)
        m_surplus.sent(static_cast<std::uint8_t>(request.at(5)));
    m_device->write(request);

    // The limit counts silence, not the whole exchange: every chunk restarts the stopwatch, so a
    // slow but steady answer never times out.
    const qint64 limitMs = qint64(clampComRespTimeout(m_timeouts.comRespTimeoutSec)) * 1000;
    std::optional<FrameAssembler> assembler;
    assembler.emplace(response, FrameAssembler::Discard::WholeChunk);
    std::uint8_t chunk[kReadChunk];
    Stopwatch silence(m_clock);
    for (;;) {
        pumpEvents();
        sleepMs(1);
        const int n = m_device ? m_device->readAvailable(chunk, kReadChunk) : 0;
        if (n <= 0) {
            if (silence.elapsedMs() > limitMs)
                return false;
            continue;
        }
        silence.restart();
        switch (assembler->feed(chunk, n)) {
        case FrameAssembler::Result::NeedMore:
            continue;
        case FrameAssembler::Result::Failed:
            return false;
        case FrameAssembler::Result::Accepted:
            if (!answersRequest(response, request)) {
                // A frame that answers some other request: not ours, wait on.
                m_surplus.strayFrame(response);
                response.clear();
                // A fresh assembler on the cleared buffer starts the next frame at offset 0.
                assembler.emplace(response, FrameAssembler::Discard::WholeChunk);
                continue;
            }
            m_surplus.accepted(response);
            if (m_log)
                m_log->writeResponse(response.bytes.data(), response.length);
            return true;
        }
    }
}

void SerialLink::settle()
{
    waitForQuiet(SettleQuietMs, false);
}

void SerialLink::awaitQuiet()
{
    waitForQuiet(QuietCheckMs, true);
}

void SerialLink::waitForQuiet(int quietMs, bool countSurplus)
{
    std::uint8_t chunk[kReadChunk];
    Stopwatch quiet(m_clock);
    // With no device the line counts as quiet at once.
    const auto lineQuiet = [&] {
        if (!m_device)
            return true;
        const int n = m_device->readAvailable(chunk, kReadChunk);
        if (n > 0) {
            quiet.restart();
            if (countSurplus)
                m_surplus.strayBytes(chunk, n);
        }
        return quiet.elapsedMs() >= quietMs;
    };
    // SettleLimitMs is the limit handed to waitUntil, on the link's clock.
    waitUntil(lineQuiet, SettleLimitMs, m_clock);
}

void SerialLink::close()
{
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
    m_terminal = nullptr;
}

} // namespace velora
