#pragma once

#include "personnel_sync/person_encoding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velora {

class TDM;

// The database work of the person transfers. Every value is a bound parameter.
namespace PersonTransferStore {

// Persons read from a terminal (MemUser rows) into Userinfo, each with its
// UserPower row for the terminal, in one transaction; each person both rows or
// neither. A person already known keeps its name and, when the terminal has no
// card for it, its card number. One text per person, in order: empty when it
// was stored, else why not.
QStringList StoreBackedUpPersons(const TDM &dm, const QList<QVariantMap> &memUserRows, const QString &terminalNumber);

// The persons the database assigns to a terminal, by person number, with
// Groupid, UserFlag and MgFlag from Userinfo.
QList<StationPerson> PersonsOfTerminal(const TDM &dm, const QString &terminalNumber, QString *error = nullptr);

// Persons of Userinfo by number, in the order given; unknown numbers in missing.
QList<StationPerson> PersonsByNumber(const TDM &dm, const QStringList &numbers, QStringList *missing,
                                     QString *error = nullptr);

// The permission test of the selected-person commands: a UserPower row for
// the person and the terminal.
bool MayTransfer(const TDM &dm, const QString &userid, const QString &terminalNumber);

// The person's UserPower row for the terminal goes (the person was deleted there).
bool RemovePermission(const TDM &dm, const QString &userid, const QString &terminalNumber, QString *error = nullptr);

// Gives the person a UserPower row for the terminal with the privilege, when it
// has none yet.
bool GrantPermission(const TDM &dm, const QString &userid, const QString &terminalNumber, int powerFlag,
                     QString *error = nullptr);

// PersonTerminals: the terminal numbers of the person's UserPower rows, sorted
// as texts, joined with ",".
QString PersonTerminals(const TDM &dm, const QString &userid);

} // namespace PersonTransferStore

} // namespace velora
