/*
 * Translates between the registry's COM numbers and device paths by the three rules of
 * SerialPortMap. numberFor applies a mapping first, then the fixed ttyS numbers, then counts free
 * numbers through the system's list. probeOrder and pathFor are both built on numberFor, so all
 * three agree on which path has which number. fromSection builds the mapping from configuration
 * key and value pairs.
 */
#include "platform/serial_port_map.h"

#include <QRegularExpression>

namespace velora {

namespace {
constexpr int kFirstFreeNumber = 9;

int ttySNumber(const QString &path)
{
    static const QRegularExpression re(QStringLiteral("^/dev/ttyS(\\d+)$"));
    const auto m = re.match(path);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // Only ttyS0 to ttyS7 have fixed numbers: /dev/ttyS3 gives 4, while /dev/ttyS8 gives 0,
    // meaning no fixed number.
    return ok && n < 8 ? n + 1 : 0;
}
} // namespace

int SerialPortMap::numberFor(const QString &path, const QStringList &systemPorts) const
{
    for (auto it = m_mapped.cbegin(); it != m_mapped.cend(); ++it)
        if (it.value() == path)
            return it.key();
    // A ttyS port keeps its fixed number only when no mapping claims it. With COM4 mapped to
    // /dev/ttyUSB0, /dev/ttyS3 falls through to free numbering.
    if (const int n = ttySNumber(path); n != 0 && !m_mapped.contains(n))
        return n;
    // Unmapped ports take the free numbers from 9 on, in the system's order.
    int next = kFirstFreeNumber;
    for (const QString &p : systemPorts) {
        bool taken = false;
        for (auto it = m_mapped.cbegin(); it != m_mapped.cend(); ++it)
            taken = taken || it.value() == p;
        // Skips ports already numbered by a mapping or by the ttyS rule. A ttyS port whose number
        // a mapping took still competes for a free number.
        if (taken || (ttySNumber(p) != 0 && !m_mapped.contains(ttySNumber(p))))
            continue;
        // Numbers held by mappings are skipped. With 9 mapped and system ports ttyUSB0 and
        // ttyUSB1, they get 10 and 11.
        while (m_mapped.contains(next))
            ++next;
        if (p == path)
            return next;
        ++next;
    }
    // A path that is neither mapped, nor ttyS0 to ttyS7, nor listed by the system has no number.
    return 0;
}

QList<SerialPortMap::Port> SerialPortMap::probeOrder(const QStringList &systemPorts) const
{
    QList<Port> ports;
    for (const QString &path : systemPorts)
        if (const int n = numberFor(path, systemPorts); n != 0)
            ports.append({n, path});
    // QMap iterates by ascending key, so unlisted mapped ports follow in number order.
    for (auto it = m_mapped.cbegin(); it != m_mapped.cend(); ++it)
        if (!systemPorts.contains(it.value()))
            ports.append({it.key(), it.value()});
    return ports;
}

QString SerialPortMap::pathFor(int number, const QStringList &systemPorts) const
{
    if (number <= 0)
        return {};
    if (m_mapped.contains(number))
        return m_mapped.value(number);
    for (const QString &path : systemPorts)
        if (numberFor(path, systemPorts) == number)
            return path;
    // Numbers 1 to 8 still resolve when the system does not list the port, e.g. 3 gives
    // /dev/ttyS2.
    if (number <= 8)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    return {};
}

SerialPortMap SerialPortMap::fromSection(const QList<QPair<QString, QString>> &keyValues)
{
    static const QRegularExpression re(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    SerialPortMap map;
    for (const auto &[key, value] : keyValues) {
        const auto m = re.match(key.trimmed());
        bool ok = false;
        const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        const QString path = value.trimmed();
        // Keys such as COM0 or COMx, and empty paths, are ignored; a repeated number keeps the
        // later path.
        if (ok && n > 0 && !path.isEmpty())
            map.setMapped(n, path);
    }
    return map;
}

} // namespace velora
