#pragma once

// A desktop fingerprint scanner for the tests, behind the same layer as the
// maker's library. Each capture takes the next entry of a script: a finger
// (any number naming it) or NoFinger; when the script has run out the scanner
// stays empty. A feature names its finger in bytes 1-8 and carries the press
// number as its quality in byte 0, so features of one finger match each other
// and nothing else.
#include "personnel/template_file.h"
#include "platform/fingerprint_scanner.h"

#include <QDataStream>
#include <QFile>
#include <QList>
#include <QtEndian>

namespace velora::test {

class SimulatedScanner final : public FingerprintScanner {
public:
    static constexpr qint64 NoFinger = -1;

    int devices = 1;
    bool openFails = false;
    std::optional<QString> identityText = QStringLiteral("GK6-SIM");
    QList<qint64> script;
    int captures = 0;
    int opened = 0;
    int closed = 0;

    // One press of a finger as the enrollment expects it: the finger, still
    // there a moment later, then lifted.
    static QList<qint64> press(qint64 finger) { return {finger, finger, NoFinger}; }
    // Two presses of a finger: a whole enrollment.
    static QList<qint64> enrollment(qint64 finger) { return press(finger) + press(finger); }

    static QByteArray featureOf(qint64 finger, int quality)
    {
        QByteArray f(ScannerFeatureSize, '\0');
        f[0] = static_cast<char>(quality);
        qToBigEndian(finger, f.data() + 1);
        for (int i = 9; i < ScannerFeatureUsed; ++i)
            f[i] = static_cast<char>((finger * 31 + i) & 0xFF);
        return f;
    }
    static qint64 fingerOf(const QByteArray &feature) { return qFromBigEndian<qint64>(feature.constData() + 1); }

    int findDevices() override { return devices; }
    bool openDevice(int) override
    {
        ++opened;
        return !openFails;
    }
    std::optional<QString> identity(int) override { return identityText; }
    bool captureImage(int) override
    {
        ++captures;
        m_current = script.isEmpty() ? NoFinger : script.takeFirst();
        if (m_current != NoFinger)
            m_last = m_current;
        return m_current != NoFinger;
    }
    std::optional<QByteArray> extractFeature(int) override
    {
        if (m_current == NoFinger)
            return std::nullopt;
        return featureOf(m_current, 40 + (++m_presses % 50));
    }
    bool saveImage(const QString &bmpPath) override
    {
        QFile file(bmpPath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(bitmapOf(m_last));
        return true;
    }
    bool match(const QByteArray &a, const QByteArray &b, int) override { return fingerOf(a) == fingerOf(b); }
    int matchMany(const QByteArray &feature, const QByteArray &cache, int count, int) override
    {
        for (int i = 0; i < count; ++i)
            if (fingerOf(cache.mid(i * ScannerFeatureSize, ScannerFeatureSize)) == fingerOf(feature))
                return i;
        return -1;
    }
    bool unpackFeatures(const QByteArray &file, QByteArray *feature1, QByteArray *feature2) override
    {
        const TemplateFileContent content = DecodeTemplateFile(file);
        if (!content.hasTemplate())
            return false;
        *feature1 = content.templateBytes.left(ScannerFeatureUsed).leftJustified(ScannerFeatureSize, '\0');
        *feature2 = content.templateBytes.mid(ScannerFeatureUsed).leftJustified(ScannerFeatureSize, '\0');
        return true;
    }
    void closeDevice(int) override { ++closed; }

    // A small grey-scale picture of ridges (24-bit bitmap file), different for each finger.
    static QByteArray bitmapOf(qint64 finger)
    {
        const int w = 64, h = 80, rowBytes = w * 3;
        QByteArray pixels;
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const int dx = x - w / 2, dy = y - h / 2;
                const int ridge = ((dx * dx + dy * dy + int(finger % 7) * 40) / (60 + int(finger % 5) * 10)) % 2;
                const char v = static_cast<char>(ridge ? 60 : 220);
                pixels.append(v).append(v).append(v);
            }
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        s.writeRawData("BM", 2);
        s << quint32(54 + pixels.size()) << quint32(0) << quint32(54);
        s << quint32(40) << qint32(w) << qint32(h) << quint16(1) << quint16(24) << quint32(0)
          << quint32(rowBytes * h) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
        s.writeRawData(pixels.constData(), static_cast<int>(pixels.size()));
        return out;
    }

private:
    qint64 m_current = NoFinger;
    qint64 m_last = 0;
    int m_presses = 0;
};

} // namespace velora::test
