#include "common/ini_file.h"

#include "common/code_page.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace velora {

namespace {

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

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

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

QStringList IniFile::readLines(QString *lineEnding) const
{
    if (lineEnding)
        *lineEnding = QStringLiteral("\r\n");
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text = decode(bytes);
    if (lineEnding)
        *lineEnding = text.contains(QLatin1Char('\n')) && !text.contains(QLatin1String("\r\n")) ? QStringLiteral("\n")
                                                                                          : QStringLiteral("\r\n");
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QPair<QString, QString>> IniFile::section(const QString &sectionName) const
{
    QList<QPair<QString, QString>> pairs;
    bool inside = false;
    for (const QString &line : readLines()) {
        QString name, key, value;
        if (isSectionLine(line.trimmed(), &name))
            inside = sameName(name, sectionName);
        else if (inside && splitKeyLine(line, &key, &value))
            pairs.append({key, value});
    }
    return pairs;
}

std::optional<QString> IniFile::value(const QString &sectionName, const QString &key) const
{
    for (const auto &[k, v] : section(sectionName))
        if (sameName(k, key))
            return v;
    return std::nullopt;
}

QString IniFile::value(const QString &sectionName, const QString &key, const QString &defaultValue) const
{
    return value(sectionName, key).value_or(defaultValue);
}

int IniFile::intValue(const QString &sectionName, const QString &key, int defaultValue) const
{
    const auto text = value(sectionName, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? n : defaultValue;
}

bool IniFile::boolValue(const QString &sectionName, const QString &key, bool defaultValue) const
{
    const auto text = value(sectionName, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

bool IniFile::setValue(const QString &sectionName, const QString &key, const QString &value)
{
    QString eol;
    QStringList lines = readLines(&eol);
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

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = (lines.join(eol) + eol).toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace velora
