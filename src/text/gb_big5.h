#pragma once

#include <QByteArray>

namespace velora {

// Double-byte text converted pair by pair between GB2312 and Big5. A byte
// below 128 is copied; a byte of 128 or more forms a pair with the byte after
// it, whatever that is; a pair the table does not know is kept, and a lone
// first byte at the end is dropped.
QByteArray GbToBig5(const QByteArray &gbText);
QByteArray Big5ToGb(const QByteArray &big5Text);

// How many pairs each direction knows.
int GbToBig5TableSize();
int Big5ToGbTableSize();

// Names exchanged with terminals that take neither UTF-8 nor native names are
// converted only on a Traditional-Chinese (Big5, code page 950) system:
// GbToBig5 for what a terminal sends, Big5ToGb for what it is sent.
bool GbBig5ConversionApplies();

} // namespace velora
