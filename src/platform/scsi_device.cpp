/*
 * Sends single SCSI commands to drives through the Linux SG_IO ioctl and lists /dev/srN nodes from
 * sysfs. SgIoDevice owns a file descriptor and closes it on destruction. Its execute wraps a copy
 * of the command block and a local sense buffer in an sg_io_hdr and hands it to the injected ioctl
 * function. SystemScsiProvider pairs the sysfs listing with opening nodes read-write, and
 * ScsiDeviceProvider::system() returns one process-wide instance of it.
 */
#include "platform/scsi_device.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velora {

SgIoDevice::SgIoDevice(int fd, IoctlFunction ioctl) : m_fd(fd), m_ioctl(std::move(ioctl)) {}

SgIoDevice::~SgIoDevice()
{
    // A negative descriptor means there is nothing to close.
    if (m_fd >= 0)
        ::close(m_fd);
}

SgIoDevice::IoctlFunction SgIoDevice::systemIoctl()
{
    return [](int fd, sg_io_hdr *request) { return ::ioctl(fd, SG_IO, request); };
}

bool SgIoDevice::execute(const CommandBlock &cdb, Direction direction, std::uint8_t *data, int length)
{
    // Copied because the header takes a non-const pointer to the command.
    CommandBlock command = cdb;
    std::uint8_t sense[32] = {};
    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.cmd_len = static_cast<unsigned char>(command.size());
    request.cmdp = command.data();
    request.dxfer_direction = direction == Direction::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    // A negative length is clamped to 0, so -5 transfers no data.
    request.dxfer_len = static_cast<unsigned>(std::max(0, length));
    request.dxferp = data;
    request.mx_sb_len = sizeof sense;
    request.sbp = sense;
    request.timeout = TimeoutMs;
    // When the ioctl itself fails, the sense data are not examined.
    if (m_ioctl(m_fd, &request) < 0)
        return false;
    // Success needs an OK info flag and zero in all three status fields; any device, host or
    // driver error gives false.
    return (request.info & SG_INFO_OK_MASK) == SG_INFO_OK && request.status == 0 && request.host_status == 0 &&
           request.driver_status == 0;
}

QStringList listCdromDrives(const QString &sysBlockDir, const QString &devDir)
{
    static const QRegularExpression re(QStringLiteral("^sr(\\d+)$"));
    QList<std::pair<int, QString>> found;
    const QStringList names = QDir(sysBlockDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        const auto m = re.match(name);
        if (m.hasMatch())
            found.append({m.captured(1).toInt(), QDir(devDir).filePath(name)});
    }
    // Pairs sort by number first, so sr2 comes before sr10; a plain string sort would put sr10
    // first.
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto &f : found)
        paths << f.second;
    return paths;
}

namespace {

class SystemScsiProvider final : public ScsiDeviceProvider {
public:
    QStringList cdromDrives() const override { return listCdromDrives(); }

    std::unique_ptr<ScsiDevice> open(const QString &path) override
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // An open failure gives null, matching the provider contract.
        if (fd < 0)
            return nullptr;
        return std::make_unique<SgIoDevice>(fd, SgIoDevice::systemIoctl());
    }
};

} // namespace

ScsiDeviceProvider &ScsiDeviceProvider::system()
{
    // One provider for the whole process, created on first use.
    static SystemScsiProvider provider;
    return provider;
}

} // namespace velora
