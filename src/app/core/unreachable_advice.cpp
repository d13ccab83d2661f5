/*
 * Turns a failed connection into advice by the terminal's link mode, and finds which terminal-list
 * row a caption-prefixed message line names. Each mode's advice is a message key filled with that
 * row's address, serial port or the station's NETPort and settings file path. Serial advice looks
 * the port number up in the configured and system ports and checks that the device file exists, so
 * the text names the step that failed.
 */
#include "app/core/unreachable_advice.h"

#include "app/core/station.h"
#include "link/network_address.h"
#include "platform/serial_port.h"
#include "text/messages.h"

#include <QFileInfo>

namespace velora {

namespace Msg {
// Each key pairs a message name with its built-in text; MessageText produces the text for the
// station's language.
inline constexpr MessageKey AdviceUsbSerial{
    "MsgAdviceUsbSerial", u"请检查连接线、终端是否开机，以及本用户能否打开串口（dialout 组）"};
inline constexpr MessageKey AdviceNetwork{
    "MsgAdviceNetwork", u"%1 端口 %2 没有应答：请检查终端是否开机、终端列表中的地址，以及端口（%3 中的 NETPort，或在地址后加“:端口”）"};
inline constexpr MessageKey AdviceSerialNoDevice{
    "MsgAdviceSerialNoDevice", u"串口 %1 在本机没有对应的设备：请在 %2 的 [SerialPorts] 下加一行 COM%1=/dev/...，指向适配器的设备"};
inline constexpr MessageKey AdviceSerialMissing{
    "MsgAdviceSerialMissing", u"串口 %1 对应的 %2 不存在：请在 %3 的 [SerialPorts] 下加一行 COM%1=/dev/...，指向适配器的设备"};
inline constexpr MessageKey AdviceSerialOpen{
    "MsgAdviceSerialOpen", u"串口 %1（%2）无法打开：请检查本用户能否打开它（dialout 组），以及有没有其他程序占用它"};
inline constexpr MessageKey AdviceUsbDrive{
    "MsgAdviceUsbDrive", u"/dev/sr0、/dev/sr1 等设备中没有U盘式终端应答：请检查连接线、终端是否开机，以及本用户能否打开这些设备（cdrom 组）"};
inline constexpr MessageKey AdviceNotListening{
    "MsgAdviceNotListening", u"本站无法在端口 %1 上监听，终端无法拨入：请关闭占用该端口的程序，或修改 %2 中的 NETPort 后重新启动"};
inline constexpr MessageKey AdviceNotDialedIn{
    "MsgAdviceNotDialedIn", u"终端还没有拨入：请检查它拨入的是本站的地址和端口 %1（%2 中的 NETPort）"};
inline constexpr MessageKey AdviceLinkMode{
    "MsgAdviceLinkMode", u"连接方式 %1 无效：请用“修改终端”重新选择连接方式"};
} // namespace Msg

QString UnreachableAdvice(const Station &station, const TerminalRow &row)
{
    const QString settingsFile = station.appDir.settingsFile();
    const int port = station.settings.NETPort;
    // A link mode that is not a number becomes 0 through toInt and gets the first case's advice,
    // not the default one.
    switch (row.linkMode.toInt()) {
    case 0:
        return MessageText(Msg::AdviceUsbSerial);
    case 1: {
        // NETPort is the fallback when the address carries no port of its own.
        const NetworkEndpointAddress to = SplitNetworkAddress(row.address, static_cast<quint16>(port));
        return MessageText(Msg::AdviceNetwork).arg(to.host).arg(to.port).arg(settingsFile);
    }
    case 2: {
        // The address of a serial terminal holds the COM port number.
        const int number = row.address.trimmed().toInt();
        const QString path = station.settings.serialPorts.pathFor(number, SerialPortProvider::system().systemPorts());
        // Empty means neither the settings nor the system map that number to a device.
        if (path.isEmpty())
            return MessageText(Msg::AdviceSerialNoDevice).arg(number).arg(settingsFile);
        if (!QFileInfo::exists(path))
            return MessageText(Msg::AdviceSerialMissing).arg(number).arg(path, settingsFile);
        // The device exists, so the failure lies in opening it.
        return MessageText(Msg::AdviceSerialOpen).arg(number).arg(path);
    }
    case 3:
        return MessageText(Msg::AdviceUsbDrive);
    case 4:
        // Which advice applies depends on whether the station could listen at all.
        if (!station.server.isListening())
            return MessageText(Msg::AdviceNotListening).arg(port).arg(settingsFile);
        return MessageText(Msg::AdviceNotDialedIn).arg(port).arg(settingsFile);
    default:
        return MessageText(Msg::AdviceLinkMode).arg(row.linkMode);
    }
}

int RowOfCaptionedLine(const Station &station, const QString &line, const QString &text)
{
    if (!line.endsWith(text))
        return -1;
    // For text "X" and line "Gate 1X", the caption looked for is "Gate 1"; the first row with that
    // exact caption wins.
    const QString caption = line.chopped(text.size());
    // A line that is only the text names no terminal.
    if (caption.isEmpty())
        return -1;
    for (int row = 0; row < station.list.rowCount(); ++row)
        if (station.list.row(row).caption() == caption)
            return row;
    return -1;
}

} // namespace velora
