#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

class TDM;

// Every column of one Userinfo row the person editor shows and saves.
struct PersonRecord {
    QString userid;
    QString cardnum;
    QString name;
    QString pwd;
    QString sex;
    int deptid = 0;
    int groupid = 1;
    bool administrator = false;    // MgFlag 3, else 1
    std::optional<int> userFlag;   // nothing: the family keeps none, the column is left alone
    QString idCard;
    QString nation;
    QString birthday;              // "yyyy-MM-dd", empty for none
    QString employDate;
    QString duty;
    QString polity;
    QString educated;
    QString specialty;
    QString telephone;
    QString mobile;
    QString nativePlace;
    QString address;
    QByteArray picture;            // a bitmap file, 100 pixels wide; empty for none
};

// The row of a person; nothing when there is none or the database refused (*error).
std::optional<PersonRecord> LoadPersonRecord(const TDM &dm, const QString &userid, QString *error = nullptr);

// Whether a person number is taken already.
bool PersonNumberTaken(const TDM &dm, const QString &userid);
// Whether a card number belongs to a person other than userid.
bool CardNumberTaken(const TDM &dm, const QString &userid, const QString &cardnum);

// Saves a person: a new row (add) or the row of record.userid (change).
// A new person is permitted on the given terminals (UserPower, PowerFlag 0;
// a refused permission is passed over, as the person stands saved).
enum class SaveResult { Saved, NumberTaken, NoSuchPerson, Failed };
SaveResult AddPerson(const TDM &dm, const PersonRecord &record, const QStringList &terminalNumbers,
                     QString *error = nullptr);
SaveResult UpdatePerson(const TDM &dm, const PersonRecord &record, QString *error = nullptr);

} // namespace velora
