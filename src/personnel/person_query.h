#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <vector>

namespace velora {

class TDM;

// One person as the person grid shows it (the columns of Userinfo it needs;
// the photo stays in the database).
struct PersonRow {
    QString userid;
    QString cardnum;
    QString name;
    QString sex;
    QString pwd;
    QString mgFlag;      // "3": administrator
    QString duty;
    QString birthday;    // "yyyy-MM-dd", empty when unset
    QString employDate;
    QString telephone;
    QString address;
    QString deptid;
    QString groupid;
    QString userFlag;

    bool isAdministrator() const { return mgFlag.trimmed() == QLatin1String("3"); }
};

// Which persons the grid shows: a statement over Userinfo and its bound values.
struct PersonFilter {
    QString where;        // empty, or " Where ..." with placeholders
    QVariantList values;

    // Every person (a root department is selected, or a search without inputs).
    static PersonFilter everyone() { return {}; }
    // The persons of these departments.
    static PersonFilter departments(const QList<int> &deptIds);
    // "查询人员": person number, name and terminal number, each when not empty.
    // The values are bound, so a quote in a name is just a character of it.
    static PersonFilter search(const QString &userid, const QString &name, const QString &terminalNumber);
};

// The statement LoadPersons runs for a filter (benchmarks time the same text).
QString PersonStatement(const PersonFilter &filter);

// The persons of a filter, sorted by person number. False with the reason when
// the database refuses.
bool LoadPersons(const TDM &dm, const PersonFilter &filter, std::vector<PersonRow> *rows, QString *error = nullptr);

// "机器": the terminal numbers of each person's UserPower rows, joined by ","
// in the order of ClientNumber, by person number.
bool LoadPersonTerminals(const TDM &dm, QHash<QString, QString> *terminalsByPerson, QString *error = nullptr);

// Orders person numbers as numbers: shorter digit strings first, then by text.
bool PersonNumberLess(const QString &a, const QString &b);

} // namespace velora
