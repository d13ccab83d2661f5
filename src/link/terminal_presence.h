#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace velora {

// What the station's server tells the terminal list. Called on the main thread
// only; the server thread never waits for it: an identification is posted to
// the main thread, and frames of that connection are dropped until the list
// has answered.
class TerminalPresence {
public:
    struct Entry {
        QString terminalNumber;  // "机器编号"
        QString terminalId;      // "机器序列号", decimal
    };

    virtual ~TerminalPresence() = default;

    // A terminal identified itself. When the list holds a terminal with this id
    // (decimal text), it is marked connected with the peer address and the time,
    // and its number and id are returned; otherwise nothing is.
    virtual std::optional<Entry> terminalConnected(const QString &terminalId, const QString &peerAddress,
                                                   const QDateTime &at) = 0;
    // The connection of an identified terminal closed.
    virtual void terminalDisconnected(const QString &terminalId, const QDateTime &at) = 0;
    // Something went wrong inside the server: the running operation should stop
    // after its current terminal, as if Stop had been pressed.
    virtual void serverFault() {}
};

} // namespace velora
