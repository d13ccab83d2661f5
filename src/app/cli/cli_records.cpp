#include "app/cli/cli_context.h"
#include "app/cli/cli_stop.h"

#include "session/batch_run.h"
#include "records/att_flag.h"
#include "records/worker_batch.h"
#include "records/record_batches.h"
#include "records/record_query.h"
#include "records/record_store.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::cli {

int jobsOption(const Context &c)
{
    bool ok = false;
    const int jobs = c.value("jobs").toInt(&ok);
    return ok && jobs >= 1 && jobs <= 64 ? jobs : 0;
}

int recordsDownload(const Context &c)
{
    const int jobs = jobsOption(c);
    if (jobs == 0)
        return c.usage(QStringLiteral("records download: --jobs is a number from 1 to 64"));
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    const RecordRead read = c.isSet("all") ? RecordRead::All : RecordRead::New;
    const StopOnSignal stop(c.station.session);
    const bool ran = c.station.runBatch(c.station.recordDownloadPlan(jobs, read));
    if (!ran)
        return ExitFailed;
    // Interrupted: the lines above said how many records each terminal stored.
    if (StopOnSignal::asked())
        return ExitFailed;
    return c.stepsResult();
}

int recordsClear(const Context &c)
{
    if (!c.isSet("terminals"))
        return c.usage(QStringLiteral("records clear: --terminals is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("records clear deletes every record on terminals %1: add --yes").arg(c.value("terminals")));
    // Its declaration refuses a --jobs out of range before the command runs.
    const int jobs = jobsOption(c);
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!c.station.runBatch(c.station.workerPlan(ClearRecordsBatch(), jobs)))
        return ExitFailed;
    return c.stepsResult();
}

namespace {

// records query --json: one array, an object a record, written as the rows come.
int recordsQueryJson(const Context &c, const QDate &from, const QDate &to)
{
    RecordQueryCursor cursor;
    QString error;
    if (!cursor.open(c.station.tdm, from, to, -1, Qt::AscendingOrder, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    const AttFlagNames attFlagNames;
    RecordQueryRow r;
    bool first = true;
    c.out << '[';
    while (cursor.next(&r)) {
        const QJsonObject record{
            {QStringLiteral("userid"), jsonNumber(r.userid)},
            {QStringLiteral("name"), r.name},
            {QStringLiteral("time"), jsonTime(r.checkTime)},
            {QStringLiteral("status"), r.checkType},
            {QStringLiteral("status_name"), r.statusText},
            {QStringLiteral("terminal"), jsonNumber(r.sensorid)},
            {QStringLiteral("terminal_id"), jsonNumber(r.clientid)},
            {QStringLiteral("terminal_name"), r.clientName},
            {QStringLiteral("department"), r.deptName},
            {QStringLiteral("duty"), r.duty},
            {QStringLiteral("work_code"), r.workType.isNull() ? QJsonValue(QJsonValue::Null) : jsonNumber(r.workType.toString())},
            {QStringLiteral("mark"), r.attFlag.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(attFlagNames.name(r.attFlag.toInt()))}};
        c.out << (first ? "\n" : ",\n") << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
        first = false;
    }
    c.out << "\n]\n";
    c.out.flush();
    if (cursor.failed()) {
        c.err << cursor.error() << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int recordsQuery(const Context &c)
{
    const QDate from = QDate::fromString(c.value("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(c.value("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return c.usage(QStringLiteral("records query: --from and --to are dates yyyy-MM-dd"));
    if (!c.openDatabase())
        return ExitFailed;
    if (c.isSet("json"))
        return recordsQueryJson(c, from, to);
    // Rows are printed as the database delivers them: a year of records needs
    // no more memory than a day, and the first line comes at once. The lines
    // go out as bytes in large pieces, straight to the output's device (which
    // shows control characters in names as escapes).
    const QChar tab(QLatin1Char('\t'));
    c.out.flush();
    QIODevice *device = c.out.device();
    QString lineError;
    const RecordLinesResult written = WriteRecordQueryLines(
        c.station.tdm, from, to, RecordQueryModel::columnCaptions().join(tab).toUtf8(),
        [&](const char *data, qsizetype size) { device->write(data, size); }, &lineError);
    if (written == RecordLinesResult::Done)
        return ExitOk;
    if (written == RecordLinesResult::Failed) {
        // The lines printed are a part of the answer only: said, and not a success.
        c.err << lineError << Qt::endl;
        return ExitFailed;
    }
    RecordQueryCursor cursor;
    QString error;
    if (!cursor.open(c.station.tdm, from, to, -1, Qt::AscendingOrder, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    const AttFlagNames attFlagNames;
    RecordQueryRow r;
    bool first = true;
    while (cursor.next(&r)) {
        // The captions wait for the first row: a database that cannot read at all prints nothing.
        if (first)
            c.out << RecordQueryModel::columnCaptions().join(tab) << '\n';
        first = false;
        c.out << r.userid << tab << r.name << tab << r.checkTime << tab << r.checkType << tab << r.statusText << tab
              << r.sensorid << tab << r.clientid << tab << r.clientName << tab << r.deptName << tab << r.duty << tab
              << (r.workType.isNull() ? QString() : r.workType.toString()) << tab
              << (r.attFlag.isNull() ? QString() : attFlagNames.name(r.attFlag.toInt())) << '\n';
    }
    if (first && !cursor.failed())
        c.out << RecordQueryModel::columnCaptions().join(tab) << '\n';
    c.out.flush();
    if (cursor.failed()) {
        // The lines printed are a part of the answer only: said, and not a success.
        c.err << cursor.error() << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace velora::cli
