/*
 * Sets up simulated network terminals and a terminal session over them for the tests. The
 * constructor first picks a free loopback port for timeouts.netPort. For each index it then
 * creates a SimTerminal and a TerminalRow in list, and unless the index is in `absent`, a
 * SimTcpServer that listens at 127.0.0.(i+1) on that one shared port. The session is created last,
 * from list, surface, timeouts and the standard link set. After that, requests counts the logged
 * requests that carry a given command byte, and tickOnly sets which rows are ticked.
 */
#pragma once

#include "link/command_codes.h"
#include "session/terminal_session.h"
#include "link/terminal_server.h"
#include "platform/serial_port_map.h"
#include "recording_surface.h"
#include "sim_transports.h"
#include "store/terminal_list.h"

#include <QTcpServer>
#include <memory>
#include <vector>

namespace velora::test {

// Network terminals on 127.0.0.1, .2, ... of one port, each with a simulated
// terminal behind it unless left out, and a session over them.
struct SimFleet {
    RecordingSurface surface;
    TerminalList list;
    LinkTimeouts timeouts;
    SerialPortMap ports;
    TerminalServer server{nullptr};
    std::vector<std::unique_ptr<sim::SimTerminal>> terminals;
    // Kept index-aligned with terminals: an absent terminal still gets a null entry, so servers[i]
    // always belongs to terminals[i].
    std::vector<std::unique_ptr<sim::SimTcpServer>> servers;
    std::unique_ptr<TerminalSession> session;

    SimFleet(int count, std::initializer_list<int> absent = {})
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        timeouts.netPort = probe.serverPort();
        probe.close();
        timeouts.netRespTimeoutSec = 1;
        for (int i = 0; i < count; ++i) {
            terminals.push_back(std::make_unique<sim::SimTerminal>());
            // Ids start at 101: terminal 0 gets 101 and terminal 2 gets 103, and the row's
            // clientId repeats that number.
            terminals.back()->config().terminalId = static_cast<std::uint32_t>(101 + i);
            TerminalRow row;
            row.clientNumber = QString::number(i + 1);
            row.clientName = QStringLiteral("T%1").arg(i + 1);
            row.clientId = QString::number(101 + i);
            row.linkMode = QStringLiteral("1");
            row.address = QStringLiteral("127.0.0.%1").arg(i + 1);
            list.appendRow(row);
            // The null entry is pushed before the absent check, so the `continue` below still
            // leaves servers in step with terminals.
            servers.push_back(nullptr);
            if (std::find(absent.begin(), absent.end(), i) != absent.end())
                continue;
            servers.back() = std::make_unique<sim::SimTcpServer>(*terminals.back());
            servers.back()->listen(static_cast<quint16>(timeouts.netPort), row.address);
        }
        // Built only after every row and server exists.
        session = std::make_unique<TerminalSession>(list, surface, timeouts, LinkSet::standard(nullptr, timeouts, ports, server));
    }

    int requests(int terminal, std::uint8_t command) const
    {
        int n = 0;
        // Byte 5 of each logged request is taken as its command code, the same offset the
        // configuration tests read.
        for (const QByteArray &r : terminals[static_cast<size_t>(terminal)]->requestLog())
            n += static_cast<std::uint8_t>(r.at(5)) == command;
        return n;
    }
    void tickOnly(std::initializer_list<int> rows)
    {
        // Rows not named are unticked. tickOnly({1}) on three rows leaves only row 1 ticked.
        for (int i = 0; i < list.rowCount(); ++i)
            list.setTicked(i, std::find(rows.begin(), rows.end(), i) != rows.end());
    }
};

} // namespace velora::test
