/*
 * Small test helpers: hex text turned into bytes, a wait that keeps processing events until a
 * deadline, and a TerminalPresence that records every call. That presence answers a connect only
 * for ids registered beforehand with addTerminal.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace velora::test {

QByteArray bytes(const char *hex)
{
    // Spaces are removed before decoding, so "A5 00 38" gives three bytes.
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is checked before the deadline, so one that already holds returns true even
    // with timeoutMs 0. Events are processed on each pass so that sockets and timers on this
    // thread can move on.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

std::optional<TerminalPresence::Entry> RecordingPresence::terminalConnected(const QString &terminalId,
                                                                            const QString &peerAddress, const QDateTime &)
{
    calls.append({QStringLiteral("connected"), terminalId, peerAddress});
    // An unknown id is still recorded as a "connected" call before nullopt is returned.
    if (!m_known.contains(terminalId))
        return std::nullopt;
    return Entry{m_known.value(terminalId), terminalId};
}

void RecordingPresence::terminalDisconnected(const QString &terminalId, const QDateTime &)
{
    calls.append({QStringLiteral("disconnected"), terminalId, {}});
}

int RecordingPresence::count(const QString &kind) const
{
    int n = 0;
    // Counts calls by kind, so count("connected") includes connects from ids that were refused.
    for (const Call &c : calls)
        n += c.kind == kind;
    return n;
}

} // namespace velora::test
