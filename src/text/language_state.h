#pragma once

#include <QString>

namespace velora {

// The language in use, one for the whole process. It changes only through
// ApplyLanguage and ApplyBuiltInLanguage; everything else reads a copy.
struct LanguageState {
    QString folder;  // where the language files are (AppDir)
    QString name;    // the selected language; empty: none, every text is its default
    int codePage = 0;
    QString fontName;
    int fontSize = 0;
    int fontCharSet = 0;  // kept for the language files' sake; fonts on Linux have no character set
    QString infoCaption;     // caption of information message boxes
    QString confirmCaption;  // caption of OK/Cancel confirmations
};

// The program's own texts and font, used until a language file is applied.
namespace BuiltInLanguage {
QString fontName();
constexpr int FontSize = 9;
constexpr int FontCharSet = 1;
QString infoCaption();
QString confirmCaption();
} // namespace BuiltInLanguage

// The built-in language over the given folder, in the system ANSI code page.
LanguageState BuiltInLanguageState(const QString &folder);

LanguageState CurrentLanguage();
void SetCurrentLanguage(const LanguageState &state);

// The file of the current language; empty when no language is selected.
QString CurrentLanguageFile();

// Shortcuts for the texts every message box needs.
QString InfoCaption();
QString ConfirmCaption();

} // namespace velora
