#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velora {

// The lines of an INI text read once: sections in brackets, lines key=value,
// section and key names case-insensitive, lines starting with ';' are comments.
// A key found twice counts as written the first time.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(QStringList lines) : m_lines(std::move(lines)) {}

    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    // A decimal integer; the default when missing or not a number.
    int intValue(const QString &section, const QString &key, int defaultValue) const;
    // Any non-zero integer is true; the default when missing or not a number.
    bool boolValue(const QString &section, const QString &key, bool defaultValue) const;
    // The key=value pairs of one section (of every section of that name), in file order.
    QList<QPair<QString, QString>> section(const QString &section) const;

    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// An INI-format file read and written key by key. Files are written in UTF-8.
// The file is never held open: every read loads it, every write rewrites it
// with only that key changed (atomically, so a failed write leaves the old
// file). A missing file reads as empty; a file that exists but cannot be read
// as text (a folder, no permission, binary, UTF-16 without byte-order mark)
// also reads as empty, says why through load(), and is never written over.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    // The whole file, read once. error: why an existing file could not be read.
    IniDocument load(QString *error = nullptr) const;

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
    // file could not be read or written (error: why).
    bool setValue(const QString &section, const QString &key, const QString &value, QString *error = nullptr);
    // Writes several keys of one section in a single rewrite: either all of
    // them reach the file or none does (a schedule is never half saved).
    bool setValues(const QString &section, const QList<QPair<QString, QString>> &values, QString *error = nullptr);

    // Rewrites every occurrence of a key in every section of that name with
    // edit(old value); untouched when nothing changes. False when the file could
    // not be read or written (error: why).
    bool editValues(const QString &section, const QString &key, const std::function<QString(const QString &)> &edit,
                    QString *error = nullptr);

    // Decodes file bytes: UTF-16 with BOM, UTF-8 with or without BOM, and
    // otherwise the system ANSI code page (files written by older stations).
    static QString decode(const QByteArray &bytes);

private:
    QStringList readLines(QString *lineEnding = nullptr, QString *error = nullptr) const;
    bool writeLines(const QStringList &lines, const QString &eol, QString *error);

    QString m_path;
};

} // namespace velora
