/*
 * Loads the scanner maker's shared library while the program runs and drives it through the
 * FingerprintScanner interface. LoadScannerLibrary tries the station folder first, then the bare
 * library name, and keeps the first candidate that both loads and resolves all ten entry points.
 * ScannerLibrary holds the QLibrary together with the pointers taken from it. captureImage fills
 * one shared image buffer that extractFeature and saveImage later read, so a capture must come
 * before either. Features handed to the library are padded to 4096 bytes, and features it returns
 * are cut to ScannerFeatureSize.
 */
#include "platform/fingerprint_scanner.h"

#include <QDir>
#include <QFile>
#include <QLibrary>

#include <type_traits>
#include <vector>

namespace velora {

int ScannerSensorParameter(const QString &identity)
{
    // An identity starting with "GK6" gives 94; any other identity, including an empty one, gives
    // 110.
    return identity.startsWith(QLatin1String("GK6")) ? 94 : 110;
}

namespace {

// The library's entry points, with C linkage. Buffers handed to it are far
// larger than any image or feature it makes, so that a scanner of a larger
// sensor cannot write past them.
extern "C" {
using FindDeviceFn = int (*)(char *names);
using OpenDeviceFn = int (*)(int index, void *window);
using GetIdFn = int (*)(int index, char *identity);
using GetImageFn = int (*)(int index, unsigned char *image, unsigned short *captured);
using ProcessFn = int (*)(unsigned char *image, unsigned char *feature, unsigned char *work, int, int, int sensor);
using SaveHueBmpFn = int (*)(const char *fileName, unsigned char *image);
using MatchFn = int (*)(unsigned char *feature1, unsigned char *feature2, int level);
using MatchNFn = int (*)(unsigned char *feature, unsigned char *cache, int count, int level);
using UnpackFn = int (*)(unsigned char *templateFile, unsigned char *feature1, unsigned char *feature2);
using CloseDeviceFn = void (*)(int index);
}

// 1 << 20 is 1,048,576 bytes, used for both the image buffer and the work buffer.
constexpr int kImageBufferSize = 1 << 20;
constexpr int kTextBufferSize = 1024;
constexpr int kFeatureBufferSize = 4096;

class ScannerLibrary final : public FingerprintScanner {
public:
    explicit ScannerLibrary(std::unique_ptr<QLibrary> library) : m_library(std::move(library)) {}

    // Tries every name even after a miss, but records only the first unresolved one. It returns
    // true only when all ten resolve, so missing must point to an empty string on entry.
    bool resolve(QString *missing)
    {
        auto get = [this, missing](auto &fn, const char *name) {
            // The cast takes the type of whichever member was passed in, so one lambda serves all
            // ten signatures.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library->resolve(name));
            if (!fn && missing->isEmpty())
                *missing = QString::fromLatin1(name);
        };
        get(m_find, "FskFindDevice");
        get(m_open, "FskOpenDevice");
        get(m_getId, "FskGetID");
        get(m_getImage, "FskGetImage");
        get(m_process, "FskProcess");
        get(m_saveBmp, "FskSaveHueBMPFile");
        get(m_match, "FskMatch");
        get(m_matchN, "FskMatchN");
        get(m_unpack, "FskUnpackFeature");
        get(m_close, "FskCloseDevice");
        return missing->isEmpty();
    }

    int findDevices() override
    {
        // The names the library writes are discarded; only the count is returned.
        std::vector<char> names(kTextBufferSize, 0);
        return m_find(names.data());
    }
    // Only -1 counts as failure; any other return value is taken as opened.
    bool openDevice(int index) override { return m_open(index, nullptr) != -1; }
    std::optional<QString> identity(int index) override
    {
        std::vector<char> text(kTextBufferSize, 0);
        if (m_getId(index, text.data()) == -1)
            return std::nullopt;
        // Forcing the last byte to zero keeps the text terminated inside the vector even when the
        // library fills all 1024 bytes.
        text.back() = 0;
        return QString::fromLocal8Bit(text.data());
    }
    bool captureImage(int index) override
    {
        unsigned short captured = 0;
        // The result is judged by the captured flag, which starts at 0, so a call that leaves it
        // untouched reads as no finger.
        m_getImage(index, m_image.data(), &captured);
        return captured != 0;
    }
    std::optional<QByteArray> extractFeature(int sensorParameter) override
    {
        std::vector<unsigned char> feature(kFeatureBufferSize, 0);
        // Reads the image from the last captureImage. Any nonzero return means no feature.
        if (m_process(m_image.data(), feature.data(), m_work.data(), 1, 1, sensorParameter) != 0)
            return std::nullopt;
        // Of the 4096-byte buffer, only the first ScannerFeatureSize (256) bytes are kept.
        return QByteArray(reinterpret_cast<const char *>(feature.data()), ScannerFeatureSize);
    }
    bool saveImage(const QString &bmpPath) override
    {
        // Removing any old file first means the existence check reflects this write, not a
        // leftover.
        QFile::remove(bmpPath);
        m_saveBmp(QFile::encodeName(bmpPath).constData(), m_image.data());
        return QFile::exists(bmpPath);
    }
    bool match(const QByteArray &feature1, const QByteArray &feature2, int level) override
    {
        // Padded copies let the library read a full 4096 bytes without running past the callers'
        // arrays.
        QByteArray a = padded(feature1);
        QByteArray b = padded(feature2);
        return m_match(bytes(a), bytes(b), level) == 0;
    }
    int matchMany(const QByteArray &feature, const QByteArray &cache, int count, int level) override
    {
        // A count of zero or less returns -1 without calling the library, which fits the "negative
        // when none" contract.
        if (count <= 0)
            return -1;
        QByteArray f = padded(feature);
        QByteArray all = cache;
        return m_matchN(bytes(f), bytes(all), count, level);
    }
    bool unpackFeatures(const QByteArray &templateFile, QByteArray *feature1, QByteArray *feature2) override
    {
        QByteArray file = templateFile;
        // Appends 4096 zero bytes behind the file contents before unpacking.
        file.append(QByteArray(kFeatureBufferSize, '\0'));
        QByteArray a(kFeatureBufferSize, '\0');
        QByteArray b(kFeatureBufferSize, '\0');
        // On failure feature1 and feature2 are left untouched.
        if (m_unpack(bytes(file), bytes(a), bytes(b)) != 0)
            return false;
        *feature1 = a.left(ScannerFeatureSize);
        *feature2 = b.left(ScannerFeatureSize);
        return true;
    }
    void closeDevice(int index) override { m_close(index); }

private:
    static unsigned char *bytes(QByteArray &a) { return reinterpret_cast<unsigned char *>(a.data()); }
    // A 256-byte feature gets 3840 zero bytes appended, giving 4096; anything longer than 4096
    // bytes is cut.
    static QByteArray padded(const QByteArray &feature)
    {
        QByteArray f = feature.left(kFeatureBufferSize);
        f.append(QByteArray(kFeatureBufferSize - f.size(), '\0'));
        return f;
    }

    std::unique_ptr<QLibrary> m_library;
    // Shared by captureImage (writer) and by extractFeature and saveImage (readers).
    std::vector<unsigned char> m_image = std::vector<unsigned char>(kImageBufferSize, 0);
    std::vector<unsigned char> m_work = std::vector<unsigned char>(kImageBufferSize, 0);
    FindDeviceFn m_find = nullptr;
    OpenDeviceFn m_open = nullptr;
    GetIdFn m_getId = nullptr;
    GetImageFn m_getImage = nullptr;
    ProcessFn m_process = nullptr;
    SaveHueBmpFn m_saveBmp = nullptr;
    MatchFn m_match = nullptr;
    MatchNFn m_matchN = nullptr;
    UnpackFn m_unpack = nullptr;
    CloseDeviceFn m_close = nullptr;
};

} // namespace

std::unique_ptr<FingerprintScanner> LoadScannerLibrary(const QString &appDir, QString *why)
{
    // The station folder path comes first, then the bare name for the system's library search.
    const QStringList candidates{QDir(appDir).filePath(QStringLiteral("FskScanner")), QStringLiteral("FskScanner")};
    QStringList reasons;
    for (const QString &name : candidates) {
        auto library = std::make_unique<QLibrary>(name);
        if (!library->load()) {
            reasons << library->errorString();
            continue;
        }
        auto scanner = std::make_unique<ScannerLibrary>(std::move(library));
        QString missing;
        if (scanner->resolve(&missing))
            return scanner;
        // The library loaded but lacks a function: its reason is recorded, the scanner is dropped,
        // and the next candidate is tried.
        reasons << QStringLiteral("%1 lacks %2").arg(name, missing);
    }
    // Reasons are reported only when the caller asked for them; every candidate failed here.
    if (why)
        *why = reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace velora
