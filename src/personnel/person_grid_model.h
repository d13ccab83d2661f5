#pragma once

#include "personnel/person_query.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <vector>

namespace velora {

class TDM;
class TemplateIndex;

// The person grid: the persons of QryUser with "机器" from the UserPower rows
// and the fingerprint and password marks. The marks are read from the template
// index, never from the disk, so painting costs no file access.
class PersonGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Userid, Cardnum, Name, Sex, Pwd, MgFlag, Duty, Birthday, EmployDate, Telephone, Address, Machines, Deptid,
        Groupid, UserFlag, Finger1, Finger10 = Finger1 + 9, PasswordMark, ColumnCount
    };
    // True or false for a mark column (fingerprint slot present, password set);
    // for any column of an administrator's row, AdministratorRole is true.
    static constexpr int MarkRole = Qt::UserRole + 1;
    static constexpr int AdministratorRole = Qt::UserRole + 2;

    PersonGridModel(const TemplateIndex &templates, QObject *parent = nullptr);

    // Captions and column names (the language file keys a column's caption as
    // its name + ".Caption"), and whether a column is shown before the family decides.
    static QString columnCaption(int column);
    static QString columnName(int column);
    static bool hiddenColumn(int column);
    static bool isMarkColumn(int column) { return column >= Finger1 && column <= PasswordMark; }

    // Loads the persons of the filter and the terminals of every person.
    // The model is empty when the database refuses.
    bool reload(const TDM &dm, const PersonFilter &filter, QString *error = nullptr);
    // Reads the terminals of every person again (after a permission change).
    bool reloadTerminals(const TDM &dm, QString *error = nullptr);
    // The template files changed: the fingerprint marks are painted again.
    void templatesChanged();
    void clear();

    const PersonRow &person(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    QString terminalsOf(const QString &userid) const { return m_terminals.value(userid); }
    int rowOfPerson(const QString &userid) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString text(const PersonRow &r, int column) const;

    const TemplateIndex &m_templates;
    std::vector<PersonRow> m_rows;
    QHash<QString, QString> m_terminals;
    QStringList m_captions;
};

} // namespace velora
