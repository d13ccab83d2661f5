#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velora {

// The text of a key in a section of the current language file; the default
// when there is no language, no file, no such key or an empty value.
QString LangText(const QString &section, const QString &key, const QString &defaultText);

// A list's items from the key controlName + ".Items.Text", replaced as a whole;
// the current items when the key is missing.
QStringList LangItems(const QString &section, const QString &controlName, const QStringList &currentItems);

// One section of the current language file, read once. Relabelling a window
// looks up hundreds of keys; reading the file for each would be wasted work.
// Its answers are those of LangText at the time it was read.
class LanguageSection {
public:
    explicit LanguageSection(const QString &section);

    QString name() const { return m_name; }
    QString text(const QString &key, const QString &defaultText) const;
    QStringList items(const QString &controlName, const QStringList &currentItems) const;

private:
    std::optional<QString> stored(const QString &key) const;

    QString m_name;
    QHash<QString, QString> m_values;  // by case-folded key
};

// One lookup the program made: where, and the built-in text it stood ready with.
struct LanguageLookup {
    QString section;
    QString key;
    QString defaultText;
};

// While a recorder lives, every lookup (LangText, LangItems, LanguageSection)
// is written down in it. This is how the station learns which keys a window or
// dialog reads, and so which keys a complete language file must hold. One
// recorder at a time, on the main thread.
class LanguageLookupRecorder {
public:
    LanguageLookupRecorder();
    ~LanguageLookupRecorder();
    LanguageLookupRecorder(const LanguageLookupRecorder &) = delete;
    LanguageLookupRecorder &operator=(const LanguageLookupRecorder &) = delete;

    const QList<LanguageLookup> &lookups() const { return m_lookups; }
    void record(const QString &section, const QString &key, const QString &defaultText);

private:
    QList<LanguageLookup> m_lookups;
};

} // namespace velora
