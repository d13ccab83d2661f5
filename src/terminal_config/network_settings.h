#pragma once

#include "text/messages.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace velora {

class TDM;
class TerminalSession;

// The terminal's own network settings ("设置网络参数"): commands 0x3A/0x3B,
// 27 bytes in the same order both ways.
struct NetworkSettings {
    static constexpr int Size = 27;
    // The port of the station's server for terminals that dial in, always written.
    static constexpr std::uint16_t StationServerPort = 5010;

    std::array<std::uint8_t, 4> ip{};        // bytes 0-3
    std::array<std::uint8_t, 4> mask{};      // 4-7
    std::array<std::uint8_t, 6> mac{};       // 8-13
    std::array<std::uint8_t, 4> gateway{};   // 14-17
    std::array<std::uint8_t, 4> serverIp{};  // 18-21
    std::uint8_t byte22 = 0;                 // kept as read
    std::uint16_t serverPort = StationServerPort;  // 23-24, big-endian
    std::uint8_t workMode = 0;               // 25: 0 server, 1 client
    std::uint8_t byte26 = 0;                 // kept as read

    QByteArray encode() const;
    // Nothing when fewer than 27 bytes came.
    static std::optional<NetworkSettings> decode(const QByteArray &bytes);
};

// Four dot-separated decimal numbers 0-255, nothing else (no shortened or
// hexadecimal forms); 255.255.255.255 is refused like the platform's parser refuses it.
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(const QString &text);
// Six pairs of hexadecimal digits with one separator of any kind between them
// ("00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e", "00.1A.2B.3C.4D.5E").
std::optional<std::array<std::uint8_t, 6>> ParseMac(const QString &text);
QString FormatIpv4(const std::array<std::uint8_t, 4> &address);
// Upper-case pairs joined by "-".
QString FormatMac(const std::array<std::uint8_t, 6> &mac);

// The dialog's fields in the order they are checked; each carries its text
// only when its box is ticked.
enum class NetworkField { Ip, Gateway, Mask, Mac, ServerIp };
struct NetworkEdit {
    std::optional<QString> ip, gateway, mask, mac, serverIp;
    std::optional<int> workMode;
    bool any() const { return ip || gateway || mask || mac || serverIp || workMode; }
};
MessageKey InvalidFieldMessage(NetworkField field);

// The block to write: the one read with the ticked fields replaced and bytes
// 23-24 set to 5010. Nothing (and the first invalid field) when one ticked
// field does not read; the block is then never half changed.
std::optional<NetworkSettings> ApplyNetworkEdit(const NetworkSettings &read, const NetworkEdit &edit,
                                                NetworkField *invalid = nullptr);

// Msg123 on failure.
bool ReadNetworkSettings(TerminalSession &session, NetworkSettings *settings);
// Msg37 or Msg36.
bool WriteNetworkSettings(TerminalSession &session, const NetworkSettings &settings);

// Opening the dialog: the model (a model without network settings gets the
// Msg99 line), then the settings; the row is marked by the outcome. Nothing
// when the dialog does not open.
std::optional<NetworkSettings> ReadNetworkCommand(TerminalSession &session, int row);

enum class NetworkWrite {
    NothingTicked,  // nothing sent, the dialog closes
    Invalid,        // a ticked field does not read; nothing sent, the dialog stays
    NotOpened,      // the link did not open; the dialog stays
    Failed,         // the terminal refused or did not answer (Msg57 box, row unreachable)
    Written,        // Msg58 box; FingerClient holds the new address unless over RS485
};
// S_OK. `db` may be null (no database: the registry keeps its address).
NetworkWrite WriteNetworkCommand(TerminalSession &session, int row, const NetworkSettings &read,
                                 const NetworkEdit &edit, const TDM *db, NetworkField *invalid = nullptr);

} // namespace velora
