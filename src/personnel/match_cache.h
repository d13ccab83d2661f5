#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace velora {

class FingerprintScanner;

// The features the station knows, each with the person number it belongs to,
// for the check that a finger being enrolled is not someone else's already.
// It lives for the program's run: loaded from the template files at most once
// and grown by every local enrollment.
class MatchCache {
public:
    static constexpr int Capacity = 10000;

    bool isLoaded() const { return m_loaded; }
    int size() const { return static_cast<int>(m_persons.size()); }
    bool isFull() const { return size() >= Capacity; }
    // The features one after the other, as the scanner's matcher takes them.
    const QByteArray &features() const { return m_features; }
    QString personOf(int index) const { return m_persons.value(index); }

    // Appends a feature (cut or padded to the scanner's feature size) unless full.
    void append(const QByteArray &feature, const QString &personNumber);
    void clear();

    // Reads every template file of the folder into the cache, the first feature
    // of each, while it has room. Before each file pump() runs and stopAsked()
    // is asked: Stop empties the cache and leaves it unloaded. A file that holds
    // no template by the station's own reading is deleted; one the scanner's
    // library cannot unpack although the station reads it is only passed over,
    // so that no terminal-made template is lost. progress gets the files done.
    enum class LoadResult { Loaded, Stopped };
    LoadResult load(FingerprintScanner &scanner, const QString &templateFolder,
                    const std::function<void()> &pump, const std::function<bool()> &stopAsked,
                    const std::function<void(int done)> &progress = {});

private:
    QByteArray m_features;
    QStringList m_persons;
    bool m_loaded = false;
};

} // namespace velora
