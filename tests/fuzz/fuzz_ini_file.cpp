// The INI reader of the settings file and the other INI-format files: the
// decoding of the file's bytes (UTF-16 with BOM, UTF-8 with or without BOM,
// otherwise the system ANSI code page), the line and section rules, the typed
// reads, the settings built from a file, and one key written back.
//
// The first input byte chooses the system ANSI code page; the rest is the file.

#include "common/code_page.h"
#include "fuzz_support.h"
#include "store/db_connection.h"
#include "common/ini_file.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <iconv.h>
#include <vector>
#include <cstdio>
#include <cstdlib>

using namespace velora;
using namespace velora::fuzz;

namespace {

// Section names as a reader of the text would see them, at most a few.
QStringList sectionNames(const QString &text)
{
    QStringList names;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        const int close = t.indexOf(QLatin1Char(']'));
        if (t.startsWith(QLatin1Char('[')) && close > 0)
            names.append(t.mid(1, close - 1).trimmed());
        if (names.size() == 4)
            break;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || !folder().isValid())
        return 0;
    static const int codePages[] = {936, 950, 1252, 932, 949, 65001, 437, 54321};
    static const bool pinned = (pinCodePages({936, 950, 1252, 932, 949, 437}), true);
    (void)pinned;
    const int codePage = codePages[data[0] % (sizeof codePages / sizeof codePages[0])];
    CodePage::setSystemAnsi(codePage);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    // Decoding alone.
    const QString text = IniFile::decode(bytes);
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            check(text == QString::fromUtf8(bytes.mid(3)), "UTF-8 with BOM read otherwise");
        else if (CodePage::isValidUtf8(bytes))
            check(text == QString::fromUtf8(bytes), "valid UTF-8 read otherwise");
    }

    // The file.
    const QString path = folder().filePath(QStringLiteral("fuzz.ini"));
    if (!writeFile(path, bytes))
        return 0;
    IniFile ini(path);
    QStringList names = sectionNames(text);
    names << QStringLiteral("System") << QStringLiteral("SYSCONTROL") << QString();
    for (const QString &name : names) {
        // Every read opens the file again: the first few keys are looked up one by one.
        const auto pairs = ini.section(name);
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QString &key = pairs[i].first;
            check(!key.isEmpty(), "a key without a name");
            if (i >= 4)
                continue;
            const auto found = ini.value(name, key);
            check(found.has_value(), "a key of the section not found by name");
            ini.intValue(name, key, -1);
        }
    }

    // The settings read from it, and the database text in them.
    const Settings settings = Settings::load(ini);
    const DbConnection db = DbConnection::parse(settings.DBConnection, folder().path());
    const QString stored = db.toString();
    check(!DbConnection::parse(stored, folder().path()).droppedPassword, "a stored connection text with a password");
    for (int n = 0; n <= 10; ++n)
        settings.serialPorts.pathFor(n, {QStringLiteral("/dev/ttyUSB0")});
    settings.serialPorts.probeOrder({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS1")});

    // One key written and read back; the other sections keep their keys.
    const QString firstOther = sectionNames(text).value(0);
    const bool comparable = !firstOther.isEmpty() && firstOther.compare(QLatin1String("Fuzz"), Qt::CaseInsensitive) != 0 &&
                            !text.contains(QChar(0xFEFF)) && !hasLoneSurrogate(text);
    const auto otherBefore = comparable ? ini.section(firstOther) : QList<QPair<QString, QString>>();
    const QString value = QStringLiteral("前台 = 1");
    if (ini.setValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), value)) {
        check(ini.value(QStringLiteral("FUZZ"), QStringLiteral("key")) == value, "a written key reads otherwise");
        if (comparable)
            check(ini.section(firstOther) == otherBefore, "writing a key changed another section");
    }
    CodePage::setSystemAnsi(CodePage::DefaultSystemAnsi);
    return 0;
}
