// A language file as the station loads it: the language made current with its
// options (code page, font, captions), sections read at once for relabelling,
// single lookups, item lists, the value limit and line-break escapes, and the
// GB2312/Big5 conversion over the file's bytes.
//
// The first input byte chooses the system ANSI code page; the rest is the file.

#include "text/apply_language.h"
#include "text/gb_big5.h"
#include "text/lang_text.h"
#include "text/lang_value.h"
#include "text/language_list.h"
#include "text/language_state.h"
#include "common/code_page.h"
#include "fuzz_support.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <iconv.h>
#include <vector>
#include <cstdio>
#include <cstdlib>

using namespace velora;
using namespace velora::fuzz;

namespace {

// Every text a lookup yields for a stored value fits the limit (a line-break
// escape only shortens it).
void checkText(const QString &text, const QString &defaultText)
{
    if (text != defaultText)
        check(text.size() <= LanguageValueLimit, "a language text longer than the limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || !folder().isValid())
        return 0;
    static const int codePages[] = {936, 950, 1252, 65001};
    static const bool pinned = (pinCodePages({936, 950, 1252}), true);
    (void)pinned;
    CodePage::setSystemAnsi(codePages[data[0] % 4]);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    const QString name = QStringLiteral("Fuzz");
    {
        QFile f(folder().filePath(name + QStringLiteral(".ini")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    check(LanguageList(folder().path()).contains(name), "the language file is not listed");

    QStringList rejected;
    const bool applied = ApplyLanguage(folder().path(), name, &rejected);
    check(applied == rejected.isEmpty(), "the result of applying disagrees with the rejected keys");
    const LanguageState state = CurrentLanguage();
    check(state.name == name && state.codePage != 0, "the language applied is not current");
    checkText(state.infoCaption, BuiltInLanguage::infoCaption());
    checkText(state.confirmCaption, BuiltInLanguage::confirmCaption());

    // Every key of the first sections, at once and one by one.
    const QString defaultText = QStringLiteral("默认");
    const IniFile file(CurrentLanguageFile());
    QStringList sections{QStringLiteral("LanguageOptions"), QStringLiteral("Message")};
    for (const QString &line : IniFile::decode(bytes).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.indexOf(QLatin1Char(']')) > 0)
            sections << t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        if (sections.size() >= 5)
            break;
    }
    for (const QString &sectionName : sections) {
        const LanguageSection section(sectionName);
        int keys = 0;
        for (const auto &[key, value] : file.section(sectionName)) {
            const QString atOnce = section.text(key, defaultText);
            check(atOnce == LangText(sectionName, key, defaultText), "a section read at once differs from a lookup");
            checkText(atOnce, defaultText);
            if (value.size() > LanguageValueLimit && atOnce != defaultText && !fuzz::hasLoneSurrogate(value))
                check(!atOnce.back().isHighSurrogate(), "a long language text cut inside a character");
            const QStringList items = section.items(key.section(QLatin1Char('.'), 0, 0), {QStringLiteral("a")});
            for (const QString &item : items)
                check(!item.contains(QLatin1Char('\n')) && !item.contains(QLatin1Char('\r')), "an item with a line break");
            if (++keys == 6)
                break;
        }
    }

    // The captions read again, and the name conversion over the raw bytes.
    ReloadMessageCaptions();
    check(GbToBig5(bytes).size() <= bytes.size(), "the GB-to-Big5 conversion grew the text");
    check(Big5ToGb(bytes).size() <= bytes.size(), "the Big5-to-GB conversion grew the text");

    ApplyBuiltInLanguage(folder().path());
    CodePage::setSystemAnsi(CodePage::DefaultSystemAnsi);
    return 0;
}
