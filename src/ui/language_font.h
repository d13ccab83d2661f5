#pragma once

#include <QFont>

namespace velora {

// The font of the current language (FontName, FontSize). Its character set has
// no counterpart in Qt: the family decides which scripts a font covers.
QFont LanguageFont();

} // namespace velora
