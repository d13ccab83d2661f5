/*
 * Checks every option of records export, then writes the records between two dates to a file or to
 * standard output as text, CSV or a workbook. parseFields, parseFormat and isShortNumber turn
 * option texts into ExportOptions, and every usage error is returned before the database is
 * opened. ExportRecords or ExportRecordsToFile then does the writing and reports progress to the
 * surface. For -o -, the chosen stream decides whether control characters are shown by the console
 * device, by the export itself, or not at all.
 */
#include "app/cli/cli_context.h"

#include "export/export_messages.h"
#include "export/record_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QStringDecoder>

namespace velora::cli {

namespace {

// --fields: the bit set E_Field holds (45), or field names separated by commas.
bool parseFields(const QString &text, int *fields)
{
    static const char *const names[ExportFieldCount] = {"userid",   "name",        "time",       "terminal", "terminal-name",
                                                        "status",   "status-name", "department", "duty"};
    // A plain number is taken as the bit set itself and must lie in 1..AllExportFields; *fields
    // holds it even when it is refused.
    bool numeric = false;
    const int value = text.toInt(&numeric);
    if (numeric) {
        *fields = value;
        return value > 0 && value <= AllExportFields;
    }
    *fields = 0;
    // Otherwise each name's index in names is its bit: "userid,time" gives 1 | 4 = 5. Names match
    // trimmed and case-insensitively, a repeated name sets the same bit again, and one unknown
    // name refuses the whole list.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        int bit = -1;
        for (int field = 0; field < ExportFieldCount; ++field)
            if (part.trimmed().compare(QLatin1String(names[field]), Qt::CaseInsensitive) == 0)
                bit = field;
        if (bit < 0)
            return false;
        *fields |= 1 << bit;
    }
    // A text of commas only yields no parts and so no bits, which is refused like an unknown name.
    return *fields != 0;
}

// Matches case-insensitively, so "CSV" gives ExportFormat::Csv; *format is left untouched when no
// name matches.
bool parseFormat(const QString &text, ExportFormat *format)
{
    static const QPair<const char *, ExportFormat> formats[] = {
        {"txt", ExportFormat::Text}, {"csv", ExportFormat::Csv}, {"xls", ExportFormat::Xls}, {"xlsx", ExportFormat::Xlsx}};
    for (const auto &[name, f] : formats)
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            *format = f;
            return true;
        }
    return false;
}

// Takes one to maxDigits ASCII digits with no sign or spaces: with 2, "07" passes while "" and
// "100" do not.
bool isShortNumber(const QString &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

int recordsExport(const Context &c)
{
    const QDate from = QDate::fromString(c.value("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(c.value("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return c.usage(QStringLiteral("records export: --from and --to are dates yyyy-MM-dd"));
    ExportOptions options;
    if (!parseFormat(c.value("format"), &options.format))
        return c.usage(QStringLiteral("records export: --format is txt, csv, xls or xlsx"));
    const QString output = c.value("output");
    if (output.isEmpty())
        return c.usage(QStringLiteral("records export: -o FILE is required (-o - for standard output)"));
    if (c.isSet("fields") && !parseFields(c.value("fields"), &options.fields))
        return c.usage(QStringLiteral("records export: --fields is a list of userid, name, time, terminal, terminal-name, "
                                      "status, status-name, department, duty (or their bit set, 1-511)"));
    if (c.isSet("date-format"))
        options.dateTimeFormat = c.value("date-format");
    if (c.isSet("id-width")) {
        if (!isShortNumber(c.value("id-width"), 2))
            return c.usage(QStringLiteral("records export: --id-width is a number of at most two digits (0 keeps the numbers as stored)"));
        options.personNumberWidth = c.value("id-width");
    }
    if (c.isSet("separator")) {
        QString item = c.value("separator");
        // "tab" or "SPACE" is rewritten to the spelling IsSeparatorItem is given, "Tab" or
        // "Space"; every other item is checked as typed.
        for (const QString &named : {QStringLiteral("Tab"), QStringLiteral("Space")})
            if (item.compare(named, Qt::CaseInsensitive) == 0)
                item = named;
        if (!IsSeparatorItem(item))
            return c.usage(QStringLiteral("records export: --separator is one of , ; _ / - Tab Space"));
        options.separator = item;
    }
    if (c.isSet("separator-count")) {
        if (!isShortNumber(c.value("separator-count"), 1))
            return c.usage(QStringLiteral("records export: --separator-count is one digit"));
        options.separatorCount = c.value("separator-count");
    }
    options.rawText = c.isSet("raw-text");
    // The parser took only the declared names; the settings only known ones.
    const QString encodingName = c.isSet("encoding") ? c.value("encoding") : c.station.settings.ExportEncoding;
    // An encoding name that does not resolve falls back to UTF-8.
    options.encoding = ExportEncodingByName(encodingName).value_or(ExportEncoding::Utf8);
    // Only a file is guarded against replacement; standard output is always written.
    if (output != QLatin1String("-") && QFileInfo::exists(output) && !c.isSet("yes"))
        return c.usage(QStringLiteral("records export: %1 exists; add --yes to replace it").arg(output));
    if (!c.openDatabase())
        return ExitFailed;

    ExportHooks hooks;
    hooks.progress = [&c](qint64 maximum, qint64 position) {
        // Counts beyond the int range are capped at INT_MAX before they reach the surface.
        c.surface.setProgress(static_cast<int>(qMin<qint64>(maximum, INT_MAX)), static_cast<int>(qMin<qint64>(position, INT_MAX)));
    };
    ExportOutcome outcome;
    if (output == QLatin1String("-")) {
        // Text and CSV lines are shown like every other output; a workbook's
        // bytes, and the names as stored when asked for, go out untouched.
        const bool text = options.format == ExportFormat::Text || options.format == ExportFormat::Csv;
        const bool shown = text && !options.rawText;
        // The console's own showing reads UTF-8; lines in another encoding
        // come with their control characters shown already.
        const bool shownByExport = shown && options.encoding != ExportEncoding::Utf8;
        options.showControls = shownByExport;
        // There are three routes. UTF-8 text goes to c.out, whose device shows controls. Text in
        // another encoding goes to fileOut, already shown by the export (csv with a non-UTF-8
        // encoding sets showControls). A workbook or --raw-text goes to fileOut untouched.
        QTextStream &stream = shown && !shownByExport ? c.out : c.fileOut;
        // Both streams are flushed so that anything buffered on either reaches standard output
        // before the export's bytes.
        c.out.flush();
        c.fileOut.flush();
        if (QIODevice *device = stream.device()) {
            outcome = ExportRecords(c.station.tdm, from, to, options, *device, hooks);
        } else {
            // A stream on a string (the tests): the bytes are text here.
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            outcome = ExportRecords(c.station.tdm, from, to, options, buffer, hooks);
            // Non-UTF-8 text is decoded by its own encoding's name, so the string stream gets the
            // characters a file would hold.
            if (text && options.encoding != ExportEncoding::Utf8) {
                QStringDecoder decoder(ExportEncodingName(options.encoding).toLatin1().constData());
                stream << QString(decoder.decode(buffer.data()));
            } else {
                stream << QString::fromUtf8(buffer.data());
            }
            stream.flush();
        }
    } else {
        outcome = ExportRecordsToFile(c.station.tdm, from, to, options, output, hooks);
    }
    if (!outcome.ok) {
        c.err << outcome.error << Qt::endl;
        return ExitFailed;
    }
    // The confirmation goes to standard error, which keeps standard output for data; with -o -
    // nothing is said.
    if (output != QLatin1String("-"))
        c.err << ExportedTo(QFileInfo(output).absoluteFilePath()) << Qt::endl;
    return ExitOk;
}

} // namespace velora::cli
