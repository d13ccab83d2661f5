#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velora {

// The desktop fingerprint scanner as the station drives it for local
// enrollment: find and open it, capture images, extract and match features.
// The scanner maker's library does the work; a simulated scanner stands in
// for it in the tests. Every feature is ScannerFeatureSize bytes, of which the
// first ScannerFeatureUsed carry the fingerprint.
constexpr int ScannerFeatureSize = 256;
constexpr int ScannerFeatureUsed = 169;
// The matching level the editor asks for.
constexpr int ScannerMatchLevel = 9;

class FingerprintScanner {
public:
    virtual ~FingerprintScanner() = default;

    // How many scanners are attached; more than 0 means one is there.
    virtual int findDevices() = 0;
    // Opens the scanner of that index; false when it cannot be opened.
    virtual bool openDevice(int index) = 0;
    // The scanner's identity text, nothing when it cannot be read.
    virtual std::optional<QString> identity(int index) = 0;
    // Captures into the scanner's image buffer: true when a finger lay on it.
    virtual bool captureImage(int index) = 0;
    // The feature of the last captured image, nothing when none could be made.
    virtual std::optional<QByteArray> extractFeature(int sensorParameter) = 0;
    // Writes the last captured image as a bitmap file; false when it could not.
    virtual bool saveImage(const QString &bmpPath) = 0;
    // Whether two features come from the same finger.
    virtual bool match(const QByteArray &feature1, const QByteArray &feature2, int level) = 0;
    // The index of an entry of cache (count features one after the other) that
    // matches the feature, or a negative number when none does.
    virtual int matchMany(const QByteArray &feature, const QByteArray &cache, int count, int level) = 0;
    // The two features a template file's contents carry; false when it holds none.
    virtual bool unpackFeatures(const QByteArray &templateFile, QByteArray *feature1, QByteArray *feature2) = 0;
    virtual void closeDevice(int index) = 0;
};

// The sensor parameter feature extraction needs, from the identity text.
int ScannerSensorParameter(const QString &identity);

// The scanner maker's library, looked for in the station folder first and
// then where the system keeps libraries, and loaded while the program runs.
// Nothing (and why in *why) when it is not installed or lacks one of the
// functions the station calls: the editor then treats the scanner as absent.
std::unique_ptr<FingerprintScanner> LoadScannerLibrary(const QString &appDir, QString *why = nullptr);

} // namespace velora
