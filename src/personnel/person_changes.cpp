/*
 * Deletes a person's dependent rows and fingerprint template files, deletes whole persons one
 * after another with progress, and moves persons to a department. DeletePersons calls
 * DeletePersonData before removing each Userinfo row. MovePersons alone runs in a transaction, so
 * a failed update undoes the earlier ones. In each call only the first failure's text reaches
 * error.
 */
#include "personnel/person_changes.h"

#include "personnel/template_path.h"
#include "store/db/tdm.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace velora {

bool DeletePersonData(const TDM &dm, const QString &appDir, const QString &userid, QString *error)
{
    // Every statement runs even after an earlier one fails; ok only records that some failed, and
    // only the first failure's text is kept.
    static const char *const statements[] = {
        "Delete From Checkinout where Userid=:Userid",   "Delete From CheckLog where Userid=:Userid",
        "Delete From Usershift where Userid=:Userid",    "Delete From UserTempshift where Userid=:Userid",
        "Delete From UserLeave where Userid=:Userid",    "Delete From UserPower where Userid=:Userid",
    };
    bool ok = true;
    for (const char *sql : statements) {
        QSqlQuery q = dm.run(QString::fromLatin1(sql), {userid});
        if (!q.isActive()) {
            if (ok && error)
                *error = dm.explain(q.lastError());
            ok = false;
        }
    }
    // Template paths are built from the numeric person number, so a userid that does not parse as
    // a 64-bit integer has no files looked for, and the deletions alone decide the result.
    bool isNumber = false;
    const qint64 number = userid.toLongLong(&isNumber);
    if (isNumber) {
        // Slots 1 to 10 are tried; a missing file is not a failure, only one that exists and
        // cannot be removed.
        for (int slot = 1; slot <= 10; ++slot) {
            QFile file(TemplatePath(appDir, number, slot));
            if (file.exists() && !file.remove()) {
                if (ok && error)
                    *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
                ok = false;
            }
        }
    }
    return ok;
}

QStringList DeletePersons(const TDM &dm, const QString &appDir, const QStringList &userids,
                          const std::function<void(int)> &progress, QString *error)
{
    QStringList kept;
    int done = 0;
    for (const QString &userid : userids) {
        // The result is not checked, so the Userinfo row is deleted even when some dependent rows
        // or files stayed.
        DeletePersonData(dm, appDir, userid);
        QSqlQuery q = dm.run(QStringLiteral("Delete from Userinfo where Userid=:Userid"), {userid});
        if (!q.isActive()) {
            if (kept.isEmpty() && error)
                *error = dm.explain(q.lastError());
            // A person whose Userinfo row could not be deleted is returned, yet progress still
            // counts it as done.
            kept << userid;
        }
        if (progress)
            progress(++done);
    }
    return kept;
}

bool MovePersons(const TDM &dm, const QStringList &userids, int deptId, QString *error)
{
    QSqlDatabase db = dm.database();
    // One department change for all of them, or none.
    db.transaction();
    for (const QString &userid : userids) {
        QSqlQuery q = dm.run(QStringLiteral("Update Userinfo Set Deptid=:Deptid where Userid=:Userid"), {deptId, userid});
        if (!q.isActive()) {
            if (error)
                *error = dm.explain(q.lastError());
            // The failed query is released before the rollback so no active statement remains on
            // the connection while the transaction is undone.
            q = QSqlQuery();
            db.rollback();
            return false;
        }
    }
    // The result is that of the commit, so a refused commit also gives false, without setting
    // error.
    return db.commit();
}

} // namespace velora
