/*
 * Simulates the terminal as a USB drive reached through SCSI command blocks. SimUsbDrive accepts
 * three vendor opcodes: a probe, a send that hands a request to SimTerminal, and a read that
 * returns one queued response frame. The reply to a send is joined into one stream, cut into whole
 * frames, and queued. SimUsbProvider lists the registered paths and opens a terminal drive or a
 * plain optical drive for each.
 */
#include "sim_usb.h"

#include "link/terminal_frame.h"

#include <algorithm>
#include <cstring>

namespace velora::sim {

bool SimUsbDrive::execute(const CommandBlock &cdb, Direction direction, std::uint8_t *data, int length)
{
    // Every command block is recorded before dispatch, including ones that then fail.
    commands.append(cdb);
    switch (cdb[0]) {
    case 0x87:  // probe
        if (direction != Direction::In || length < 2)
            return false;
        data[0] = 0xAA;
        data[1] = 0x55;
        return true;
    case 0x86: {  // a request frame
        if (direction != Direction::Out)
            return false;
        const SimReply reply = m_terminal.handle(QByteArray(reinterpret_cast<const char *>(data), length));
        // A closing reply queues nothing, so the following read fails.
        if (reply.closeConnection)
            return true;  // the answer never comes
        // The drive hands out whole frames; noise never reaches it.
        QByteArray stream;
        for (const auto &chunk : reply.chunks)
            stream += chunk.bytes;
        for (;;) {
            const int start = static_cast<int>(stream.indexOf(static_cast<char>(TerminalFrame::StartByte)));
            // Splitting stops when no start byte is left or too few bytes remain for a header; the
            // leftover stream is local and is discarded.
            if (start < 0 || stream.size() - start < TerminalFrame::ResponseHeaderSize)
                break;
            stream.remove(0, start);
            // The data length sits at response header offset 7. For example, a length of 4 gives a
            // frame of the header, then 4 data bytes, then the checksum.
            const int total = TerminalFrame::readU16(reinterpret_cast<const std::uint8_t *>(stream.constData()) + 7) +
                              TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize;
            m_frames.enqueue(stream.left(total));
            stream.remove(0, total);
        }
        return true;
    }
    case 0x85: {  // read one response
        if (direction != Direction::In || m_frames.isEmpty())
            return false;  // nothing to read: the request times out
        const QByteArray frame = m_frames.dequeue();
        // The buffer is zeroed first, so a short frame is padded with zeros and a long one is cut
        // to length.
        std::memset(data, 0, static_cast<size_t>(length));
        std::memcpy(data, frame.constData(), static_cast<size_t>(std::min<qsizetype>(frame.size(), length)));
        return true;
    }
    default:
        return false;
    }
}

void SimUsbProvider::addTerminal(const QString &path, SimTerminal &terminal)
{
    m_drives.append({path, &terminal, true});
}

void SimUsbProvider::addOpticalDrive(const QString &path)
{
    m_drives.append({path, nullptr, true});
}

void SimUsbProvider::addUnopenable(const QString &path)
{
    m_drives.append({path, nullptr, false});
}

QStringList SimUsbProvider::cdromDrives() const
{
    QStringList paths;
    for (const Drive &d : m_drives)
        paths << d.path;
    return paths;
}

std::unique_ptr<ScsiDevice> SimUsbProvider::open(const QString &path)
{
    for (const Drive &d : m_drives) {
        // The first entry matching the path that can be opened is used. An unknown path, or one
        // registered only as unopenable, yields nullptr.
        if (d.path != path || !d.openable)
            continue;
        if (!d.terminal)
            return std::make_unique<PlainOpticalDrive>();
        auto drive = std::make_unique<SimUsbDrive>(*d.terminal);
        // lastOpened is a plain pointer to an object the caller owns.
        lastOpened = drive.get();
        return drive;
    }
    return nullptr;
}

} // namespace velora::sim
