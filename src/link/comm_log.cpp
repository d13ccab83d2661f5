#include "link/comm_log.h"

#include <QDir>
#include <QFile>

namespace velora {

CommLog::CommLog(QString logDir, const Clock &clock) : m_dir(std::move(logDir)), m_clock(clock) {}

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
    QByteArray line = m_clock.now().time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    line.append(' ');
    line.append(hexBytes(bytes, count));
    line.append("\r\n");
    appendLine(line);
}

void CommLog::writeRequest(const QByteArray &bytes)
{
    writeRequest(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

void CommLog::writeResponse(const std::uint8_t *bytes, int count)
{
    QByteArray line = hexBytes(bytes, count);
    line.append("\r\n");
    appendLine(line);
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

void CommLog::appendLine(const QByteArray &line)
{
    QFile file(filePathFor(m_clock.now().date()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush()) {
        m_failing = false;
        return;
    }
    ++m_failedWrites;
    if (!m_failing && m_onFailure)
        m_onFailure(file.fileName());
    m_failing = true;
}

} // namespace velora
