#pragma once

#include "text/apply_language.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace velora::test {

// A station folder holding language files written byte for byte.
class LanguageFolder {
public:
    QString path() const { return m_dir.path(); }

    void write(const QString &fileName, const QByteArray &bytes) const
    {
        QFile file(m_dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Writes language + ".ini" and makes it the current language.
    void use(const QString &language, const QByteArray &bytes) const
    {
        write(language + QStringLiteral(".ini"), bytes);
        ApplyLanguage(path(), language);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace velora::test
