#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;

namespace velora {

// The communication log: one text file per day in Log/, named "yyyy-MM-dd.txt".
// A request line is the time "HH:mm:ss" followed by " XX" per byte; a response
// line is " XX" per byte. The day's file stays open between lines (a download
// writes two lines per page, and opening the file for each cost more than the
// page itself); each line is flushed to it at once, so the file is whole while
// a download runs. A file deleted or moved away meanwhile is opened anew at
// the next line. A log that cannot be written never fails an exchange: the
// failure is only remembered, for the window to tell the operator.
class CommLog {
public:
    explicit CommLog(QString logDir, const Clock &clock = Clock::system());
    ~CommLog();
    CommLog(const CommLog &) = delete;
    CommLog &operator=(const CommLog &) = delete;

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
    void appendLine(const QByteArray &line, const QDate &day);
    // The open file of the day, opened anew after a day change, a failed
    // write, or when the file was taken away; null when it cannot be opened.
    QFile *fileFor(const QDate &day);

    QString m_dir;
    const Clock &m_clock;
    int m_failedWrites = 0;
    bool m_failing = false;
    std::function<void(const QString &)> m_onFailure;
    std::unique_ptr<QFile> m_file;
    QDate m_fileDay;
};

} // namespace velora
