#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

// Conversions between 8-bit texts in a Windows code page (936 GBK, 950 Big5,
// 1252 Western, ...) and Unicode, through the system's iconv. Terminals keep
// names as bytes in such code pages, so the station never sends them UTF-8
// unless the terminal expects it.
namespace CodePage {

constexpr int Utf8 = 65001;
constexpr int DefaultSystemAnsi = 936;

// The code page that stands for the "system ANSI code page" of the terminals'
// world: a setting of the station, 936 unless configured otherwise.
int systemAnsi();
void setSystemAnsi(int codePage);

// The iconv name of a Windows code page number ("CP936" for 936); empty when
// the system cannot convert it.
QByteArray iconvName(int codePage);
bool isSupported(int codePage);

// Bytes that cannot be decoded become U+FFFD; characters that cannot be encoded
// become '?'. Neither conversion ever fails as a whole.
QString decode(const QByteArray &bytes, int codePage);
QByteArray encode(const QString &text, int codePage);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray &bytes);

} // namespace CodePage

} // namespace velora
