#pragma once

#include <QString>

namespace velora {

class TDM;

struct PersonNames {
    QString name;
    QString department;
};

// The person's name and department as the station keeps them, when exactly
// one person has that number; empty otherwise (also without a database).
PersonNames LookUpPerson(const TDM *db, const QString &userid);
// Whether a person with that number is registered.
bool PersonExists(const TDM *db, const QString &userid);

} // namespace velora
