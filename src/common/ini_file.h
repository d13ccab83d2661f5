#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace velora {

// An INI-format file read and written key by key: sections in brackets, lines
// key=value, section and key names case-insensitive, lines starting with ';'
// are comments. Files are written in UTF-8. The file is never held open: every read loads it, every write
// rewrites it with only that key changed (atomically, so a failed write leaves
// the old file). A missing or unreadable file reads as empty.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }

    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    // A decimal integer; the default when missing or not a number.
    int intValue(const QString &section, const QString &key, int defaultValue) const;
    // Any non-zero integer is true; the default when missing or not a number.
    bool boolValue(const QString &section, const QString &key, bool defaultValue) const;

    // The key=value pairs of one section, in file order.
    QList<QPair<QString, QString>> section(const QString &section) const;

    // Writes one key, creating the file and section when missing. False when the
    // file could not be written.
    bool setValue(const QString &section, const QString &key, const QString &value);

    // Decodes file bytes: UTF-16 with BOM, UTF-8 with or without BOM, and
    // otherwise the system ANSI code page (files written by older stations).
    static QString decode(const QByteArray &bytes);

private:
    QStringList readLines(QString *lineEnding = nullptr) const;

    QString m_path;
};

} // namespace velora
