// Which language a new station starts in, and how the shipped language files
// reach the station folder.

#include "language_folder.h"

#include "text/language_list.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::LanguageFolder;

// The slots are declared here and defined below; desktopLanguage_data supplies the rows that
// desktopLanguage runs once each.
class TestLanguageChoice : public QObject {
    Q_OBJECT
private slots:
    void desktopLanguage_data();
    void desktopLanguage();
    void seedCopiesOnlyWhatIsMissing();
    void seedWithoutShippedFolderDoesNothing();
};

// A desktop language with a file of its own name gets that file, as German does. Any Chinese
// locale gets Chinese even when no Chinese file exists. Every other locale gets the English file,
// matched ignoring case and returned in the file's own spelling, or Chinese when no English file
// exists.
void TestLanguageChoice::desktopLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("expected");
    const QStringList english{QStringLiteral("English")};
    const QStringList both{QStringLiteral("Chinese"), QStringLiteral("English")};
    QTest::newRow("English desktop") << "en_US" << english << "English";
    QTest::newRow("British desktop") << "en_GB" << both << "English";
    QTest::newRow("German desktop, no German file") << "de_DE" << english << "English";
    QTest::newRow("German desktop with a German file")
        << "de_DE" << QStringList{QStringLiteral("English"), QStringLiteral("German")} << "German";
    QTest::newRow("C locale") << "C" << english << "English";
    QTest::newRow("simplified Chinese desktop") << "zh_CN" << both << "Chinese";
    QTest::newRow("traditional Chinese desktop") << "zh_TW" << english << "Chinese";
    QTest::newRow("no English file") << "en_US" << QStringList{} << "Chinese";
    QTest::newRow("file name in other case") << "fr_FR" << QStringList{QStringLiteral("english")} << "english";
}

void TestLanguageChoice::desktopLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, languages);
    QFETCH(QString, expected);
    QCOMPARE(DesktopLanguage(QLocale(locale), languages), expected);
}

// The station already has its own German.ini, so seeding must copy only English.ini. It must leave
// the operator's German text untouched, skip readme.txt, and return an empty list here.
void TestLanguageChoice::seedCopiesOnlyWhatIsMissing()
{
    LanguageFolder shipped;
    shipped.write(QStringLiteral("English.ini"), "[Message]\r\nMsg1=shipped\r\n");
    shipped.write(QStringLiteral("German.ini"), "[Message]\r\nMsg1=geliefert\r\n");
    shipped.write(QStringLiteral("readme.txt"), "not a language");
    LanguageFolder station;
    station.write(QStringLiteral("German.ini"), "[Message]\r\nMsg1=the operator's own\r\n");

    QCOMPARE(SeedLanguageFiles(shipped.path(), station.path()), QStringList());

    QStringList listed = LanguageList(station.path());
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("English"), QStringLiteral("German")}));
    // Contents are compared byte for byte: English must equal the shipped copy, and German must
    // still hold the station's own text.
    QFile english(QDir(station.path()).filePath(QStringLiteral("English.ini")));
    QVERIFY(english.open(QIODevice::ReadOnly));
    QCOMPARE(english.readAll(), QByteArray("[Message]\r\nMsg1=shipped\r\n"));
    QFile german(QDir(station.path()).filePath(QStringLiteral("German.ini")));
    QVERIFY(german.open(QIODevice::ReadOnly));
    QCOMPARE(german.readAll(), QByteArray("[Message]\r\nMsg1=the operator's own\r\n"));
    QVERIFY(!QFile::exists(QDir(station.path()).filePath(QStringLiteral("readme.txt"))));
}

// Neither an empty shipped path nor a shipped folder that is the station folder itself copies
// anything, and both return an empty list.
void TestLanguageChoice::seedWithoutShippedFolderDoesNothing()
{
    LanguageFolder station;
    QCOMPARE(SeedLanguageFiles(QString(), station.path()), QStringList());
    QCOMPARE(SeedLanguageFiles(station.path(), station.path()), QStringList());
    QVERIFY(LanguageList(station.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestLanguageChoice)
#include "test_language_choice.moc"
