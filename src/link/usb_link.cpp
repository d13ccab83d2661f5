#include "link/usb_link.h"

#include "link/command_codes.h"
#include "link/comm_log.h"

namespace velora {

namespace {
constexpr std::uint8_t kProbe = 0x87;
constexpr std::uint8_t kSend = 0x86;
constexpr std::uint8_t kRead = 0x85;

void putU32(ScsiDevice::CommandBlock &cdb, int at, std::uint32_t v)
{
    cdb[at] = static_cast<std::uint8_t>(v >> 24);
    cdb[at + 1] = static_cast<std::uint8_t>(v >> 16);
    cdb[at + 2] = static_cast<std::uint8_t>(v >> 8);
    cdb[at + 3] = static_cast<std::uint8_t>(v);
}
} // namespace

UsbLink::UsbLink(CommLog *log, ScsiDeviceProvider &provider) : m_log(log), m_provider(provider) {}

UsbLink::~UsbLink() = default;

ScsiDevice::CommandBlock UsbLink::probeCommand()
{
    ScsiDevice::CommandBlock cdb{};
    cdb[0] = kProbe;
    cdb[5] = 2;
    cdb[7] = 2;
    return cdb;
}

ScsiDevice::CommandBlock UsbLink::sendCommand(std::uint32_t frameLength)
{
    ScsiDevice::CommandBlock cdb{};
    cdb[0] = kSend;
    putU32(cdb, 2, frameLength);
    cdb[7] = 2;
    return cdb;
}

ScsiDevice::CommandBlock UsbLink::readCommand()
{
    ScsiDevice::CommandBlock cdb{};
    cdb[0] = kRead;
    putU32(cdb, 2, TerminalFrame::ResponseBufferSize);
    cdb[7] = 2;
    return cdb;
}

bool UsbLink::open(TerminalEndpoint &)
{
    close();
    for (const QString &path : m_provider.cdromDrives()) {
        auto device = m_provider.open(path);
        if (!device)
            continue;
        std::uint8_t answer[2] = {};
        if (device->execute(probeCommand(), ScsiDevice::Direction::In, answer, 2) && answer[0] == 0xAA &&
            answer[1] == 0x55) {
            m_device = std::move(device);
            return true;
        }
    }
    return false;
}

bool UsbLink::exchange(const QByteArray &request, ResponseBuffer &response)
{
    response.clear();
    if (!m_device)
        return false;
    if (m_log)
        m_log->writeRequest(request);
    QByteArray frame = request;
    m_device->execute(sendCommand(static_cast<std::uint32_t>(frame.size())), ScsiDevice::Direction::Out,
                      reinterpret_cast<std::uint8_t *>(frame.data()), static_cast<int>(frame.size()));
    if (!m_device->execute(readCommand(), ScsiDevice::Direction::In, response.bytes.data(),
                           TerminalFrame::ResponseBufferSize))
        return false;

    // The device hands over one whole frame; its header says how much of the 600 bytes it is.
    const int dataLength = response.dataLength();
    if (dataLength > TerminalFrame::MaxResponseData)
        return false;
    const int length = dataLength + TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize;
    if (!TerminalFrame::checksumOk(response.bytes.data(), length) || response.responseCode() == Cmd::UnsolicitedEvent)
        return false;
    response.length = length;
    if (m_log)
        m_log->writeResponse(response.bytes.data(), length);
    return true;
}

void UsbLink::close()
{
    m_device.reset();
}

} // namespace velora
