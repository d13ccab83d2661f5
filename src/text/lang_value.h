#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velora {

// A language value holds at most this many UTF-16 units; longer values are cut.
constexpr int LanguageValueLimit = 511;

// The text a lookup yields for a stored value (nullopt when the key is
// missing): the stored value, or the default for a missing key, cut to the
// limit with its \r\n escapes turned into line breaks; the default itself when
// that comes out empty.
QString LanguageValue(const std::optional<QString> &stored, const QString &defaultText);

// Turns every four-character escape \r\n into CR LF. Escapes at the very
// beginning yield no line break.
QString ExpandLineBreakEscapes(const QString &text);

// An item list as one text: every item followed by CR LF.
QString JoinItemText(const QStringList &items);
// The items of such a text, split at CR LF, CR or LF; a final line break does
// not start another item.
QStringList SplitItemText(const QString &text);

} // namespace velora
