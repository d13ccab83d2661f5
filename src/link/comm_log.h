#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

namespace velora {

// The communication log: one text file per day in Log/, named "yyyy-MM-dd.txt".
// A request line is the time "HH:mm:ss" followed by " XX" per byte; a response
// line is " XX" per byte. Each write opens, appends one line and closes the
// file. A log that cannot be written never fails an exchange: the failure is
// only remembered, for the window to tell the operator.
class CommLog {
public:
    explicit CommLog(QString logDir, const Clock &clock = Clock::system());

    void writeRequest(const std::uint8_t *bytes, int count);
    void writeRequest(const QByteArray &bytes);
    void writeResponse(const std::uint8_t *bytes, int count);
    void writeResponse(const QByteArray &bytes);

    QString filePathFor(const QDate &day) const;
    QString logDir() const { return m_dir; }

    // Writes that could not be made since the last call; the counter is cleared.
    int takeFailedWrites();
    // Told (with the file) at the first failed write after a good one, so the
    // operator hears of a log that stopped working once, not per frame.
    void setFailureHandler(std::function<void(const QString &file)> handler) { m_onFailure = std::move(handler); }

    static QByteArray hexBytes(const std::uint8_t *bytes, int count);

private:
    void appendLine(const QByteArray &line);

    QString m_dir;
    const Clock &m_clock;
    int m_failedWrites = 0;
    bool m_failing = false;
    std::function<void(const QString &)> m_onFailure;
};

} // namespace velora
