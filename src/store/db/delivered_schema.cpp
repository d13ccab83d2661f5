#include "store/db/delivered_schema.h"

#include "store/db/tdm.h"

#include <QStringList>

namespace velora {

namespace {

struct DeliveredTable {
    const char *name;
    QStringList statements;  // Jet dialect: the table, then its indexes
};

QList<DeliveredTable> deliveredTables()
{
    return {
        {"Userinfo",
         {QStringLiteral("Create TABLE Userinfo (\n"
                         "Userid varchar(20) not NULL PRIMARY KEY,\n"
                         "Name varchar(50) NULL,\n"
                         "Sex varchar(10) NULL,\n"
                         "Pwd varchar(50) NULL,\n"
                         "Deptid Int NULL,\n"
                         "Nation varchar(50) NULL,\n"
                         "Brithday Datetime NULL,\n"
                         "EmployDate Datetime NULL,\n"
                         "Telephone varchar(50) NULL,\n"
                         "Duty varchar(50) NULL,\n"
                         "NativePlace varchar(50) NULL,\n"
                         "IDCard varchar(50) NULL,\n"
                         "Address varchar(150) NULL,\n"
                         "Mobile varchar(50) NULL,\n"
                         "Educated varchar(50) NULL,\n"
                         "Polity varchar(50) NULL,\n"
                         "Specialty varchar(50) NULL,\n"
                         "Remark varchar(250) NULL,\n"
                         "MgFlag Smallint NULL,\n"
                         "Cardnum varchar(20) NULL,\n"
                         "UserFlag Int NULL,\n"
                         "Groupid Int NULL)")}},
        // A refused insert is reported to the operator as a duplicate department name.
        {"Dept",
         {QStringLiteral("Create TABLE Dept (\n"
                         "Deptid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "DeptName varchar(50) not NULL,\n"
                         "SupDeptid Int default 0 not NULL,\n"
                         "CONSTRAINT UK_Dept_DeptName UNIQUE (DeptName))")}},
        {"FingerClient",
         {QStringLiteral("Create TABLE FingerClient (\n"
                         "Clientid Int not NULL PRIMARY KEY,\n"
                         "ClientName varchar(50) NULL,\n"
                         "LinkMode Int NULL,\n"
                         "IPaddress varchar(50) NULL)")}},
        {"BasePara", {QStringLiteral("Create TABLE BasePara (\nCompany varchar(100) NULL)")}},
        {"CheckLog",
         {QStringLiteral("Create TABLE CheckLog (\n"
                         "Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "Userid varchar(20) not NULL,\n"
                         "CheckTime Datetime NULL)")}},
        {"Usershift",
         {QStringLiteral("Create TABLE Usershift (\n"
                         "Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "Userid varchar(20) not NULL,\n"
                         "BeginDate Datetime NULL,\n"
                         "EndDate Datetime NULL)")}},
        {"UserTempshift",
         {QStringLiteral("Create TABLE UserTempshift (\n"
                         "Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "Userid varchar(20) not NULL,\n"
                         "WorkDate Datetime NULL)")}},
        {"UserLeave",
         {QStringLiteral("Create TABLE UserLeave (\n"
                         "Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "Userid varchar(20) not NULL,\n"
                         "BeginTime Datetime NULL,\n"
                         "EndTime Datetime NULL)")}},
        // The unique key refuses a record stored before. The history runs to
        // millions of rows: the record query and export select by CheckTime
        // range, re-timing selects and deletes one terminal's records in a
        // range, and deleting a person or looking one record up goes by Userid
        // (the unique key serves that). Logid is numbered by the engine itself
        // (the rowid on SQLite, an identity on PostgreSQL): the upgrade's later
        // "ADD Logid" then finds it there, and only a file of an older station
        // keeps the numbering trigger, which costs an update per stored record.
        {"Checkinout",
         {QStringLiteral("Create TABLE Checkinout (\n"
                         "Logid Int IDENTITY (1, 1) not NULL PRIMARY KEY,\n"
                         "Userid varchar(20) not NULL,\n"
                         "CheckTime Datetime not NULL,\n"
                         "CheckType varchar(2) NULL,\n"
                         "Sensorid varchar(10) NULL,\n"
                         "Checked Bit default 0 not NULL,\n"
                         "WorkType Int default 0 not NULL,\n"
                         "AttFlag Int default 0 not NULL,\n"
                         "CONSTRAINT UK_Checkinout UNIQUE (Userid, CheckTime))"),
          QStringLiteral("CREATE INDEX IX_Checkinout_CheckTime ON Checkinout (CheckTime)"),
          QStringLiteral("CREATE INDEX IX_Checkinout_Sensorid ON Checkinout (Sensorid, CheckTime)")}},
    };
}

} // namespace

bool isNewDatabase(const TDM &dm)
{
    return !dm.tableExists(QStringLiteral("Checkinout"));
}

bool createDeliveredTablesIfNew(const TDM &dm, QString *error)
{
    if (!isNewDatabase(dm))
        return true;
    for (const DeliveredTable &table : deliveredTables()) {
        const QString name = QString::fromLatin1(table.name);
        if (dm.tableExists(name))
            continue;
        QString why;
        if (!dm.execJet(table.statements, &why)) {
            if (error)
                *error = QStringLiteral("cannot create the table %1: %2").arg(name, why);
            return false;
        }
    }
    return true;
}

} // namespace velora
