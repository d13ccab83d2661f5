// Template files: the two escaped, summed frames around a template's halves,
// and replacing a file without ever leaving part of one.

#include "personnel/template_file.h"
#include "personnel/template_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened. The tests use it to
// check that a refused write left a file's bytes unchanged.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a template of FingerTemplateSize bytes filled with 0x11, which is neither 0xC0 nor 0xDB,
// so only the listed overrides can need escaping. With no overrides the encoded file keeps the
// plain 360-byte layout.
QByteArray withBytes(std::initializer_list<std::pair<int, unsigned char>> bytes)
{
    QByteArray t(FingerTemplateSize, '\x11');
    for (const auto &[at, value] : bytes)
        t[at] = static_cast<char>(value);
    return t;
}

} // namespace

class TestTemplateFile : public QObject {
    Q_OBJECT
private slots:
    void zeroTemplateGivesTheKnownFrames()
    {
        const QByteArray file = EncodeTemplateFile(QByteArray(FingerTemplateSize, '\0'));
        // Two frames of 180 bytes each: an 8-byte head, one 169-byte half, a two-byte sum and the
        // closing 0xC0 (8 + 169 + 2 + 1 = 180).
        QCOMPARE(file.size(), 360);
        // The sum is stored high byte first and covers the bytes after the opening delimiter. For
        // the zero template the first frame gives 0x02 + 0xA9 = 0x00AB, and the second frame's
        // 0x08 in place of 0x02 gives 0x00B1.
        QCOMPARE(file.left(8).toHex(' '), QByteArray("c0 02 00 00 00 00 00 a9"));
        QCOMPARE(file.mid(177, 3).toHex(' '), QByteArray("00 ab c0"));
        QCOMPARE(file.mid(180, 8).toHex(' '), QByteArray("c0 08 00 00 00 00 00 a9"));
        QCOMPARE(file.mid(357, 3).toHex(' '), QByteArray("00 b1 c0"));
        const TemplateFileContent back = DecodeTemplateFile(file);
        QVERIFY(back.hasTemplate());
        QCOMPARE(back.templateBytes, QByteArray(FingerTemplateSize, '\0'));
    }

    void escapesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("templateBytes");
        QTest::addColumn<int>("fileSize");
        // 0xC0 and 0xDB in both halves, at their edges, and a checksum byte that needs escaping.
        QTest::newRow("C0 and DB") << withBytes({{0, 0xC0}, {168, 0xDB}, {169, 0xDB}, {337, 0xC0}}) << 364;
        // Each escaped value adds one byte to the file. The first row has four such bytes and
        // gives 364, this row has one checksum byte and gives 361, and the all-0xC0 row gives 360
        // + FingerTemplateSize. Here 0xC0 - 0xAB is 0x15, which lifts the first sum from 0x00AB to
        // 0x00C0.
        QByteArray sumC0(FingerTemplateSize, '\0');
        sumC0[0] = static_cast<char>(0xC0 - 0xAB);  // the first frame's sum is 0x00C0
        QTest::newRow("checksum byte C0") << sumC0 << 361;
        QTest::newRow("all C0") << QByteArray(FingerTemplateSize, '\xC0') << 360 + FingerTemplateSize;
    }
    void escapesRoundTrip()
    {
        QFETCH(QByteArray, templateBytes);
        QFETCH(int, fileSize);
        const QByteArray file = EncodeTemplateFile(templateBytes);
        QCOMPARE(file.size(), fileSize);
        // Escaped, a delimiter appears only where a frame begins or ends.
        QCOMPARE(file.count('\xC0'), 4);
        const TemplateFileContent back = DecodeTemplateFile(file);
        // On failure the decoder's reason is printed with the test message.
        QVERIFY2(back.hasTemplate(), qPrintable(back.reason));
        QCOMPARE(back.templateBytes, templateBytes);
    }

    void damagedFilesHoldNoTemplate_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The bytes 0x11 and 0x42 need no escaping, so this file keeps the unescaped layout and
        // the offsets used below land where the zero-template frames put them.
        const QByteArray good = EncodeTemplateFile(withBytes({{3, 0x42}}));
        QTest::newRow("359 bytes") << good.left(359);
        QTest::newRow("empty") << QByteArray();
        QByteArray badSum = good;
        // Offset 178 is the first frame's low checksum byte, between the 0x00 at 177 and the
        // closing 0xC0 at 179.
        badSum[178] = static_cast<char>(badSum.at(178) ^ 1);
        QTest::newRow("first checksum") << badSum;
        QByteArray badData = good;
        // Offset 300 lies in the second frame's half (offsets 188 to 356), so that half no longer
        // matches its stored sum.
        badData[300] = static_cast<char>(badData.at(300) ^ 4);
        QTest::newRow("second half changed") << badData;
        QTest::newRow("one byte more") << good + QByteArray(1, '\0');
        QByteArray brokenEscape = good;
        // Inside the first half, 0xDB followed by 0x01 is an escape the decoder does not accept.
        brokenEscape[20] = static_cast<char>(0xDB);
        brokenEscape[21] = 0x01;
        QTest::newRow("broken escape") << brokenEscape;
    }
    void damagedFilesHoldNoTemplate()
    {
        QFETCH(QByteArray, file);
        const TemplateFileContent content = DecodeTemplateFile(file);
        // Every damaged input gives no template bytes and a reason that can be shown.
        QCOMPARE(content.state, TemplateFileContent::State::Damaged);
        QVERIFY(content.templateBytes.isEmpty());
        QVERIFY(!content.reason.isEmpty());
    }

    void fileIsReplacedWhole()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Template")));
        // The finger number is stored one lower in the file name: finger 10 of person 7 becomes
        // 7_9.tmr.
        const QString path = TemplatePath(dir.path(), 7, 10);
        QVERIFY(path.endsWith(QLatin1String("Template/7_9.tmr")));
        // A path with no file reads as Missing, which is a different state from Damaged.
        QCOMPARE(ReadTemplateFile(path).state, TemplateFileContent::State::Missing);

        const QByteArray first = withBytes({{0, 0xC0}});
        QVERIFY(WriteTemplateFile(path, first));
        QCOMPARE(ReadTemplateFile(path).templateBytes, first);
        const QByteArray second = withBytes({{1, 0xDB}});
        // The second write must replace the first whole, so the read returns only the new bytes.
        QVERIFY(WriteTemplateFile(path, second));
        QCOMPARE(ReadTemplateFile(path).templateBytes, second);
        // Nothing but the file itself is left in the folder.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Template"))).entryList(QDir::Files), QStringList{QStringLiteral("7_9.tmr")});
    }

    void severalFilesAtOnce()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Template")));
        const QString kept = TemplatePath(dir.path(), 2, 1);
        QVERIFY(WriteTemplateFile(kept, withBytes({{0, 0x22}})));
        // One error string comes back per entry, in the order given. An empty string means that
        // entry was written.
        const QStringList errors = WriteTemplateFiles({{TemplatePath(dir.path(), 1, 1), withBytes({{0, 0xC0}})},
                                                       {kept, QByteArray(12, '\0')},
                                                       {TemplatePath(dir.path(), 1, 2), withBytes({{1, 0xDB}})}});
        QCOMPARE(errors.size(), 3);
        QVERIFY(errors.at(0).isEmpty());
        // The 12-byte middle entry is not a template. It is refused and its file keeps the old
        // template, while the entries on both sides of it are still written.
        QVERIFY(!errors.at(1).isEmpty());
        QVERIFY(errors.at(2).isEmpty());
        QCOMPARE(ReadTemplateFile(TemplatePath(dir.path(), 1, 1)).templateBytes, withBytes({{0, 0xC0}}));
        QCOMPARE(ReadTemplateFile(TemplatePath(dir.path(), 1, 2)).templateBytes, withBytes({{1, 0xDB}}));
        QCOMPARE(ReadTemplateFile(kept).templateBytes, withBytes({{0, 0x22}}));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Template"))).entryList(QDir::Files),
                 (QStringList{QStringLiteral("1_0.tmr"), QStringLiteral("1_1.tmr"), QStringLiteral("2_0.tmr")}));
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Template")));
        const QString path = TemplatePath(dir.path(), 12, 1);
        // All 0x11 bytes, a valid template, so this write succeeds and its bytes become the
        // baseline.
        const QByteArray old = withBytes({});
        QVERIFY(WriteTemplateFile(path, old));
        const QByteArray before = fileBytes(path);

        QString error;
        // A wrong-sized array is refused before anything touches the disk, and an error text is
        // given.
        QVERIFY(!WriteTemplateFile(path, QByteArray(100, '\0'), &error));  // not a template
        QVERIFY(!error.isEmpty());
        // A folder the station may not write to: the temporary file cannot be made.
        QFile::setPermissions(dir.filePath(QStringLiteral("Template")), QFile::ReadOwner | QFile::ExeOwner);
        error.clear();
        const bool written = WriteTemplateFile(path, withBytes({{9, 9}}), &error);
        // Write rights are restored before any check can end the test, so the temporary folder can
        // still be removed afterwards.
        QFile::setPermissions(dir.filePath(QStringLiteral("Template")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (written)
            QSKIP("running with rights that ignore folder permissions");
        QVERIFY(!error.isEmpty());
        // The failed write left the earlier file byte for byte.
        QCOMPARE(fileBytes(path), before);
    }

    void damagedFileOnDiskIsReportedNotMissing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Template")));
        const QString path = TemplatePath(dir.path(), 5, 2);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes only the first 359 of 360 bytes, the same cut that the in-memory damage test
        // rejects.
        f.write(EncodeTemplateFile(withBytes({})).left(359));
        f.close();
        const TemplateFileContent content = ReadTemplateFile(path);
        // A truncated file that exists reads as Damaged, so callers can tell it apart from a
        // finger that was never enrolled.
        QCOMPARE(content.state, TemplateFileContent::State::Damaged);
    }
};

// No window is shown, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestTemplateFile)
#include "test_template_file.moc"
