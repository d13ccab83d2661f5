#include "link/usb_link.h"

#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/comm_log.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velora {

namespace {
constexpr std::uint8_t kProbe = 0x87;
constexpr std::uint8_t kSend = 0x86;
constexpr std::uint8_t kRead = 0x85;
// The longest sleep between two rounds of events while a request runs; a
// finished request ends the sleep at once.
constexpr auto kWaitRound = std::chrono::milliseconds(1);

void putU32(ScsiDevice::CommandBlock &cdb, int at, std::uint32_t v)
{
    cdb[at] = static_cast<std::uint8_t>(v >> 24);
    cdb[at + 1] = static_cast<std::uint8_t>(v >> 16);
    cdb[at + 2] = static_cast<std::uint8_t>(v >> 8);
    cdb[at + 3] = static_cast<std::uint8_t>(v);
}
} // namespace

// Everything the thread carrying a request touches: the drive and a copy of the
// data, so that neither the link nor the caller's buffer need to outlive it.
struct UsbLink::Request {
    std::shared_ptr<ScsiDevice> device;
    ScsiDevice::CommandBlock cdb{};
    ScsiDevice::Direction direction = ScsiDevice::Direction::In;
    std::vector<std::uint8_t> data;

    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool ok = false;

    void run()
    {
        const bool result = device->execute(cdb, direction, data.data(), static_cast<int>(data.size()));
        std::lock_guard lock(mutex);
        ok = result;
        finished = true;
        finishedChanged.notify_all();
    }

    // True once finished, after sleeping at most the given time.
    bool waitFinished(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        return finishedChanged.wait_for(lock, time, [this] { return finished; });
    }
};

UsbLink::UsbLink(CommLog *log, ScsiDeviceProvider &provider) : m_log(log), m_provider(provider) {}

// A request still running keeps its drive and data through its own reference.
UsbLink::~UsbLink() = default;

void UsbLink::setStopCheck(std::function<bool()> stopRequested)
{
    m_stopRequested = std::move(stopRequested);
}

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

bool UsbLink::stopped() const
{
    return m_stopRequested && m_stopRequested();
}

bool UsbLink::await(Request &request) const
{
    const auto finished = [&request] { return request.waitFinished(std::chrono::milliseconds(0)); };
    // No time limit: the drive takes as long as the terminal needs, only Stop ends the wait early.
    waitUntil([&] { return finished() || stopped(); }, -1, Clock::system(),
              [&request] { request.waitFinished(kWaitRound); });
    return finished();
}

bool UsbLink::awaitAbandoned()
{
    if (!m_abandoned)
        return true;
    if (m_waiting)
        return false;
    m_waiting = true;
    const bool finished = await(*m_abandoned);
    m_waiting = false;
    if (!finished)
        return false;
    m_abandoned.reset();
    return true;
}

bool UsbLink::execute(const std::shared_ptr<ScsiDevice> &device, const ScsiDevice::CommandBlock &cdb,
                      ScsiDevice::Direction direction, std::uint8_t *data, int length)
{
    // Events processed during a wait may ask this link again; the drive takes
    // one request at a time, so such a request fails at once.
    if (!device || m_waiting || !awaitAbandoned() || stopped())
        return false;
    auto request = std::make_shared<Request>();
    request->device = device;
    request->cdb = cdb;
    request->direction = direction;
    request->data.assign(data, data + length);
    try {
        std::thread([request] { request->run(); }).detach();
    } catch (const std::system_error &) {
        return false;  // no thread to carry it: the request was never made
    }
    m_waiting = true;
    const bool finished = await(*request);
    m_waiting = false;
    if (!finished) {
        m_abandoned = std::move(request);
        return false;
    }
    if (direction == ScsiDevice::Direction::In)
        std::memcpy(data, request->data.data(), static_cast<size_t>(length));
    return request->ok;
}

bool UsbLink::open(TerminalEndpoint &)
{
    if (m_waiting)
        return false;  // asked again from within a wait: the drive in use stays
    close();
    // A drive still busy with an abandoned request is not asked again before it is done.
    if (!awaitAbandoned())
        return false;
    for (const QString &path : m_provider.cdromDrives()) {
        std::shared_ptr<ScsiDevice> device = m_provider.open(path);
        if (!device)
            continue;
        std::uint8_t answer[2] = {};
        if (execute(device, probeCommand(), ScsiDevice::Direction::In, answer, 2) && answer[0] == 0xAA &&
            answer[1] == 0x55) {
            m_device = std::move(device);
            return true;
        }
        if (stopped())
            return false;
    }
    return false;
}

bool UsbLink::exchange(const QByteArray &request, ResponseBuffer &response)
{
    response.clear();
    if (!m_device || m_waiting || !awaitAbandoned() || stopped())
        return false;
    if (m_log)
        m_log->writeRequest(request);
    QByteArray frame = request;
    execute(m_device, sendCommand(static_cast<std::uint32_t>(frame.size())), ScsiDevice::Direction::Out,
            reinterpret_cast<std::uint8_t *>(frame.data()), static_cast<int>(frame.size()));
    if (stopped())
        return false;
    if (!execute(m_device, readCommand(), ScsiDevice::Direction::In, response.bytes.data(),
                 TerminalFrame::ResponseBufferSize))
        return false;

    // The device hands over one whole frame; its header says how much of the 600 bytes it is.
    const int dataLength = response.dataLength();
    if (dataLength > TerminalFrame::MaxResponseData)
        return false;
    const int length = dataLength + TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize;
    if (!TerminalFrame::checksumOk(response.bytes.data(), length) || response.responseCode() == Cmd::UnsolicitedEvent)
        return false;
    // A frame that answers another request is not this exchange's answer.
    if (request.size() <= 5 || response.responseCode() != Cmd::replyCodeOf(static_cast<std::uint8_t>(request.at(5))))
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
