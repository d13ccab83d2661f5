#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

// How terminals carry a password of up to six digits in three bytes: the high
// nibble holds the number of digits, the other 20 bits the value, so leading
// zeros survive ("0012" travels as 40 00 0C). An empty password is FF FF FF.
// Used by the parameters block, the person layouts and the flash-disk files.

// True when text can travel this way: empty, or one to six decimal digits.
bool PasswordCodeCarries(const QString &text);
// The three bytes of text; FF FF FF for an empty or uncarriable text (check
// PasswordCodeCarries first where a refusal must reach the operator).
QByteArray PasswordCode(const QString &text);
// The password text of three bytes (data points at least three bytes).
QString PasswordFromCode(const char *data);

} // namespace velora
