#include "app/cli/cli_context.h"

#include "session/batch_run.h"
#include "records/record_batches.h"
#include "records/record_query.h"
#include "records/record_store.h"

namespace velora::cli {

int recordsDownload(const Context &c)
{
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    RecordStore store(c.station.tdm, c.station.statusCache);
    const bool autoDel = c.station.settings.AutoDelRec;
    BatchPlan plan = c.isSet("all") ? ReadAllRecordsBatch(store, autoDel) : ReadNewRecordsBatch(store, autoDel);
    if (!BatchRun(c.station.session, plan))
        return ExitFailed;
    return c.stepsResult();
}

int recordsClear(const Context &c)
{
    if (!c.isSet("terminals"))
        return c.usage(QStringLiteral("records clear: --terminals is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("records clear deletes every record on terminals %1: add --yes").arg(c.value("terminals")));
    if (!c.openDatabase() || !c.chooseTerminals())
        return ExitFailed;
    if (!BatchRun(c.station.session, ClearRecordsBatch()))
        return ExitFailed;
    return c.stepsResult();
}

int recordsQuery(const Context &c)
{
    const QDate from = QDate::fromString(c.value("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(c.value("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return c.usage(QStringLiteral("records query: --from and --to are dates yyyy-MM-dd"));
    if (!c.openDatabase())
        return ExitFailed;
    RecordQueryModel model;
    QString error;
    if (!model.reload(c.station.tdm, from, to, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    c.out << RecordQueryModel::columnCaptions().join(QLatin1Char('\t')) << Qt::endl;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.data(model.index(row, column)).toString();
        c.out << cells.join(QLatin1Char('\t')) << Qt::endl;
    }
    return ExitOk;
}

} // namespace velora::cli
