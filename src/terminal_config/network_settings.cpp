/*
 * Converts the terminal's 27-byte network block to and from NetworkSettings, and parses and
 * formats the address text the dialog shows. It also runs the dialog's read and write on a
 * terminal. A write starts from the block last read and replaces only the ticked fields through
 * ApplyNetworkEdit; if any field does not parse, the write is refused before a link opens. After a
 * successful write, a changed IP goes into the FingerClient table and, for terminals reached over
 * Tcp, into the in-memory list, keeping any port already registered.
 */
#include "terminal_config/network_settings.h"

#include "link/command_codes.h"
#include "link/network_address.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/tdm.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/model_firmware.h"

#include <QStringList>

namespace velora {

namespace {

// Appends the bytes in array order, which is what places each field at its fixed offset in encode.
template <std::size_t N> void put(QByteArray &out, const std::array<std::uint8_t, N> &bytes)
{
    for (std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
}

// Reads N bytes starting at at; decode calls it only after checking the size, so every index is in
// range.
template <std::size_t N> void take(const QByteArray &in, int at, std::array<std::uint8_t, N> &bytes)
{
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<std::uint8_t>(in.at(at + static_cast<int>(i)));
}

// Only ASCII hex digits count; any other character, including non-Latin-1 ones, gives -1.
int hexDigit(QChar c)
{
    const char l = c.toLatin1();
    if (l >= '0' && l <= '9')
        return l - '0';
    if (l >= 'a' && l <= 'f')
        return l - 'a' + 10;
    if (l >= 'A' && l <= 'F')
        return l - 'A' + 10;
    return -1;
}

} // namespace

// Fields are appended in the block's byte order. The port goes high byte first, so 5010 (0x1392)
// becomes 0x13 then 0x92.
QByteArray NetworkSettings::encode() const
{
    QByteArray out;
    put(out, ip);
    put(out, mask);
    put(out, mac);
    put(out, gateway);
    put(out, serverIp);
    out.append(static_cast<char>(byte22));
    out.append(static_cast<char>(serverPort >> 8));
    out.append(static_cast<char>(serverPort & 0xFF));
    out.append(static_cast<char>(workMode));
    out.append(static_cast<char>(byte26));
    return out;
}

std::optional<NetworkSettings> NetworkSettings::decode(const QByteArray &bytes)
{
    // Longer input is accepted; bytes after index 26 are ignored.
    if (bytes.size() < Size)
        return std::nullopt;
    NetworkSettings s;
    take(bytes, 0, s.ip);
    take(bytes, 4, s.mask);
    take(bytes, 8, s.mac);
    take(bytes, 14, s.gateway);
    take(bytes, 18, s.serverIp);
    s.byte22 = static_cast<std::uint8_t>(bytes.at(22));
    // Rebuilds the big-endian port: bytes 0x13 and 0x92 give 5010.
    s.serverPort = static_cast<std::uint16_t>((std::uint8_t(bytes.at(23)) << 8) | std::uint8_t(bytes.at(24)));
    s.workMode = static_cast<std::uint8_t>(bytes.at(25));
    s.byte26 = static_cast<std::uint8_t>(bytes.at(26));
    return s;
}

std::optional<std::array<std::uint8_t, 4>> ParseIpv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> address{};
    bool allOnes = true;
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        // Digits only, and at most three of them, so toInt yields at most 999, which the next
        // check catches.
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const int value = part.toInt();
        if (value > 255)
            return std::nullopt;
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        allOnes = allOnes && value == 255;
    }
    if (allOnes)
        return std::nullopt;
    return address;
}

std::optional<std::array<std::uint8_t, 6>> ParseMac(const QString &text)
{
    // Exactly 17 characters: six pairs and five separators.
    if (text.size() != 17)
        return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (int pair = 0; pair < 6; ++pair) {
        // Pair k starts at 3k (0, 3, …, 15), and its separator follows at 3k+2.
        const int at = pair * 3;
        const int high = hexDigit(text.at(at));
        const int low = hexDigit(text.at(at + 1));
        if (high < 0 || low < 0)
            return std::nullopt;
        // The separator may be any character that cannot be taken for a digit.
        if (pair < 5 && hexDigit(text.at(at + 2)) >= 0)
            return std::nullopt;
        // "1A" gives 1*16+10 = 26.
        mac[static_cast<std::size_t>(pair)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

QString FormatIpv4(const std::array<std::uint8_t, 4> &a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

QString FormatMac(const std::array<std::uint8_t, 6> &mac)
{
    QStringList pairs;
    for (std::uint8_t b : mac)
        pairs << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char('-'));
}

MessageKey InvalidFieldMessage(NetworkField field)
{
    switch (field) {
    case NetworkField::Ip:
        return Msg::InvalidIp;
    case NetworkField::Gateway:
        return Msg::InvalidGateway;
    case NetworkField::Mask:
        return Msg::InvalidMask;
    case NetworkField::Mac:
        return Msg::InvalidMac;
    case NetworkField::ServerIp:
        return Msg::InvalidServerIp;
    }
    // Reached only for a value outside the enum's listed cases.
    return Msg::InvalidIp;
}

std::optional<NetworkSettings> ApplyNetworkEdit(const NetworkSettings &read, const NetworkEdit &edit,
                                                NetworkField *invalid)
{
    // Works on a copy, so a failure returns nothing and the block that was read stays as it was.
    NetworkSettings block = read;
    // An unticked field (no text) keeps the copied value. Ticked text is trimmed and parsed, and a
    // failure records its field in *invalid when a pointer is given.
    auto address = [&](const std::optional<QString> &text, NetworkField field, std::array<std::uint8_t, 4> &into) {
        if (!text)
            return true;
        const auto parsed = ParseIpv4(text->trimmed());
        if (!parsed) {
            if (invalid)
                *invalid = field;
            return false;
        }
        into = *parsed;
        return true;
    };
    // Short-circuiting stops at the first bad field, so *invalid names the first failing one in
    // the order ip, gateway, mask, mac, serverIp.
    if (!address(edit.ip, NetworkField::Ip, block.ip) || !address(edit.gateway, NetworkField::Gateway, block.gateway) ||
        !address(edit.mask, NetworkField::Mask, block.mask))
        return std::nullopt;
    if (edit.mac) {
        const auto mac = ParseMac(edit.mac->trimmed());
        if (!mac) {
            if (invalid)
                *invalid = NetworkField::Mac;
            return std::nullopt;
        }
        block.mac = *mac;
    }
    if (!address(edit.serverIp, NetworkField::ServerIp, block.serverIp))
        return std::nullopt;
    if (edit.workMode)
        block.workMode = static_cast<std::uint8_t>(*edit.workMode);
    // The port is overwritten whatever was ticked, so a port read from the terminal is never
    // written back.
    block.serverPort = NetworkSettings::StationServerPort;
    return block;
}

bool ReadNetworkSettings(TerminalSession &session, NetworkSettings *settings)
{
    ResponseBuffer r;
    std::optional<NetworkSettings> read;
    if (session.request(Cmd::ReadNetworkSettings, {}, r) && r.isSuccessfulReplyTo(Cmd::ReadNetworkSettings))
        read = NetworkSettings::decode(QByteArray(reinterpret_cast<const char *>(r.data()), r.dataLength()));
    if (!read) {
        session.log(MessageText(Msg::ReadNetworkFailed));
        return false;
    }
    *settings = *read;
    return true;
}

bool WriteNetworkSettings(TerminalSession &session, const NetworkSettings &settings)
{
    ResponseBuffer r;
    const bool ok = session.request(Cmd::WriteNetworkSettings, settings.encode(), r) &&
                    r.isSuccessfulReplyTo(Cmd::WriteNetworkSettings);
    session.log(MessageText(ok ? Msg::WriteNetworkDone : Msg::WriteNetworkFailed));
    return ok;
}

std::optional<NetworkSettings> ReadNetworkCommand(TerminalSession &session, int row)
{
    std::optional<NetworkSettings> read;
    RunOnTerminal(session, row, [&](TerminalSession &s) {
        TerminalList &list = s.list();
        if (!GetTerminalModel(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        // The model is logged and nothing is read; the row's reachability is left unchanged.
        if (ModelHasCapability(s.current.model, CapNoNetworkSettings)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        NetworkSettings settings;
        const bool ok = ReadNetworkSettings(s, &settings);
        list.markReachable(s.current.row, ok);
        if (ok)
            read = settings;
        return ok;
    });
    return read;
}

NetworkWrite WriteNetworkCommand(TerminalSession &session, int row, const NetworkSettings &read,
                                 const NetworkEdit &edit, const TDM *db, NetworkField *invalid)
{
    // Returns before validation, so *invalid is not set.
    if (!edit.any())
        return NetworkWrite::NothingTicked;
    // Checked before the link opens: input that cannot be sent needs no terminal.
    const std::optional<NetworkSettings> block = ApplyNetworkEdit(read, edit, invalid);
    if (!block)
        return NetworkWrite::Invalid;
    const TerminalOutcome outcome = RunOnTerminal(session, row, [&](TerminalSession &s) {
        const bool ok = WriteNetworkSettings(s, *block);
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
    // Busy is reported as NotOpened, so the caller handles both the same way.
    if (outcome == TerminalOutcome::NotOpened || outcome == TerminalOutcome::Busy)
        return NetworkWrite::NotOpened;
    OperatorSurface &surface = session.surface();
    if (outcome == TerminalOutcome::Failed) {
        surface.notice(MessageText(Msg::NetworkNotWritten));
        return NetworkWrite::Failed;
    }
    // The registered address follows the terminal only when its IP address
    // was changed: a terminal reached through another address (a port
    // forward, a tunnel) stays reachable after its gateway or mask changes.
    const bool ipChanged = edit.ip.has_value() && block->ip != read.ip;
    // Over Rs485 the new IP is neither stored nor put in the list.
    if (ipChanged && session.current.endpoint.linkMode != LinkMode::Rs485) {
        // A terminal registered with its port after the address keeps that
        // port: the new address is the terminal's, its port does not change.
        QString address = FormatIpv4(block->ip);
        const NetworkEndpointAddress registered = SplitNetworkAddress(session.list().row(row).address, 0);
        if (registered.port != 0)
            address += QLatin1Char(':') + QString::number(registered.port);
        bool stored = true;
        // Without a database the table is not touched and stored stays true, so the
        // address-changed line is still logged.
        if (db) {
            QSqlQuery q = db->run(QStringLiteral("Update FingerClient set IPAddress=:IPAddress where Clientid=:Clientid"),
                                  {address, static_cast<qlonglong>(session.current.terminalId)});
            // A failed update shows the database's error, yet the list may still be updated and
            // the result stays Written.
            stored = q.isActive();
            if (!stored)
                surface.notice(db->explain(q.lastError()));
        }
        // Only a terminal the station dials is reached at that address in this run.
        if (session.current.endpoint.linkMode == LinkMode::Tcp)
            session.list().setAddress(session.current.row, address);
        if (stored)
            session.log(MessageText(Msg::RegisteredAddressChanged).replace(QStringLiteral("%s"), address));
    }
    // Shown after every successful write, whether or not the address changed.
    surface.notice(MessageText(Msg::NetworkWrittenRestart));
    return NetworkWrite::Written;
}

} // namespace velora
