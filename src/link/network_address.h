#pragma once

#include <QString>
#include <QtGlobal>

namespace velora {

// Where the station reaches a network terminal: its IPv4 address as the
// registry keeps it, optionally followed by ":port" for a terminal that does
// not listen on NETPort (several terminals behind one router, a simulated one).
struct NetworkEndpointAddress {
    QString host;
    quint16 port = 0;
};

// "host" or "host:port"; without a port the default (NETPort). The link never
// refuses what the registry holds: an entry written before addresses were
// checked connects as it always did.
NetworkEndpointAddress SplitNetworkAddress(const QString &text, quint16 defaultPort);

// What is wrong with an address typed for a network terminal.
enum class AddressProblem {
    None,
    Empty,
    NotAnAddress,  // not four numbers 0-255 separated by dots
    BadPort,       // ":port" is not a number from 1 to 65535
};
AddressProblem CheckNetworkAddress(const QString &text);

// An RS485 port number as the station numbers serial ports: 1 (COM1) and up.
constexpr int MaxSerialPortNumber = 255;
bool IsSerialPortNumber(const QString &text);

} // namespace velora
