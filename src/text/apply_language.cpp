/*
 * Switches the current LanguageState in two steps: folder and name are stored first so
 * LanguageSection reads the new language, then the options and message captions read from it are
 * stored with a second SetCurrentLanguage. Numeric options pass through ReadNumber, which keeps
 * the earlier value and records the key when the text is not an integer.
 */
#include "text/apply_language.h"

#include "text/lang_text.h"
#include "text/language_state.h"
#include "common/code_page.h"

namespace velora {

namespace {

// Example: FontSize text 12 sets 12; text 12pt leaves target unchanged and appends FontSize to
// rejected.
void ReadNumber(const LanguageSection &options, const QString &key, const QString &defaultText, int *target,
                QStringList &rejected)
{
    bool ok = false;
    const int number = options.text(key, defaultText).toInt(&ok);
    if (ok)
        *target = number;
    else
        rejected.append(key);
}

void ReadMessageCaptions(LanguageState *state)
{
    const LanguageSection message(QStringLiteral("Message"));
    state->infoCaption = message.text(QStringLiteral("MsgCaption1"), BuiltInLanguage::infoCaption());
    state->confirmCaption = message.text(QStringLiteral("MsgCaption2"), BuiltInLanguage::confirmCaption());
}

} // namespace

bool ApplyLanguage(const QString &folder, const QString &languageName, QStringList *rejectedKeys)
{
    // Starts from the current state so fields not read here carry over.
    LanguageState next = CurrentLanguage();
    next.folder = folder;
    next.name = languageName;
    // The code page is set to the system ANSI one for the first switch, before the file's PageCode
    // is read.
    next.codePage = CodePage::systemAnsi();
    // The options below are read from the new file.
    SetCurrentLanguage(next);

    QStringList rejected;
    const LanguageSection options(QStringLiteral("LanguageOptions"));
    int pageCode = next.codePage;
    ReadNumber(options, QStringLiteral("PageCode"), QStringLiteral("0"), &pageCode, rejected);
    // A PageCode of 0, also the default when the key is absent, means the system ANSI code page; a
    // rejected PageCode leaves pageCode at the system ANSI value set above, giving the same
    // result.
    next.codePage = pageCode == 0 ? CodePage::systemAnsi() : pageCode;
    next.fontName = options.text(QStringLiteral("FontName"), BuiltInLanguage::fontName());
    ReadNumber(options, QStringLiteral("FontSize"), QString::number(BuiltInLanguage::FontSize), &next.fontSize,
               rejected);
    ReadNumber(options, QStringLiteral("FontCharSet"), QString::number(BuiltInLanguage::FontCharSet),
               &next.fontCharSet, rejected);
    ReadMessageCaptions(&next);
    SetCurrentLanguage(next);

    if (rejectedKeys)
        *rejectedKeys = rejected;
    return rejected.isEmpty();
}

void ApplyBuiltInLanguage(const QString &folder)
{
    SetCurrentLanguage(BuiltInLanguageState(folder));
}

// Reads the captions from the current language's Message section, leaving the rest of the state
// unchanged.
void ReloadMessageCaptions()
{
    LanguageState next = CurrentLanguage();
    ReadMessageCaptions(&next);
    SetCurrentLanguage(next);
}

} // namespace velora
