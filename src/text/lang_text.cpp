/*
 * Looks up translated texts in the current language file and falls back to built-in defaults.
 * LangText reads the file again on every call. LanguageSection reads one section once into a hash
 * and answers later lookups from memory. Both send every lookup to the active
 * LanguageLookupRecorder, if there is one, before they resolve it. The final choice between the
 * stored value and the default is made in LanguageValue for both paths, so they agree on missing
 * keys, empty values and the length cut.
 */
#include "text/lang_text.h"

#include "text/lang_value.h"
#include "text/language_state.h"
#include "common/ini_file.h"

namespace velora {

namespace {

// Builds the key that holds a whole item list, e.g. "ComboBox1" gives "ComboBox1.Items.Text".
QString ItemsKey(const QString &controlName)
{
    return controlName + QStringLiteral(".Items.Text");
}

// Only the most recently constructed recorder is active. A newer recorder takes over from an older
// one, and the older one then records nothing more.
LanguageLookupRecorder *activeRecorder = nullptr;

void Record(const QString &section, const QString &key, const QString &defaultText)
{
    // When no recorder is alive, lookups are not written down anywhere.
    if (activeRecorder)
        activeRecorder->record(section, key, defaultText);
}

} // namespace

QString LangText(const QString &section, const QString &key, const QString &defaultText)
{
    // The lookup is recorded even when no language is selected, so a recorder also sees keys a
    // complete file would need.
    Record(section, key, defaultText);
    // The current language is copied under its lock each time, so a language change takes effect
    // on the next call.
    const QString file = CurrentLanguageFile();
    if (file.isEmpty())
        return LanguageValue(std::nullopt, defaultText);
    return LanguageValue(IniFile(file).value(section, key), defaultText);
}

QStringList LangItems(const QString &section, const QString &controlName, const QStringList &currentItems)
{
    // The current items go in as the default in joined form. A missing key therefore splits back
    // to the same list, e.g. {"A","B"} becomes "A\r\nB\r\n" and then {"A","B"}.
    return SplitItemText(LangText(section, ItemsKey(controlName), JoinItemText(currentItems)));
}

LanguageSection::LanguageSection(const QString &section) : m_name(section)
{
    const QString file = CurrentLanguageFile();
    if (file.isEmpty())
        return;
    // Like a single lookup, the first of several equal keys counts.
    for (const auto &[key, value] : IniFile(file).section(section)) {
        // Keys are folded here and again in stored(), so "Caption" and "caption" find the same
        // value.
        const QString folded = key.toCaseFolded();
        if (!m_values.contains(folded))
            m_values.insert(folded, value);
    }
}

std::optional<QString> LanguageSection::stored(const QString &key) const
{
    const auto found = m_values.constFind(key.toCaseFolded());
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

QString LanguageSection::text(const QString &key, const QString &defaultText) const
{
    // Recording happens on each lookup, not when the section is read, so the recorder sees only
    // the keys actually asked for.
    Record(m_name, key, defaultText);
    return LanguageValue(stored(key), defaultText);
}

QStringList LanguageSection::items(const QString &controlName, const QStringList &currentItems) const
{
    return SplitItemText(text(ItemsKey(controlName), JoinItemText(currentItems)));
}

LanguageLookupRecorder::LanguageLookupRecorder()
{
    activeRecorder = this;
}

LanguageLookupRecorder::~LanguageLookupRecorder()
{
    // The check keeps a recorder that was replaced by a newer one from unhooking the newer one
    // when it is destroyed.
    if (activeRecorder == this)
        activeRecorder = nullptr;
}

void LanguageLookupRecorder::record(const QString &section, const QString &key, const QString &defaultText)
{
    m_lookups.append({section, key, defaultText});
}

} // namespace velora
