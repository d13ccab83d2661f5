/*
 * Packs a password of up to six decimal digits into three bytes, with the digit count in the high
 * nibble and the value in the low 20 bits, and unpacks it again.
 */
#include "terminal_config/password_code.h"

namespace velora {

bool PasswordCodeCarries(const QString &text)
{
    if (text.size() > 6)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QByteArray PasswordCode(const QString &text)
{
    if (text.isEmpty() || !PasswordCodeCarries(text))
        return QByteArray(3, char(0xFF));
    const quint32 value = text.toUInt();  // at most 999999: fits in 20 bits
    // Example: "123" gives 3 << 20 | 123 = 0x30007B, sent as 30 00 7B.
    const quint32 code = (quint32(text.size()) << 20) | value;
    QByteArray out;
    out.append(char(code >> 16));
    out.append(char(code >> 8));
    out.append(char(code));
    return out;
}

QString PasswordFromCode(const char *data)
{
    const auto *b = reinterpret_cast<const unsigned char *>(data);
    if (b[0] == 0xFF)
        return {};
    const int digits = b[0] >> 4;
    if (digits == 0)
        return {};
    const quint32 value = (quint32(b[0] & 0x0F) << 16) | (quint32(b[1]) << 8) | b[2];
    const QString text = QString::number(value);
    // The digit count brings back leading zeros: 30 00 07 decodes to "7", which is padded to
    // "007".
    if (text.size() >= digits)
        return text.right(digits);
    return text.rightJustified(digits, QLatin1Char('0'));
}

} // namespace velora
