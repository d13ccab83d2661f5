/*
 * Checks how ApplyLanguage and ApplyBuiltInLanguage change the state that CurrentLanguage reports.
 * That state covers the code page, font options and captions read from a language file's
 * LanguageOptions and Message sections. Most cases first apply a known language and then a second
 * one. The expected values then show which options fall back to the built-in defaults and which
 * keep the earlier language's values. The system ANSI code page is process-wide state, so cleanup
 * restores its default after each test.
 */
#include "language_folder.h"

#include "text/apply_language.h"
#include "text/lang_text.h"
#include "text/language_state.h"
#include "common/code_page.h"

#include <QTest>

using namespace velora;

class TestApplyLanguage : public QObject {
    Q_OBJECT
private slots:
    // setSystemAnsi changes a setting that CodePage holds for the whole process, so without this a
    // test that sets 950 would leak it into every later test.
    void cleanup() { CodePage::setSystemAnsi(CodePage::DefaultSystemAnsi); }

    // Each row gives the LanguageOptions lines of the second file, the state expected after
    // applying it, and the keys ApplyLanguage must report as rejected. The fallbacks seen here are
    // code page 936, font 宋体, size 9 and charset 1. For example, "empty values" yields exactly
    // those and rejects nothing, so an empty value counts as not given.
    void options_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("fontCharSet");
        QTest::addColumn<QStringList>("rejected");
        QTest::newRow("all given") << "PageCode=950\r\nFontName=Tahoma\r\nFontSize=10\r\nFontCharSet=136" << 950
                                   << "Tahoma" << 10 << 136 << QStringList();
        QTest::newRow("page code 0 is the system's") << "PageCode=0" << 936 << "宋体" << 9 << 1 << QStringList();
        QTest::newRow("no options") << "" << 936 << "宋体" << 9 << 1 << QStringList();
        QTest::newRow("empty values") << "PageCode=\r\nFontName=\r\nFontSize=\r\nFontCharSet=" << 936 << "宋体" << 9
                                      << 1 << QStringList();
        // The code page was already reset to the system's before the bad value was read.
        QTest::newRow("not numbers keep the earlier values")
            << "PageCode=big5\r\nFontName=Verdana\r\nFontSize=ten\r\nFontCharSet=0x86" << 936 << "Verdana" << 12 << 0
            << QStringList{"PageCode", "FontSize", "FontCharSet"};
    }

    void options()
    {
        QFETCH(QString, options);
        QFETCH(int, codePage);
        QFETCH(QString, fontName);
        QFETCH(int, fontSize);
        QFETCH(int, fontCharSet);
        QFETCH(QStringList, rejected);
        test::LanguageFolder folder;
        // The first language sets values unlike every fallback (1252, Arial, 12, 0). A result
        // equal to one of them, such as size 12 in the "not numbers" row, therefore proves the
        // earlier value was kept rather than reset.
        folder.use("Before", "[LanguageOptions]\r\nPageCode=1252\r\nFontName=Arial\r\nFontSize=12\r\nFontCharSet=0\r\n");
        QCOMPARE(CurrentLanguage().codePage, 1252);
        folder.write("After.ini", ("[LanguageOptions]\r\n" + options + "\r\n").toUtf8());

        QStringList rejectedKeys;
        // ApplyLanguage returns true only when the rejected list stays empty. The list holds the
        // rejected key names in the order they appear in the file.
        QCOMPARE(ApplyLanguage(folder.path(), "After", &rejectedKeys), rejected.isEmpty());
        QCOMPARE(rejectedKeys, rejected);
        // The name switches to the new language even when some of its options were rejected.
        const LanguageState language = CurrentLanguage();
        QCOMPARE(language.name, QStringLiteral("After"));
        QCOMPARE(language.codePage, codePage);
        QCOMPARE(language.fontName, fontName);
        QCOMPARE(language.fontSize, fontSize);
        QCOMPARE(language.fontCharSet, fontCharSet);
    }

    // With the system page set to 950, PageCode=0 resolves to 950 instead of 936, so zero tracks
    // the system setting rather than a fixed value.
    void pageCodeZeroFollowsTheSystem()
    {
        CodePage::setSystemAnsi(950);
        test::LanguageFolder folder;
        folder.use("Traditional", "[LanguageOptions]\r\nPageCode=0\r\n");
        QCOMPARE(CurrentLanguage().codePage, 950);
    }

    // Captions and message texts come from the applied file. ApplyBuiltInLanguage then replaces
    // them, the font and the code page with built-in values, and LangText goes back to returning
    // the default the caller passes.
    void captionsComeFromTheFileUntilTheBuiltInLanguage()
    {
        test::LanguageFolder folder;
        folder.use("English", "[Message]\r\nMsgCaption1=Notice\r\nMsgCaption2=Please confirm\r\nMsg40=No terminal\r\n");
        QCOMPARE(InfoCaption(), QStringLiteral("Notice"));
        QCOMPARE(ConfirmCaption(), QStringLiteral("Please confirm"));
        QCOMPARE(LangText("Message", "Msg40", "尚未选择考勤机！"), QStringLiteral("No terminal"));

        ApplyBuiltInLanguage(folder.path());
        const LanguageState builtIn = CurrentLanguage();
        QCOMPARE(builtIn.infoCaption, QStringLiteral("系统提示"));
        QCOMPARE(builtIn.confirmCaption, QStringLiteral("请确认..."));
        QCOMPARE(builtIn.fontName, QStringLiteral("宋体"));
        QCOMPARE(builtIn.fontSize, 9);
        QCOMPARE(builtIn.fontCharSet, 1);
        QCOMPARE(builtIn.codePage, 936);
        QCOMPARE(LangText("Message", "Msg40", "尚未选择考勤机！"), QStringLiteral("尚未选择考勤机！"));
    }
};

QTEST_GUILESS_MAIN(TestApplyLanguage)
#include "test_apply_language.moc"
