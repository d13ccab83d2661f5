#include "link/comm_log.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace velora {

CommLog::CommLog(QString logDir, const Clock &clock) : m_dir(std::move(logDir)), m_clock(clock) {}

CommLog::~CommLog() = default;

QByteArray CommLog::hexBytes(const std::uint8_t *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        out.append(' ');
        out.append(digits[bytes[i] >> 4]);
        out.append(digits[bytes[i] & 0x0F]);
    }
    return out;
}

void CommLog::writeRequest(const std::uint8_t *bytes, int count)
{
    // One reading of the clock for the stamp and the file's day (each reading asks the system for its time zone).
    const QDateTime now = m_clock.now();
    QByteArray line = now.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    line.append(' ');
    line.append(hexBytes(bytes, count));
    line.append("\r\n");
    appendLine(line, now.date());
}

void CommLog::writeRequest(const QByteArray &bytes)
{
    writeRequest(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

void CommLog::writeResponse(const std::uint8_t *bytes, int count)
{
    QByteArray line = hexBytes(bytes, count);
    line.append("\r\n");
    appendLine(line, m_clock.now().date());
}

void CommLog::writeResponse(const QByteArray &bytes)
{
    writeResponse(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

QString CommLog::filePathFor(const QDate &day) const
{
    return QDir(m_dir).filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
}

int CommLog::takeFailedWrites()
{
    const int n = m_failedWrites;
    m_failedWrites = 0;
    return n;
}

QFile *CommLog::fileFor(const QDate &day)
{
    if (m_file && m_fileDay == day) {
        // An operator who deletes or moves the log (or its folder) while the
        // station runs expects the next line in a file of that name again.
        struct stat st;
        if (::fstat(m_file->handle(), &st) == 0 && st.st_nlink > 0)
            return m_file.get();
    }
    m_file = std::make_unique<QFile>(filePathFor(day));
    m_fileDay = day;
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_file.reset();
        return nullptr;
    }
    return m_file.get();
}

void CommLog::appendLine(const QByteArray &line, const QDate &day)
{
    QFile *file = fileFor(day);
    if (file && file->write(line) == line.size() && file->flush()) {
        m_failing = false;
        return;
    }
    // Opened anew at the next line: a full disk may have room again by then.
    m_file.reset();
    ++m_failedWrites;
    if (!m_failing && m_onFailure)
        m_onFailure(filePathFor(day));
    m_failing = true;
}

} // namespace velora
