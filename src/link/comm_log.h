#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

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

    static QByteArray hexBytes(const std::uint8_t *bytes, int count);

private:
    void appendLine(const QByteArray &line);

    QString m_dir;
    const Clock &m_clock;
    int m_failedWrites = 0;
};

} // namespace velora
