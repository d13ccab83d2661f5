// velora-cli: the daily attendance summary into a file.
#include "app/cli/cli_context.h"

#include "attendance_summary/daily_summary.h"
#include "attendance_summary/summary_pdf.h"
#include "attendance_summary/summary_texts.h"
#include "export/export_options.h"
#include "personnel/departments.h"
#include "text/lang_text.h"

#include <QBuffer>
#include <QFileInfo>

namespace velora::cli {

// Every option is checked before the database is opened, so a bad date, format, separator or
// existing output file is refused without a connection. Refusals go through c.usage; failures
// after opening return ExitFailed.
int reportDaily(const Context &c)
{
    // Anything not exactly yyyy-MM-dd, an absent option included, gives an invalid QDate, which
    // the next check refuses.
    const QDate from = QDate::fromString(c.value("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(c.value("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return c.usage(QStringLiteral("report daily: --from and --to are dates yyyy-MM-dd"));
    // Equal dates pass, so a single day can be reported.
    if (to < from)
        return c.usage(QStringLiteral("report daily: --to is before --from; give the first day, then the last"));
    SummaryExportOptions options;
    if (!ParseSummaryFormat(c.value("format"), &options.format))
        return c.usage(QStringLiteral("report daily: --format is csv, xlsx, pdf or txt"));
    const QString output = c.value("output");
    if (output.isEmpty())
        return c.usage(QStringLiteral("report daily: -o FILE is required (-o - for standard output; not for xlsx or pdf)"));
    const bool toStdout = output == QLatin1String("-");
    if (toStdout && (options.format == SummaryFormat::Xlsx || options.format == SummaryFormat::Pdf))
        return c.usage(QStringLiteral("report daily: xlsx and pdf go to a file: give -o FILE"));
    // Tab and Space are matched in any letter case and rewritten to that spelling before
    // IsSeparatorItem sees them, so "tab" is accepted. The other items must match exactly.
    if (c.isSet("separator")) {
        QString item = c.value("separator");
        for (const QString &named : {QStringLiteral("Tab"), QStringLiteral("Space")})
            if (item.compare(named, Qt::CaseInsensitive) == 0)
                item = named;
        if (!IsSeparatorItem(item))
            return c.usage(QStringLiteral("report daily: --separator is one of , ; _ / - Tab Space"));
        options.separator = item;
    }
    // Standard output is never treated as an existing file. An existing path needs --yes before it
    // is overwritten.
    if (!toStdout && QFileInfo::exists(output) && !c.isSet("yes"))
        return c.usage(QStringLiteral("report daily: %1 exists; add --yes to replace it").arg(output));
    if (!c.openDatabase())
        return ExitFailed;

    // deptIds starts as nullopt, so no department filter applies unless --dept sets one below.
    DailySummaryRequest request{from, to, std::nullopt, true};
    options.departmentTitle = MessageText(SummaryMsg::AllDepartments);
    if (c.isSet("dept")) {
        DeptTree tree;
        QString error;
        if (!BuildDeptTree(c.station.tdm, LangText(QStringLiteral("Resource"), QStringLiteral("DeptName"), QStringLiteral("总公司")),
                           &tree, &error)) {
            c.err << error << Qt::endl;
            return ExitFailed;
        }
        const QString name = c.value("dept");
        QList<int> matches;
        // Names are compared exactly. No match, or more than one, is refused rather than picking
        // one.
        for (int i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].name == name)
                matches << i;
        if (matches.size() != 1) {
            c.err << (matches.isEmpty() ? QStringLiteral("no department is named \"%1\"; \"departments list\" shows them")
                                        : QStringLiteral("several departments are named \"%1\"; rename one of them first"))
                         .arg(name)
                  << Qt::endl;
            return ExitFailed;
        }
        // A department brings those below it; the top one is everyone, as in the window.
        if (tree.nodes[matches.first()].parent >= 0)
            request.deptIds = tree.subtreeIds(matches.first());
        options.departmentTitle = name;
    }
    const AttendanceRules &rules = c.station.settings.attendance;
    options.rules = rules;
    options.stationName = SummaryStationName(c.station.tdm);
    DailySummary summary;
    QString error;
    if (!ComputeDailySummary(c.station.tdm, rules, request, &summary, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // The report is written into an in-memory buffer first, and printed only once
    // WriteSummaryReport succeeds; the bytes are decoded as UTF-8 for the text stream. Only csv
    // and txt reach this branch, since xlsx and pdf to standard output were refused above.
    if (toStdout) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!WriteSummaryReport(summary, options, buffer, &error)) {
            c.err << error << Qt::endl;
            return ExitFailed;
        }
        c.out << QString::fromUtf8(buffer.data());
        c.out.flush();
        return ExitOk;
    }
    if (!WriteSummaryReportToFile(summary, options, output, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // The success message goes to standard error, with the absolute path.
    c.err << MessageText(SummaryMsg::Exported).arg(QFileInfo(output).absoluteFilePath()) << Qt::endl;
    return ExitOk;
}

} // namespace velora::cli
