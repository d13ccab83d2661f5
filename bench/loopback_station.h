#pragma once

#include "link/terminal_server.h"
#include "platform/serial_port_map.h"
#include "quiet_surface.h"
#include "session/terminal_session.h"
#include "store/terminal_list.h"

#include <memory>

namespace velora::bench {

// The station's side of one network terminal (number 1, id 1) on TCP loopback,
// with an operator who says yes and looks away.
struct LoopbackStation {
    QuietSurface surface;
    TerminalList list;
    LinkTimeouts timeouts;
    SerialPortMap ports;
    TerminalServer server{nullptr};
    std::unique_ptr<TerminalSession> session;

    explicit LoopbackStation(int port)
    {
        timeouts.netPort = port;
        TerminalRow row;
        row.clientNumber = row.clientId = QStringLiteral("1");
        row.clientName = QStringLiteral("bench");
        row.linkMode = QStringLiteral("1");  // TCP
        row.address = QStringLiteral("127.0.0.1");
        list.appendRow(row);
        session = std::make_unique<TerminalSession>(list, surface, timeouts,
                                                    LinkSet::standard(nullptr, timeouts, ports, server));
        session->select(0);
    }
};

} // namespace velora::bench
