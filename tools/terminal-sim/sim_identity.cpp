/*
 * Answers identity commands: serial and machine numbers, network settings, message slots,
 * attendance photos and operation logs. Written values are kept for later reads, and deleted
 * message numbers and photo keys are recorded. Photo lists, photo blocks and log pages are read
 * with cursors that depend on the previous request: mode 0x01 restarts, 0x00 moves past what was
 * last sent, and 0x10 repeats it. A photo is named by a 9-byte key made of the person (5 bytes)
 * and seconds (4 bytes), both big-endian.
 */
#include "sim_identity.h"

#include "link/command_codes.h"

namespace velora::sim {

namespace {

// Writes the low 40 bits big-endian. For example, 0x0102030405 becomes 01 02 03 04 05, and any
// higher bits are dropped.
void appendU40(QByteArray &out, std::uint64_t v)
{
    for (int shift = 32; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

void appendU32(QByteArray &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

// Reads 4 bytes big-endian starting at `at`, so the caller must already have checked the length.
std::uint32_t readU32(const QByteArray &in, int at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(in.at(at + i));
    return v;
}

} // namespace

SimIdentity::SimIdentity()
{
    // 192.168.1.201/255.255.255.0, MAC 00-1A-2B-3C-4D-5E, gateway 192.168.1.1,
    // server 192.168.1.10, byte 22 = 0x22, port 5010, server mode, byte 26 = 0x26.
    network = QByteArray::fromHex("C0A801C9" "FFFFFF00" "001A2B3C4D5E" "C0A80101" "C0A8010A" "22" "1392" "00" "26");
}

std::uint32_t SimIdentity::secondsOf(const QDateTime &t)
{
    // The date and time of `t` are treated as UTC whatever its zone, so the count follows the wall
    // clock. For example, a time one day after the base gives 86400.
    const QDateTime base(QDate(2000, 1, 2), QTime(0, 0), Qt::UTC);
    return static_cast<std::uint32_t>(base.secsTo(QDateTime(t.date(), t.time(), Qt::UTC)));
}

// For example, person 1 at 60 seconds gives the key 00 00 00 00 01 00 00 00 3C.
QByteArray SimIdentity::keyOf(std::uint64_t person, std::uint32_t seconds)
{
    QByteArray key;
    appendU40(key, person);
    appendU32(key, seconds);
    return key;
}

// Photo i belongs to person i+1 and is taken one minute after the previous one. The image starts
// FFD8FFE0, is filled up to size-2 bytes, and ends FFD9. It is therefore exactly `size` bytes when
// size is at least 6, and 6 bytes otherwise.
void SimIdentity::generatePhotos(int count, const QDateTime &start, int size)
{
    for (int i = 0; i < count; ++i) {
        Photo p;
        p.person = static_cast<std::uint64_t>(i + 1);
        p.seconds = secondsOf(start.addSecs(60 * i));
        p.image = QByteArray::fromHex("FFD8FFE0");
        for (int b = static_cast<int>(p.image.size()); b < size - 2; ++b)
            p.image.append(static_cast<char>((b * 7 + i) & 0xFF));
        p.image.append(QByteArray::fromHex("FFD9"));
        photos.append(p);
    }
}

void SimIdentity::generateLogs(int count, const QDateTime &start)
{
    // Entries 0, 3, 6 and so on get operator 0, and the others get operator i. Each text is
    // numbered i+1 and stored as UTF-8.
    for (int i = 0; i < count; ++i)
        logs.append({static_cast<std::uint64_t>(i % 3 == 0 ? 0 : i), secondsOf(start.addSecs(60 * i)),
                     QStringLiteral("操作 %1").arg(i + 1).toUtf8()});
}

bool SimIdentity::answer(SimTerminal &, std::uint8_t command, const QByteArray &data, QByteArray &out,
                         std::uint8_t &returnCode)
{
    auto refuse = [&] {
        returnCode = 1;
        out.clear();
        return true;
    };
    switch (command) {
    case Cmd::ReadSerialNumber:
        // The serial number is cut or zero-padded to exactly 16 bytes.
        out = serialNumber.left(16).leftJustified(16, '\0');
        return true;
    case Cmd::ReadMachineNumber:
        appendU32(out, machineNumber);
        return true;
    case Cmd::ReadMachineNumberOld:
        appendU32(out, machineNumberOld);
        return true;
    case Cmd::WriteMachineNumber:
    case Cmd::WriteMachineNumberOld:
        if (data.size() != 4)
            return refuse();
        (command == Cmd::WriteMachineNumber ? machineNumber : machineNumberOld) = readU32(data, 0);
        return true;
    case Cmd::ReadNetworkSettings:
        out = network;
        return true;
    case Cmd::WriteNetworkSettings:
        if (data.size() != 27)
            return refuse();
        network = data;
        ++networkWrites;
        return true;
    case Cmd::ReadMessageIndex:
        for (const QByteArray &m : messages)
            out.append(m.isEmpty() ? QByteArray(5, '\xFF') + QByteArray(6, '\0') : m.left(11));
        return true;
    case Cmd::ReadMessage:
        if (data.size() != 1 || static_cast<std::uint8_t>(data.at(0)) >= messages.size() ||
            messages[static_cast<std::uint8_t>(data.at(0))].isEmpty())
            return refuse();
        out = messages[static_cast<std::uint8_t>(data.at(0))];
        return true;
    case Cmd::AddMessage:
        if (data.size() != 59 && data.size() != 107)
            return refuse();
        // The message goes into the first empty slot. When every slot is full, the request is
        // refused.
        for (QByteArray &slot : messages)
            if (slot.isEmpty()) {
                slot = data;
                return true;
            }
        return refuse();
    case Cmd::DeleteMessage: {
        if (data.size() != 1)
            return refuse();
        const int number = static_cast<std::uint8_t>(data.at(0));
        // The number is recorded even when the deletion is then refused. The value 255 clears
        // every slot.
        deletedMessages << number;
        if (number == 255)
            messages.fill({});
        else if (number < static_cast<int>(messages.size()))
            messages[static_cast<std::size_t>(number)].clear();
        else
            return refuse();
        return true;
    }
    case Cmd::ReadPhotoCount:
        // The count is sent as 3 bytes big-endian.
        out.append(static_cast<char>((photos.size() >> 16) & 0xFF));
        out.append(static_cast<char>((photos.size() >> 8) & 0xFF));
        out.append(static_cast<char>(photos.size() & 0xFF));
        return true;
    case Cmd::ReadPhotoList:
        if (data.size() != 2)
            return refuse();
        out = photoListPage(static_cast<std::uint8_t>(data.at(0)), static_cast<std::uint8_t>(data.at(1)), returnCode);
        return true;
    case Cmd::ReadPhoto:
        if (data.size() != 10)
            return refuse();
        out = photoBlock(static_cast<std::uint8_t>(data.at(0)), data.mid(1), returnCode);
        return true;
    case Cmd::DeletePhotos: {
        if (data.size() != 9)
            return refuse();
        deletedPhotoKeys << data;
        // Nine FF bytes clear all photos. Any other key removes the first photo with that key, or
        // is refused if none matches, but the key is recorded either way.
        if (data == QByteArray(9, '\xFF')) {
            photos.clear();
            return true;
        }
        for (int i = 0; i < photos.size(); ++i)
            if (keyOf(photos[i].person, photos[i].seconds) == data) {
                photos.removeAt(i);
                return true;
            }
        return refuse();
    }
    case Cmd::ReadOperationLogs:
        if (data.size() != 2)
            return refuse();
        out = logPage(static_cast<std::uint8_t>(data.at(0)), static_cast<std::uint8_t>(data.at(1)), returnCode);
        return true;
    default:
        return false;
    }
}

QByteArray SimIdentity::photoListPage(std::uint8_t mode, int asked, std::uint8_t &returnCode)
{
    // For example, with 120 photos and 50 asked each time, 0x01 gives entries 0-49 and two 0x00
    // requests give 50-99 and then 100-119. A further 0x00 request gives a count of 0.
    if (mode == 0x01)
        m_photoCursor = 0;
    else if (mode == 0x00)
        m_photoCursor += m_photoPageLength;
    else if (mode != 0x10) {
        returnCode = 1;
        return {};
    }
    // The page is capped at 50 entries and at the photos left. max(0) keeps the count at 0 once
    // the cursor is past the end.
    const int n = std::max(0, std::min({asked, 50, static_cast<int>(photos.size()) - m_photoCursor}));
    m_photoPageLength = n;
    QByteArray out(1, static_cast<char>(n));
    for (int i = 0; i < n; ++i) {
        const Photo &p = photos[m_photoCursor + i];
        out.append(keyOf(p.person, p.seconds));
    }
    return out;
}

QByteArray SimIdentity::photoBlock(std::uint8_t mode, const QByteArray &key, std::uint8_t &returnCode)
{
    const Photo *photo = nullptr;
    // If two photos share a key, the last one is used.
    for (const Photo &p : photos)
        if (keyOf(p.person, p.seconds) == key)
            photo = &p;
    if (!photo) {
        returnCode = 1;
        return {};
    }
    // A new key restarts at block 0 whatever the mode, so block numbering belongs to one photo at
    // a time.
    if (mode == 0x01 || key != m_blockKey) {
        m_blockKey = key;
        m_block = 0;
    } else if (mode == 0x00) {
        ++m_block;
    } else if (mode != 0x10) {
        returnCode = 1;
        return {};
    }
    // For example, a 2500-byte image with photoBlockSize 1024 sends blocks 0 and 1 with flag 0.
    // Block 2 starts at 2048 and holds 452 bytes, and its flag is 1 because 2048 + 1024 reaches
    // past the end.
    const int size = std::max(1, photoBlockSize);
    const int from = m_block * size;
    const bool last = from + size >= photo->image.size();
    return QByteArray(1, static_cast<char>(last ? 1 : 0)) + photo->image.mid(from, size);
}

QByteArray SimIdentity::logPage(std::uint8_t mode, int asked, std::uint8_t &returnCode)
{
    if (mode == 0x01)
        m_logCursor = 0;
    else if (mode == 0x00)
        m_logCursor += m_logPageLength;
    else if (mode != 0x10) {
        returnCode = 1;
        return {};
    }
    // At most 8 entries go on a page. Each entry is 73 bytes: the operator, the seconds, and the
    // text cut or zero-padded to 64 bytes.
    const int n = std::max(0, std::min({asked, 8, static_cast<int>(logs.size()) - m_logCursor}));
    m_logPageLength = n;
    QByteArray out(1, static_cast<char>(n));
    for (int i = 0; i < n; ++i) {
        const LogEntry &e = logs[m_logCursor + i];
        appendU40(out, e.operatorNumber);
        appendU32(out, e.seconds);
        out.append(e.text.left(64).leftJustified(64, '\0'));
    }
    return out;
}

} // namespace velora::sim
