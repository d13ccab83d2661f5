#pragma once

#include "link/terminal_presence.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

namespace velora::test {

// Bytes from hex text such as "A5 00 00 00 00 38 00 00 93 D6".
QByteArray bytes(const char *hex);

// Processes events until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Stands in for the terminal list: knows some terminal ids and records every
// call the server makes.
class RecordingPresence final : public TerminalPresence {
public:
    struct Call {
        QString kind;  // "connected", "disconnected", "fault"
        QString terminalId;
        QString peerAddress;
    };

    void addTerminal(const QString &terminalId, const QString &terminalNumber) { m_known.insert(terminalId, terminalNumber); }
    std::optional<Entry> terminalConnected(const QString &terminalId, const QString &peerAddress,
                                           const QDateTime &at) override;
    void terminalDisconnected(const QString &terminalId, const QDateTime &at) override;
    void serverFault() override { calls.append({QStringLiteral("fault"), {}, {}}); }

    int count(const QString &kind) const;
    QList<Call> calls;

private:
    QMap<QString, QString> m_known;
};

} // namespace velora::test
