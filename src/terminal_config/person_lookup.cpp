/*
 * Looks a person number up in the station database and returns either the name and department of a
 * single match or whether any row matches; a missing or closed database gives an empty or false
 * answer.
 */
#include "terminal_config/person_lookup.h"

#include "store/db/tdm.h"

namespace velora {

PersonNames LookUpPerson(const TDM *db, const QString &userid)
{
    if (!db || !db->isOpen())
        return {};
    // Dept is left-joined, so a person without a department still matches, with an empty
    // department name.
    QSqlQuery q = db->run(QStringLiteral("SELECT Userinfo.Userid, Userinfo.Name, Userinfo.Deptid, Dept.DeptName FROM "
                                         "Userinfo Left JOIN Dept ON Userinfo.Deptid = Dept.Deptid where "
                                         "Userinfo.Userid=:Userid"),
                          {userid});
    PersonNames found;
    int rows = 0;
    while (q.next()) {
        // A second matching row makes the whole answer empty instead of picking one of the rows.
        if (++rows > 1)
            return {};
        found = {q.value(1).toString(), q.value(3).toString()};
    }
    return found;
}

bool PersonExists(const TDM *db, const QString &userid)
{
    if (!db || !db->isOpen())
        return false;
    QSqlQuery q = db->run(QStringLiteral("Select * from Userinfo where Userid=:Userid"), {userid});
    return q.next();
}

} // namespace velora
