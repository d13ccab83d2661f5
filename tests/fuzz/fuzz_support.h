// What the fuzz entries of the file readers share.
#pragma once

#include "common/code_page.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iconv.h>
#include <vector>

namespace velora::fuzz {

// A broken expectation ends the run, so the fuzzer keeps the input.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// The files live in memory where the system offers it: the reader opens the
// file for every key, and a written key is synced to disk.
inline const QTemporaryDir &folder()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/velora-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/velora-fuzz-XXXXXX"));
    return dir;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A high surrogate without its low one, or a low one alone.
inline bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Keeps the conversion modules of the code pages loaded for the whole run: the
// system would otherwise load and unload one for every conversion, which is
// most of the time spent per input.
inline void pinCodePages(std::initializer_list<int> codePages)
{
    static auto *pinned = new std::vector<iconv_t>;  // never freed, so never reported as lost
    for (int codePage : codePages) {
        const QByteArray name = CodePage::iconvName(codePage);
        if (!name.isEmpty())
            pinned->push_back(iconv_open("UTF-16LE", name.constData()));
    }
}

} // namespace velora::fuzz
