#include "ui/language_font.h"

#include "text/language_state.h"

namespace velora {

QFont LanguageFont()
{
    const LanguageState language = CurrentLanguage();
    // Qt refuses point sizes below 1; the family alone is still worth taking.
    return QFont(language.fontName, language.fontSize > 0 ? language.fontSize : -1);
}

} // namespace velora
