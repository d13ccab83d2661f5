/*
 * Keeps the features in one flat byte array, each cut or padded to ScannerFeatureSize, with the
 * person numbers in a parallel list, so feature i starts at byte i times that size and personOf(i)
 * gives its owner.
 */
#include "personnel/match_cache.h"

#include "personnel/template_file.h"
#include "platform/fingerprint_scanner.h"

#include <QDir>
#include <QFile>

namespace velora {

void MatchCache::append(const QByteArray &feature, const QString &personNumber)
{
    if (isFull())
        return;
    QByteArray f = feature.left(ScannerFeatureSize);
    f.append(QByteArray(ScannerFeatureSize - f.size(), '\0'));
    m_features.append(f);
    m_persons << personNumber;
}

void MatchCache::clear()
{
    m_features.clear();
    m_persons.clear();
    m_loaded = false;
}

MatchCache::LoadResult MatchCache::load(FingerprintScanner &scanner, const QString &templateFolder,
                                        const std::function<void()> &pump, const std::function<bool()> &stopAsked,
                                        const std::function<void(int)> &progress)
{
    // Files are taken in name order. load adds to whatever the cache already holds and marks the
    // cache loaded even when its capacity stopped the reading early.
    const QStringList files = QDir(templateFolder).entryList({QStringLiteral("*.tmr")}, QDir::Files, QDir::Name);
    int done = 0;
    for (const QString &name : files) {
        if (isFull())
            break;
        if (pump)
            pump();
        if (stopAsked && stopAsked()) {
            clear();
            return LoadResult::Stopped;
        }
        const QString path = QDir(templateFolder).filePath(name);
        QFile file(path);
        QByteArray contents;
        if (file.open(QIODevice::ReadOnly))
            contents = file.read(4096);  // a template file is a few hundred bytes
        file.close();
        QByteArray feature1;
        QByteArray feature2;
        if (scanner.unpackFeatures(contents, &feature1, &feature2)) {
            // "1234_0.tmr": the person number is what stands before "_0.tmr".
            append(feature1, name.left(name.size() - 6));
        } else if (!DecodeTemplateFile(contents).hasTemplate()) {
            QFile::remove(path);
        }
        // The count includes every file looked at, whether it was skipped or deleted.
        if (progress)
            progress(++done);
    }
    m_loaded = true;
    return LoadResult::Loaded;
}

} // namespace velora
