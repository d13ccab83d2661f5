#pragma once

#include "personnel_sync/person_transfers.h"
#include "record_station.h"
#include "sim_persons.h"

#include <QTemporaryDir>

namespace velora::test {

// A record station that also moves persons: a station folder with its
// Template/ and the transfer context over the station's database.
class PersonStation : public RecordStation {
public:
    PersonStation();
    explicit PersonStation(const DbConnection &db);

    // Terminal n speaking the record size given (model and firmware chosen to match).
    sim::SimTerminal *addPersonTerminal(sim::SimPersons::Size size, SimLink link = SimLink::Tcp);
    sim::SimPersons &persons(int n) { return sim(n).group<sim::SimPersons>(); }

    // A person in Userinfo, and on the terminals given in UserPower.
    bool addPerson(const QString &userid, const QString &name, const QString &card = {},
                   const QStringList &terminals = {}, const QString &password = {});
    bool writeTemplate(const QString &userid, int slot, const QByteArray &bytes);
    QString templatePath(const QString &userid, int slot) const;
    QByteArray templateFile(const QString &userid, int slot) const;

    // Rows as "Userid|Name|Cardnum|Pwd|Groupid|MgFlag|UserFlag", by Userid.
    QStringList userinfo() const;
    // Rows as "Userid ClientNumber PowerFlag", by Userid and terminal.
    QStringList userPower() const;

    bool runCommand(PersonCommand command) { return RunPersonCommand(*session, command, context); }
    // Ticked persons of the grid: their Userinfo rows.
    void select(const QStringList &userids);

    QTemporaryDir folder;
    PersonTransferContext context;
};

} // namespace velora::test
