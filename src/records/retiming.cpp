/*
 * Moves a terminal's 2011–2012 rows from Checkinout into T_Checkinout before its first full read,
 * then moves them back afterwards, shifted a day earlier when a sample shows they are gone. Each
 * move runs in inOneTransaction, so a failing statement undoes all the statements before it. The
 * terminal's numberText serves both as the rows' Sensorid and as the Clientid of its done mark in
 * T_UpdateClient.
 */
#include "records/retiming.h"

#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <vector>

namespace velora {

namespace {

// The years whose records older stations got wrong: strictly between these.
const QString HeldFrom = QStringLiteral("2011-01-01");
const QString HeldUntil = QStringLiteral("2013-01-01");

struct HeldRow {
    QVariant userid;
    QDateTime checkTime;
    QVariant checkType;
    QVariant sensorid;
    QVariant workType;
    QVariant attFlag;
    bool checked = false;
};

std::vector<HeldRow> readRows(QSqlQuery &q)
{
    std::vector<HeldRow> rows;
    while (q.next()) {
        HeldRow r;
        r.userid = q.value(QStringLiteral("Userid"));
        r.checkTime = dateTimeFromDb(q.value(QStringLiteral("CheckTime")));
        r.checkType = q.value(QStringLiteral("CheckType"));
        r.sensorid = q.value(QStringLiteral("Sensorid"));
        r.workType = q.value(QStringLiteral("WorkType"));
        r.attFlag = q.value(QStringLiteral("AttFlag"));
        r.checked = q.value(QStringLiteral("Checked")).toBool();
        rows.push_back(r);
    }
    return rows;
}

QVariantList rowValues(const HeldRow &r, const QDateTime &time)
{
    return {r.userid, time, r.checkType, r.sensorid, r.workType, r.attFlag, r.checked};
}

// Runs the statements as one transaction: all of them or none.
bool inOneTransaction(const TDM &dm, const std::function<bool()> &statements)
{
    QSqlDatabase db = dm.database();
    // When no transaction can begin, none of the statements is run.
    if (!db.transaction())
        return false;
    if (!statements() || !db.commit()) {
        db.rollback();
        return false;
    }
    return true;
}

QSqlQuery markDone(const TDM &dm, const QString &terminalNumber)
{
    return dm.run(QStringLiteral("Insert into T_UpdateClient(Clientid) values(:Clientid) ON CONFLICT DO NOTHING"),
                  {terminalNumber});
}

// The sampled rows (the first, the one after it, the last) that the terminal
// did not deliver again as they were.
int missingSamples(const TDM &dm, const std::vector<HeldRow> &held)
{
    // held must not be empty, which RetimingFinish checks first. For short lists the indices
    // repeat: a single row is looked up three times, so missing is 0 or 3, and two rows give
    // indices 0, 1, 1.
    const size_t last = held.size() - 1;
    int missing = 0;
    for (size_t i : {size_t(0), std::min<size_t>(1, last), last}) {
        QSqlQuery q = dm.run(QStringLiteral("select * from Checkinout where userid=:userid and checktime=:checktime"),
                             {held[i].userid, held[i].checkTime});
        if (!q.next())
            ++missing;
    }
    return missing;
}

} // namespace

void RetimingCheck(TerminalSession &session, const TDM &dm)
{
    auto &current = session.current;
    if (current.newTimeFormat) {
        current.retimingDone = true;
        return;
    }
    int found = 0;
    {
        QSqlQuery q = dm.run(QStringLiteral("Select * from T_UpdateClient where Clientid=:Clientid"), {current.numberText});
        while (q.next())
            ++found;
    }
    // Exactly one mark means done. Several marks leave the terminal not done, but, as with one,
    // its rows are not held again.
    current.retimingDone = found == 1;
    if (found != 0)
        return;

    const QVariantList range{current.numberText, dateParam(HeldFrom), dateParam(HeldUntil)};
    // Rows copied but not deleted would come back twice; rows deleted but not
    // copied would be lost: the hold happens whole or not at all.
    QSqlQuery last;
    inOneTransaction(dm, [&] {
        last = dm.run(QStringLiteral("Select * from Checkinout where Sensorid=:Sensorid and "
                                     "Checktime>:Checktime1 and Checktime<:Checktime2 order by Logid"),
                      range);
        if (!last.isActive())
            return false;
        // Every row is read before the first insert reuses `last`, because each run replaces the
        // query it holds.
        const std::vector<HeldRow> rows = readRows(last);
        for (const HeldRow &r : rows) {
            last = dm.run(QStringLiteral("Insert into T_Checkinout(Userid,checktime,checktype,sensorid,worktype,attflag,"
                                         "checked) values(:Userid,:checktime,:checktype,:sensorid,:worktype,:attflag,"
                                         ":checked)"),
                          rowValues(r, r.checkTime));
            if (!last.isActive())
                return false;
        }
        last = dm.run(QStringLiteral("Delete from Checkinout where Sensorid=:Sensorid and Checktime>:Checktime1 and "
                                     "Checktime<:Checktime2"),
                      range);
        return last.isActive();
    });
}

void RetimingFinish(TerminalSession &session, const TDM &dm, bool recordsRead)
{
    auto &current = session.current;
    session.surface().infoLogPlain(QStringLiteral("..."));
    std::vector<HeldRow> held;
    {
        QSqlQuery q = dm.run(QStringLiteral("Select * from T_Checkinout where Sensorid=:Sensorid order by Logid"),
                             {current.numberText});
        held = readRows(q);
    }
    if (held.empty()) {
        // With nothing held, the terminal is marked done outside a transaction, and done is set
        // whether or not the mark was stored.
        markDone(dm, current.numberText);
        current.retimingDone = true;
        return;
    }

    // Two or more of the three samples absent after the read shift every held row back one day.
    // With no records read, all three count as absent. For example, with five rows where only the
    // first is gone, missing is 1 and there is no shift.
    const int missing = recordsRead ? missingSamples(dm, held) : 3;
    const int shiftDays = missing >= 2 ? -1 : 0;
    // Held rows stay held until they are back and the terminal is entered as done.
    QSqlQuery last;
    const bool restored = inOneTransaction(dm, [&] {
        for (const HeldRow &r : held) {
            // ON CONFLICT DO NOTHING skips a row whose key Checkinout already holds again, so a
            // row never comes back twice.
            last = dm.run(QStringLiteral("Insert into Checkinout(Userid,checktime,checktype,sensorid,worktype,attflag,"
                                         "checked) values(:Userid,:checktime,:checktype,:sensorid,:worktype,:attflag,"
                                         ":checked) ON CONFLICT DO NOTHING"),
                          rowValues(r, r.checkTime.addDays(shiftDays)));
            if (!last.isActive())
                return false;
        }
        // The rows are deleted and the terminal marked done in the same transaction as the
        // restore, so a failure leaves the rows held.
        last = dm.run(QStringLiteral("Delete from T_Checkinout where Sensorid=:Sensorid"), {current.numberText});
        if (!last.isActive())
            return false;
        last = markDone(dm, current.numberText);
        return last.isActive();
    });
    // False keeps the terminal not done, so a later all-records read runs this again on the same
    // held rows.
    current.retimingDone = restored;
}

} // namespace velora
