#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

struct sg_io_hdr;

namespace velora {

// A drive reached by SCSI pass-through: one 10-byte command block with one data
// buffer per request.
class ScsiDevice {
public:
    enum class Direction { In, Out };
    using CommandBlock = std::array<std::uint8_t, 10>;

    virtual ~ScsiDevice() = default;
    // True when the request itself succeeded (the device accepted it and the
    // data moved); what the data mean is the caller's business.
    virtual bool execute(const CommandBlock &cdb, Direction direction, std::uint8_t *data, int length) = 0;
};

// Finds the machine's CD-ROM-type drives and opens them.
class ScsiDeviceProvider {
public:
    virtual ~ScsiDeviceProvider() = default;
    // Device paths of the CD-ROM-type drives, in the system's order.
    virtual QStringList cdromDrives() const = 0;
    // Null when the drive cannot be opened.
    virtual std::unique_ptr<ScsiDevice> open(const QString &path) = 0;

    // The machine's drives: /dev/srN through the SG_IO ioctl.
    static ScsiDeviceProvider &system();
};

// A drive node opened read-write, its requests carried by the SG_IO ioctl. The
// ioctl is a parameter so that the request building and the result handling
// can be tested without hardware.
class SgIoDevice final : public ScsiDevice {
public:
    using IoctlFunction = std::function<int(int fd, sg_io_hdr *request)>;
    // A request may take long: the device answers when the terminal has.
    static constexpr unsigned TimeoutMs = 2000u * 1000u;

    SgIoDevice(int fd, IoctlFunction ioctl);
    ~SgIoDevice() override;
    bool execute(const CommandBlock &cdb, Direction direction, std::uint8_t *data, int length) override;

    static IoctlFunction systemIoctl();

private:
    int m_fd;
    IoctlFunction m_ioctl;
};

// The CD-ROM drives listed in a sysfs block folder (sr0, sr1, ... by number),
// as device paths under devDir.
QStringList listCdromDrives(const QString &sysBlockDir = QStringLiteral("/sys/block"),
                            const QString &devDir = QStringLiteral("/dev"));

} // namespace velora
