#pragma once

#include "link/link_transport.h"
#include "platform/scsi_device.h"

#include <functional>
#include <memory>

namespace velora {

class CommLog;

// Link mode 3: a terminal plugged in by USB that shows itself as a CD-ROM
// drive. The first drive answering the probe with AA 55 is the terminal,
// whichever terminal it is. Each request frame goes out in one vendor command
// (0x86) and the whole response comes back in another (0x85, 600 bytes); there
// is no start-byte scanning and no inactivity limit on this link.
//
// A request to the drive may take as long as the terminal needs (up to the
// SG_IO time-out of 2,000 s). Each one therefore runs on a thread of its own
// while the caller waits through pumpEvents(), so the window stays alive and
// its timers fire. When the stop check says so, the wait ends at once and the
// open or exchange fails; the abandoned request finishes on its own, keeping
// its drive alive, and the next open or exchange waits for it before it
// touches a drive again (an answer read late must not be taken for the answer
// to a later request).
class UsbLink final : public LinkTransport {
public:
    explicit UsbLink(CommLog *log, ScsiDeviceProvider &provider = ScsiDeviceProvider::system());
    ~UsbLink() override;

    bool open(TerminalEndpoint &terminal) override;
    bool exchange(const QByteArray &request, ResponseBuffer &response) override;
    void close() override;

    // Asked while waiting for the drive; true ends the wait and fails the open
    // or exchange. An empty function (the default) never stops.
    void setStopCheck(std::function<bool()> stopRequested) override;

    // The vendor command blocks, all bytes not set are 0.
    static ScsiDevice::CommandBlock probeCommand();                          // in, 2 bytes
    static ScsiDevice::CommandBlock sendCommand(std::uint32_t frameLength);  // out, the request frame
    static ScsiDevice::CommandBlock readCommand();                           // in, 600 bytes

private:
    struct Request;  // one request to a drive, shared with the thread carrying it

    // Runs one request on its own thread and waits for it. False when the
    // request failed or the wait was stopped (the request then runs on).
    bool execute(const std::shared_ptr<ScsiDevice> &device, const ScsiDevice::CommandBlock &cdb,
                 ScsiDevice::Direction direction, std::uint8_t *data, int length);
    // Waits until a request abandoned earlier has finished; false when stopped first.
    bool awaitAbandoned();
    // Waits for a request; false when the stop check ended the wait first.
    bool await(Request &request) const;
    bool stopped() const;

    CommLog *m_log;
    ScsiDeviceProvider &m_provider;
    std::shared_ptr<ScsiDevice> m_device;
    std::function<bool()> m_stopRequested;
    std::shared_ptr<Request> m_abandoned;  // still running on some drive, or null
    bool m_waiting = false;                // a wait for the drive is under way
};

} // namespace velora
