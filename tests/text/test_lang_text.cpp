/*
 * Exercises reading texts from the current language file. LangText and LanguageSection look up a
 * section and key ignoring case and turn each literal backslash-r-backslash-n escape into a line
 * break. They fall back to the caller's default when the key is missing, empty or made only of
 * escapes. Item lists split a value at the escape, stored values are cut at 511 UTF-16 units, and
 * files in UTF-16 LE, UTF-8 or the system ANSI page are read. Every test writes a fresh
 * LanguageFolder and applies it with use() before looking anything up.
 */
#include "language_folder.h"

#include "text/lang_text.h"
#include "text/language_list.h"
#include "text/language_state.h"
#include "common/code_page.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

using namespace velora;

namespace {

// The fallback passed to lookups; a row expecting it shows that the stored value was treated as
// absent.
const QString Default = QStringLiteral("默认");

// Prefixes the FF FE mark and then copies the QString's code units as they lie in memory, two
// bytes per unit.
QByteArray Utf16LeWithBom(const QString &text)
{
    return QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

class TestLangText : public QObject {
    Q_OBJECT
private slots:
    // Leading escapes are dropped, so two leading escapes before abc still give abc. Inner and
    // trailing escapes become line breaks, a lone backslash-r stays literal, and a value made only
    // of escapes counts as empty. The default is unescaped too, as the "missing key, escaped
    // default" row shows.
    void values_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << true << "读取新记录" << Default << "读取新记录";
        QTest::newRow("escape in the middle") << true << R"(a\r\nb)" << Default << "a\r\nb";
        QTest::newRow("leading escape") << true << R"(\r\nabc)" << Default << "abc";
        QTest::newRow("two leading escapes") << true << R"(\r\n\r\nabc)" << Default << "abc";
        QTest::newRow("empty line inside") << true << R"(a\r\n\r\nb)" << Default << "a\r\n\r\nb";
        QTest::newRow("trailing escape") << true << R"(a\r\n)" << Default << "a\r\n";
        QTest::newRow("half an escape") << true << R"(a\rb)" << Default << R"(a\rb)";
        QTest::newRow("only escapes") << true << R"(\r\n\r\n)" << Default << Default;
        QTest::newRow("present but empty") << true << "" << Default << Default;
        QTest::newRow("missing key") << false << "" << Default << Default;
        QTest::newRow("missing key, escaped default") << false << "" << R"(x\r\ny)" << "x\r\ny";
        QTest::newRow("missing key, empty default") << false << "" << "" << "";
    }

    void values()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(QString, defaultText);
        QFETCH(QString, expected);
        test::LanguageFolder folder;
        // A missing key is simulated by another key in the same section, so the section itself
        // still exists.
        const QString line = present ? QStringLiteral("key=") + stored : QStringLiteral("other=x");
        folder.use("Test", (QStringLiteral("[message]\r\n") + line + QStringLiteral("\r\n")).toUtf8());
        // Section and key names ignore case.
        QCOMPARE(LangText("Message", "KEY", defaultText), expected);
        // The LanguageSection form must give the same result as LangText, with the section name in
        // yet another case.
        QCOMPARE(LanguageSection("MESSAGE").text("Key", defaultText), expected);
    }

    // The key is the control name plus .Items.Text, and its value is split at each escape into
    // items. A trailing escape adds no empty item. A missing or empty value returns the caller's
    // current items unchanged.
    void itemLists_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        const QStringList current{"A", "B", "C"};
        QTest::newRow("two items joined by the escape") << R"(E_Group.Items.Text=一组\r\n二组)"
                                                        << QStringList{"一组", "二组"};
        QTest::newRow("trailing escape adds no item") << R"(E_Group.Items.Text=一组\r\n)" << QStringList{"一组"};
        QTest::newRow("missing key keeps the items") << "Other=x" << current;
        QTest::newRow("empty value keeps the items") << "E_Group.Items.Text=" << current;
    }

    void itemLists()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        test::LanguageFolder folder;
        folder.use("Test", ("[FrmNew]\r\n" + line + "\r\n").toUtf8());
        QCOMPARE(LangItems("FrmNew", "E_Group", {"A", "B", "C"}), expected);
        QCOMPARE(LanguageSection("FrmNew").items("E_Group", {"A", "B", "C"}), expected);
    }

    // The cut happens at 511 stored characters, before unescaping. In "escape before the cut", the
    // 5 characters of a plus the escape, followed by 506 b's, make 511. In "escape cut in half",
    // 509 a's plus backslash-r fill the 511, and the half escape stays literal text. An emoji
    // needing units 511 and 512 is dropped whole, leaving 510.
    void longValuesAreCut_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString x511(511, QLatin1Char('x'));
        QTest::newRow("exactly the limit") << x511 << x511;
        QTest::newRow("far beyond") << QString(4000, QLatin1Char('x')) << x511;
        QTest::newRow("escape cut in half stays text")
            << QString(509, QLatin1Char('a')) + R"(\r\nbbb)" << QString(509, QLatin1Char('a')) + R"(\r)";
        QTest::newRow("escape before the cut") << R"(a\r\n)" + QString(600, QLatin1Char('b'))
                                               << "a\r\n" + QString(506, QLatin1Char('b'));
        QTest::newRow("no half character") << QString(510, QLatin1Char('x')) + QStringLiteral("😀")
                                           << QString(510, QLatin1Char('x'));
    }

    void longValuesAreCut()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        test::LanguageFolder folder;
        folder.use("Test", ("[Message]\r\nMsg1=" + stored + "\r\n").toUtf8());
        QCOMPARE(LangText("Message", "Msg1", Default), expected);
    }

    // Each row stores the same caption in another encoding. The GBK row has no byte order mark and
    // is not valid UTF-8, so it must be read in the system ANSI page.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("[Message]\r\nMsgCaption1=系统信息\r\n");
        QTest::newRow("UTF-16 LE with BOM") << Utf16LeWithBom(text);
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + text.toUtf8();
        QTest::newRow("UTF-8") << text.toUtf8();
        // Older language files are in the system ANSI code page (936 here).
        QTest::newRow("GBK") << QByteArray("[Message]\r\nMsgCaption1=\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2\r\n");
    }

    void encodings()
    {
        QFETCH(QByteArray, bytes);
        // The GBK row decodes to the expected caption only when the system page is 936, so that
        // precondition is asserted first.
        QCOMPARE(CodePage::systemAnsi(), 936);
        test::LanguageFolder folder;
        folder.use("Test", bytes);
        QCOMPARE(LangText("Message", "MsgCaption1", Default), QStringLiteral("系统信息"));
    }

    // "cut in the key" keeps 2 + 2 * 18 + 1 = 39 bytes. These are the mark, the 18 units of
    // [Message], CR LF and MsgCapt, and one odd byte. "cut in the section" keeps the mark and
    // three and a half units. The fixed seed makes the noise identical on every run.
    void damagedFilesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = Utf16LeWithBom(QStringLiteral("[Message]\r\nMsgCaption1=系统信息\r\n"));
        QTest::newRow("UTF-16 cut in the key") << whole.left(2 + 2 * 18 + 1);
        QTest::newRow("UTF-16 cut in the section") << whole.left(9);
        QTest::newRow("BOM only") << QByteArray("\xFF\xFE");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("nul bytes") << QByteArray(64, '\0');
        QTest::newRow("unclosed section") << QByteArray("[Message\r\nMsgCaption1=x\r\n");
        QByteArray noise(4096, '\0');
        QRandomGenerator generator(20240);
        for (char &byte : noise)
            byte = static_cast<char>(generator.bounded(256));
        QTest::newRow("noise") << noise;
    }

    void damagedFilesGiveDefaults()
    {
        QFETCH(QByteArray, bytes);
        test::LanguageFolder folder;
        folder.use("Test", bytes);
        // Whatever the damage, both a text lookup and an item list return exactly what the caller
        // passed.
        QCOMPARE(LangText("Message", "MsgCaption1", Default), Default);
        QCOMPARE(LangItems("FrmNew", "E_Group", {"A"}), QStringList{"A"});
    }

    // The folder holds no .ini file at all, yet applying a named language still works: every text
    // and both captions keep their built-in values.
    void missingFileGivesDefaults()
    {
        test::LanguageFolder folder;
        QVERIFY(LanguageList(folder.path()).isEmpty());
        ApplyLanguage(folder.path(), "English");
        QCOMPARE(LangText("Message", "Msg40", "尚未选择考勤机！"), QStringLiteral("尚未选择考勤机！"));
        QCOMPARE(InfoCaption(), QStringLiteral("系统提示"));
        QCOMPARE(ConfirmCaption(), QStringLiteral("请确认..."));
    }

    void noLanguageGivesDefaults()
    {
        test::LanguageFolder folder;
        // A file named after nothing is no language.
        folder.write(".ini", "[Message]\r\nMsg40=x\r\n");
        // The built-in language reads no file, so CurrentLanguageFile stays empty and the .ini
        // written above is never consulted.
        ApplyBuiltInLanguage(folder.path());
        QVERIFY(CurrentLanguageFile().isEmpty());
        QCOMPARE(LangText("Message", "Msg40", "尚未选择考勤机！"), QStringLiteral("尚未选择考勤机！"));
    }

    // Only regular files ending in lowercase .ini are listed, named by what precedes that last
    // suffix, so Chinese.v2.ini gives Chinese.v2. Shouting.INI, readme.txt and the folder.ini
    // directory are left out. LanguageIndex matches ignoring case, so english finds English at
    // index 2 of the sorted list, and an absent name gives -1.
    void languageList()
    {
        test::LanguageFolder folder;
        folder.write("English.ini", "");
        folder.write("Chinese.ini", "");
        folder.write("Chinese.v2.ini", "");
        folder.write("readme.txt", "");
        folder.write("Shouting.INI", "");
        QVERIFY(QDir(folder.path()).mkdir("folder.ini"));
        QStringList languages = LanguageList(folder.path());
        QCOMPARE(languages.size(), 3);
        languages.sort();
        QCOMPARE(languages, (QStringList{"Chinese", "Chinese.v2", "English"}));
        QCOMPARE(LanguageIndex(languages, "english"), 2);
        QCOMPARE(LanguageIndex(languages, "French"), -1);
    }
};

QTEST_GUILESS_MAIN(TestLangText)
#include "test_lang_text.moc"
