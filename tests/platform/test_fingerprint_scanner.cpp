// The scanner library layer: no library means no scanner (never a crash),
// a library without all entry points is refused, and a library with them is
// driven through the layer.
#include "platform/fingerprint_scanner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestFingerprintScanner : public QObject {
    Q_OBJECT
private slots:
    void noLibraryNoScanner()
    {
        QTemporaryDir dir;
        QString why;
        // An empty folder holds no scanner library, so loading yields no scanner and leaves a
        // reason in why.
        QVERIFY(!LoadScannerLibrary(dir.path(), &why));
        QVERIFY(!why.isEmpty());
    }

    void libraryLackingAnEntryPoint()
    {
        // A shared library that is not the scanner's (the C library) lacks its functions.
        QTemporaryDir dir;
        // Another shared library copied under the scanner library's file name is found as a file.
        // The loader still refuses it, and its reason names the absent FskFindDevice.
        QVERIFY(QFile::copy(QStringLiteral(VELORA_OTHER_LIBRARY), dir.filePath(QStringLiteral("libFskScanner.so"))));
        QString why;
        QVERIFY(!LoadScannerLibrary(dir.path(), &why));
        QVERIFY2(why.contains(QStringLiteral("FskFindDevice")), qPrintable(why));
    }

    void drivesTheLibrary()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(VELORA_SCANNER_DOUBLE), dir.filePath(QStringLiteral("libFskScanner.so"))));
        QString why;
        std::unique_ptr<FingerprintScanner> scanner = LoadScannerLibrary(dir.path(), &why);
        QVERIFY2(scanner, qPrintable(why));
        // The double's FskFindDevice writes one name and returns 1. Its FskOpenDevice accepts only
        // index 0, which the next two checks rely on.
        QCOMPARE(scanner->findDevices(), 1);
        QVERIFY(scanner->openDevice(0));
        QVERIFY(!scanner->openDevice(1));
        const std::optional<QString> identity = scanner->identity(0);
        QCOMPARE(identity, std::optional<QString>(QStringLiteral("GK6-DOUBLE")));
        // The double's identity maps to 94 and the unlike "XY1" to 110. The 94 is what the
        // extraction below passes as its sensor.
        QCOMPARE(ScannerSensorParameter(*identity), 94);
        QCOMPARE(ScannerSensorParameter(QStringLiteral("XY1")), 110);
        QVERIFY(scanner->captureImage(0));
        const std::optional<QByteArray> feature = scanner->extractFeature(94);
        QVERIFY(feature);
        QCOMPARE(feature->size(), ScannerFeatureSize);
        // Byte 1 of the double's feature is the image's first byte, which its FskGetImage sets to
        // 5; byte 2 is the sensor value passed in.
        QCOMPARE(int(quint8(feature->at(1))), 5);
        QCOMPARE(int(quint8(feature->at(2))), 94);
        QVERIFY(scanner->match(*feature, *feature, ScannerMatchLevel));
        QByteArray other = *feature;
        other[1] = 6;
        QVERIFY(!scanner->match(*feature, other, ScannerMatchLevel));
        // The double's FskMatchN scans 256-byte entries by byte 1. Entry 0 (other) holds 6 and
        // entry 1 holds 5, so it returns 1; with no entries it returns -1.
        QCOMPARE(scanner->matchMany(*feature, other + *feature, 2, ScannerMatchLevel), 1);
        QCOMPARE(scanner->matchMany(*feature, QByteArray(), 0, ScannerMatchLevel), -1);
        QByteArray f1, f2;
        // The double accepts a feature file only when byte 0 is 0xC0, so a file of 'x' fails. It
        // copies byte 9 into byte 1 of both halves.
        QVERIFY(!scanner->unpackFeatures(QByteArray(360, 'x'), &f1, &f2));
        QByteArray file(360, '\0');
        file[0] = char(0xC0);
        file[9] = 9;
        QVERIFY(scanner->unpackFeatures(file, &f1, &f2));
        QCOMPARE(int(f1.at(1)), 9);
        QCOMPARE(f2.size(), ScannerFeatureSize);
        scanner->closeDevice(0);
    }
};

QTEST_MAIN(TestFingerprintScanner)
#include "test_fingerprint_scanner.moc"
