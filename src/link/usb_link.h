#pragma once

#include "link/link_transport.h"
#include "platform/scsi_device.h"

#include <memory>

namespace velora {

class CommLog;

// Link mode 3: a terminal plugged in by USB that shows itself as a CD-ROM
// drive. The first drive answering the probe with AA 55 is the terminal,
// whichever terminal it is. Each request frame goes out in one vendor command
// (0x86) and the whole response comes back in another (0x85, 600 bytes); there
// is no start-byte scanning and no inactivity limit on this link.
class UsbLink final : public LinkTransport {
public:
    explicit UsbLink(CommLog *log, ScsiDeviceProvider &provider = ScsiDeviceProvider::system());
    ~UsbLink() override;

    bool open(TerminalEndpoint &terminal) override;
    bool exchange(const QByteArray &request, ResponseBuffer &response) override;
    void close() override;

    // The vendor command blocks, all bytes not set are 0.
    static ScsiDevice::CommandBlock probeCommand();                          // in, 2 bytes
    static ScsiDevice::CommandBlock sendCommand(std::uint32_t frameLength);  // out, the request frame
    static ScsiDevice::CommandBlock readCommand();                           // in, 600 bytes

private:
    CommLog *m_log;
    ScsiDeviceProvider &m_provider;
    std::unique_ptr<ScsiDevice> m_device;
};

} // namespace velora
