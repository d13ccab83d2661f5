/*
 * Parses and checks the text that names a network terminal or a serial port. SplitNetworkAddress
 * never rejects its text and only takes a port when it is valid, while CheckNetworkAddress judges
 * the same text, cut at the same last colon, for input checking.
 */
#include "link/network_address.h"

#include <QRegularExpression>

namespace velora {

namespace {

// Splits at the last colon when what follows it is digits; the port text may be
// out of range, the caller decides.
bool splitPort(const QString &text, QString *host, QString *port)
{
    // Without a colon nothing is written and false comes back; otherwise host and port get the
    // text on either side of the last colon, whatever the port text holds.
    const int colon = static_cast<int>(text.lastIndexOf(QLatin1Char(':')));
    if (colon < 0)
        return false;
    *host = text.left(colon);
    *port = text.mid(colon + 1);
    return true;
}

bool isPortNumber(const QString &text, quint16 *port)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    // Five digits still pass the pattern, so the range does the rest: "65536" and "0" fail, "080"
    // gives 80.
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

bool isIpv4(const QString &text)
{
    static const QRegularExpression quad(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = quad.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

} // namespace

NetworkEndpointAddress SplitNetworkAddress(const QString &text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    QString host;
    QString portText;
    quint16 port = 0;
    if (splitPort(trimmed, &host, &portText) && isPortNumber(portText, &port))
        return {host.trimmed(), port};
    return {trimmed, defaultPort};
}

AddressProblem CheckNetworkAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return AddressProblem::Empty;
    // Host starts as the whole text, so text without a colon is checked as it stands; the address
    // is judged before the port, so "abc:99999" is NotAnAddress.
    QString host = trimmed;
    QString portText;
    quint16 port = 0;
    const bool hasPort = splitPort(trimmed, &host, &portText);
    if (!isIpv4(host))
        return AddressProblem::NotAnAddress;
    if (hasPort && !isPortNumber(portText, &port))
        return AddressProblem::BadPort;
    return AddressProblem::None;
}

bool IsSerialPortNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return false;
    const int value = trimmed.toInt();
    return value >= 1 && value <= MaxSerialPortNumber;
}

} // namespace velora
