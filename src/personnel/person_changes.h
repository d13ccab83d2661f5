#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velora {

class TDM;

// Removes everything that belongs to a person but its Userinfo row: attendance
// records, check logs, shifts, leave, terminal permissions, then the template
// files of slots 0-9 under appDir. False when a statement failed (the others
// still ran); the terminals keep the person until it is deleted there.
bool DeletePersonData(const TDM &dm, const QString &appDir, const QString &userid, QString *error = nullptr);

// "删除人员": for each person in order, DeletePersonData (a failure is passed
// over), then its Userinfo row. progress is called after each person with the
// number done, and may pump events. The persons whose row stayed are returned.
QStringList DeletePersons(const TDM &dm, const QString &appDir, const QStringList &userids,
                          const std::function<void(int done)> &progress = {}, QString *error = nullptr);

// "调动部门": the persons move to department deptId. False when the database refused.
bool MovePersons(const TDM &dm, const QStringList &userids, int deptId, QString *error = nullptr);

} // namespace velora
