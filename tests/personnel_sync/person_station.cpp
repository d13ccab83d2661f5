/*
 * Test fixture for person transfers over a record station. It creates the station's Template
 * folder and sets up simulated terminals for one person record size. It writes persons and their
 * terminal grants to the station database, reads Userinfo and UserPower back as sorted text rows,
 * and maps a person and slot to a template file in the temporary folder. The transfer context uses
 * the same database and folder, so commands see what these helpers wrote.
 */
#include "person_station.h"

#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "personnel_sync/person_transfer_store.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace velora::test {

using sim::SimPersons;

// folder is declared before context, so its path exists when context is built; Template is created
// up front because template files are read and written beneath it.
PersonStation::PersonStation() : context(dm, folder.path(), false)
{
    QDir(folder.path()).mkpath(QStringLiteral("Template"));
}

PersonStation::PersonStation(const DbConnection &db) : RecordStation(db), context(dm, folder.path(), false)
{
    QDir(folder.path()).mkpath(QStringLiteral("Template"));
}

sim::SimTerminal *PersonStation::addPersonTerminal(SimPersons::Size size, SimLink link)
{
    sim::SimTerminal *t = addTerminal(link);
    if (!t)
        return nullptr;
    auto &config = t->config();
    // Each size sets only the fields it needs; Record84 alone also sets the model and the version
    // suffix.
    switch (size) {
    case SimPersons::Size::Record27:
        config.firmware = "V1.52.80";
        break;
    case SimPersons::Size::Record30:
        config.firmware = "V1.53.80";
        break;
    case SimPersons::Size::Record40:
        config.firmware = "V2.00.80";
        break;
    case SimPersons::Size::Record84:
        config.model = "K4";
        config.firmware = "V1.00.80";
        config.versionSuffix = 0x01;
        break;
    }
    t->group<SimPersons>().size = size;
    return t;
}

bool PersonStation::addPerson(const QString &userid, const QString &name, const QString &card,
                              const QStringList &terminals, const QString &password)
{
    // Groupid, MgFlag and UserFlag are fixed at 1, 0 and 2; ok starts as whether the insert query
    // is active.
    bool ok = dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag) "
                                    "values(:a,:b,:c,:d,:e,:f,:g)"),
                     {userid, name, card, password, 1, 0, 2})
                  .isActive();
    // Once ok is false the && skips the remaining grants; the inserted Userinfo row stays.
    for (const QString &t : terminals)
        ok = ok && PersonTransferStore::GrantPermission(dm, userid, t, 0);
    return ok;
}

QString PersonStation::templatePath(const QString &userid, int slot) const
{
    // The userid is converted to a number, so an id that is not digits maps to 0.
    return TemplatePath(folder.path(), userid.toLongLong(), slot);
}

bool PersonStation::writeTemplate(const QString &userid, int slot, const QByteArray &bytes)
{
    return WriteTemplateFile(templatePath(userid, slot), bytes);
}

QByteArray PersonStation::templateFile(const QString &userid, int slot) const
{
    return ReadTemplateFile(templatePath(userid, slot)).templateBytes;
}

QStringList PersonStation::userinfo() const
{
    QSqlQuery q = dm.run(QStringLiteral("Select Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag from Userinfo "
                                        "order by Userid"));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 7; ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList PersonStation::userPower() const
{
    QSqlQuery q = dm.run(QStringLiteral("Select Userid,ClientNumber,PowerFlag from UserPower order by Userid,ClientNumber"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return rows;
}

void PersonStation::select(const QStringList &userids)
{
    context.selected = PersonTransferStore::PersonsByNumber(dm, userids, nullptr);
}

} // namespace velora::test
