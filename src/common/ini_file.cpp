/*
 * Reads and rewrites INI text as a list of lines, with no parsed tree. IniFile::readLines decodes
 * the whole file into lines, and IniDocument walks those lines with isSectionLine and
 * splitKeyLine. Each IniFile getter loads a fresh IniDocument on every call. The writers read the
 * lines again, change them in place through putValue or an edit callback, and hand them to
 * writeLines. writeLines saves through QSaveFile in UTF-8, using the line ending the file already
 * had. A read error stops each writer before anything is written, so an unreadable file is not
 * replaced.
 */
#include "common/ini_file.h"

#include "common/code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace velora {

namespace {

// Takes a line that is already trimmed. name receives the text between '[' and the first ']',
// trimmed, so "[ Main ] ; note" gives "Main" and the text after ']' is ignored. "[]" also passes,
// with an empty name.
bool isSectionLine(const QString &trimmed, QString *name)
{
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('[')))
        return false;
    const int close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

// Fails for blank lines, ';' comments, section lines, and lines where '=' is missing or comes
// first, so "=x" is not a key. The first '=' splits the line, so "a=b=c" gives key "a" and value
// "b=c", with both halves trimmed.
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return false;
    const int eq = trimmed.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = trimmed.left(eq).trimmed();
    *value = trimmed.mid(eq + 1).trimmed();
    return true;
}

// Section and key names are compared case-insensitively by every lookup and write in this file.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The order of the tests matters: first a UTF-16 byte-order mark, then the UTF-8 one, then whether
// the bytes are valid UTF-8 as they stand. Only bytes that pass none of these go through the
// system ANSI code page. A byte-order mark is cut off before decoding.
QString IniFile::decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                      QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (CodePage::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return CodePage::decode(bytes, CodePage::systemAnsi());
}

// lineEnding starts as CRLF, so a missing or unreadable file is later written with CRLF. A missing
// file returns no lines and leaves error untouched, which the writers take as an empty file to
// create. The other failures here set error.
QStringList IniFile::readLines(QString *lineEnding, QString *error) const
{
    if (lineEnding)
        *lineEnding = QStringLiteral("\r\n");
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (QFileInfo(m_path).isDir()) {
        if (error)
            *error = QStringLiteral("it is a folder");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    QString text = decode(bytes);
    // No INI text holds a NUL: such a file is binary, or UTF-16 without its byte-order mark.
    if (text.contains(QChar(0))) {
        if (error)
            *error = QStringLiteral("it is not a text file (binary, or UTF-16 without a byte-order mark)");
        return {};
    }
    // LF is kept only when the text has line feeds and no CRLF at all. A file mixing both, or with
    // a single line, is written back with CRLF.
    if (lineEnding)
        *lineEnding = text.contains(QLatin1Char('\n')) && !text.contains(QLatin1String("\r\n")) ? QStringLiteral("\n")
                                                                                          : QStringLiteral("\r\n");
    // Every CR is dropped, not only those before a LF, so no line keeps a trailing '\r'.
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line ending leaves an empty last element after the split. Dropping it lets
    // writeLines, which adds one ending after the last line, give back the same text: "a\nb\n"
    // becomes ["a","b"], which is written as "a\nb\n".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

IniDocument IniFile::load(QString *error) const
{
    return IniDocument(readLines(nullptr, error));
}

// inside follows the latest section line. Pairs are collected from every section with that name,
// in file order, and keys before the first section line are not returned.
QList<QPair<QString, QString>> IniDocument::section(const QString &sectionName) const
{
    QList<QPair<QString, QString>> pairs;
    bool inside = false;
    for (const QString &line : m_lines) {
        QString name, key, value;
        if (isSectionLine(line.trimmed(), &name))
            inside = sameName(name, sectionName);
        else if (inside && splitKeyLine(line, &key, &value))
            pairs.append({key, value});
    }
    return pairs;
}

// Returns on the first matching key in file order. A duplicate further down, even in a later
// section of the same name, is not reached.
std::optional<QString> IniDocument::value(const QString &sectionName, const QString &key) const
{
    bool inside = false;
    for (const QString &line : m_lines) {
        QString name, k, v;
        if (isSectionLine(line.trimmed(), &name))
            inside = sameName(name, sectionName);
        else if (inside && splitKeyLine(line, &k, &v) && sameName(k, key))
            return v;
    }
    return std::nullopt;
}

QString IniDocument::value(const QString &sectionName, const QString &key, const QString &defaultValue) const
{
    return value(sectionName, key).value_or(defaultValue);
}

// The value was trimmed by splitKeyLine. An empty value or text such as "12a" fails toInt and
// yields the default.
int IniDocument::intValue(const QString &sectionName, const QString &key, int defaultValue) const
{
    const auto text = value(sectionName, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? n : defaultValue;
}

// Parses with toInt as well, so "1" and "-3" are true and "0" is false, while "true" or "yes" give
// the default.
bool IniDocument::boolValue(const QString &sectionName, const QString &key, bool defaultValue) const
{
    const auto text = value(sectionName, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

// Each IniFile getter reads and decodes the file again and drops the load error, so an unreadable
// file reads like an empty one. To read several keys, load once and query the IniDocument.
QList<QPair<QString, QString>> IniFile::section(const QString &sectionName) const
{
    return load().section(sectionName);
}

std::optional<QString> IniFile::value(const QString &sectionName, const QString &key) const
{
    return load().value(sectionName, key);
}

QString IniFile::value(const QString &sectionName, const QString &key, const QString &defaultValue) const
{
    return load().value(sectionName, key, defaultValue);
}

int IniFile::intValue(const QString &sectionName, const QString &key, int defaultValue) const
{
    return load().intValue(sectionName, key, defaultValue);
}

bool IniFile::boolValue(const QString &sectionName, const QString &key, bool defaultValue) const
{
    return load().boolValue(sectionName, key, defaultValue);
}

// Every line, the last one included, is followed by eol, and the bytes are UTF-8 without a
// byte-order mark whatever encoding was read. An empty list gives a file holding just one line
// ending.
bool IniFile::writeLines(const QStringList &lines, const QString &eol, QString *error)
{
    QSaveFile file(m_path);
    const QByteArray bytes = (lines.join(eol) + eol).toUtf8();
    // Unbuffered: a buffered write fails only when commit() flushes it, and
    // QSaveFile then renames the cut-off file over the old one (a full disk).
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // Discards the temporary file, so the file on disk stays as it was before this call.
    file.cancelWriting();
    if (error)
        *error = file.errorString();
    return false;
}

// A single pair goes through setValues, so it gets the same read, insert and single rewrite.
bool IniFile::setValue(const QString &sectionName, const QString &key, const QString &value, QString *error)
{
    return setValues(sectionName, {{key, value}}, error);
}

namespace {

// Searches only the first section with that name and stops at the next section line. A key found
// there is replaced in place by key=value, spelled as the caller gave it. Otherwise the new line
// goes right after the last key line of the section, before trailing blank or comment lines, or
// straight under the section line if the section has no keys. Example: "[A]","x=1","","[B]" with
// key y gives "[A]","x=1","y=…","","[B]". With no such section, a blank line (if the last line is
// not blank), the section line and the key are appended.
void putValue(QStringList &lines, const QString &sectionName, const QString &key, const QString &value)
{
    const QString newLine = key + QLatin1Char('=') + value;

    int sectionStart = -1;
    int insertAt = -1;
    bool written = false;
    for (int i = 0; i < lines.size() && !written; ++i) {
        QString name, k, v;
        if (isSectionLine(lines[i].trimmed(), &name)) {
            if (sectionStart >= 0)
                break;  // end of our section
            if (sameName(name, sectionName)) {
                sectionStart = i;
                insertAt = i + 1;
            }
        } else if (sectionStart >= 0 && splitKeyLine(lines[i], &k, &v)) {
            if (sameName(k, key)) {
                lines[i] = newLine;
                written = true;
            } else {
                insertAt = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionStart >= 0) {
            lines.insert(insertAt, newLine);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
            lines.append(newLine);
        }
    }
}

} // namespace

// Every pair is applied to one list of lines before the single writeLines call, so the file gets
// all of them or keeps its old content. A later pair with an earlier pair's key replaces it in the
// list.
bool IniFile::setValues(const QString &sectionName, const QList<QPair<QString, QString>> &values, QString *error)
{
    QString eol, readError;
    QStringList lines = readLines(&eol, &readError);
    if (!readError.isEmpty()) {
        // Writing now would replace every other setting with these keys.
        if (error)
            *error = readError;
        return false;
    }
    for (const auto &[key, value] : values)
        putValue(lines, sectionName, key, value);
    return writeLines(lines, eol, error);
}

// Unlike putValue, this visits every section of that name and every occurrence of the key, calling
// edit once for each. A changed line is rebuilt from the key as spelled in the file, '=' and the
// edited value, which drops any spaces around '='.
bool IniFile::editValues(const QString &sectionName, const QString &key,
                         const std::function<QString(const QString &)> &edit, QString *error)
{
    QString eol, readError;
    QStringList lines = readLines(&eol, &readError);
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        return false;
    }
    bool inside = false, changed = false;
    for (QString &line : lines) {
        QString name, k, v;
        if (isSectionLine(line.trimmed(), &name)) {
            inside = sameName(name, sectionName);
        } else if (inside && splitKeyLine(line, &k, &v) && sameName(k, key)) {
            const QString edited = edit(v);
            if (edited != v) {
                line = k + QLatin1Char('=') + edited;
                changed = true;
            }
        }
    }
    // When no value changed, including when the key is absent, the result is true and the file is
    // not rewritten.
    return !changed || writeLines(lines, eol, error);
}

} // namespace velora
