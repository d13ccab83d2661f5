#pragma once

#include "store/terminal_list.h"

#include <QSqlDatabase>
#include <optional>

namespace velora {

// What the terminal dialog edits.
struct TerminalForm {
    QString number;      // E_ID: digits, unique, fixed once created
    QString id;          // E_SID: the id set in the terminal, unique
    QString name;        // E_Name
    int group = 0;       // E_Group: device group 0 to 4
    int recStatus = 0;   // E_ZT: 0 own status, 1 all clock-in, 2 all clock-out
    int linkMode = 3;    // RB1..RB5: 0 to 4
    QString ip;          // E_IP, link mode 1: IPv4 address, ":port" when not on NETPort
    int comIndex = 0;    // E_Com2: item 0 for COM1, link mode 2
};

// The terminals the station manages, kept in FingerClient.
class TerminalRegistry {
public:
    enum class Result {
        Saved,
        Incomplete,     // Msg85: number, id or name missing
        ControlCharacters,  // a line break, tab or other control character in the name
        Duplicate,      // Msg86: number or id already used
        BadAddress,     // link mode 1: not an IPv4 address (with a port 1-65535)
        BadComPort,     // link mode 2: not a port number 1 and up
        DatabaseError,  // the database refused; nothing was saved
    };

    explicit TerminalRegistry(QSqlDatabase db) : m_db(std::move(db)) {}

    // The rows of every terminal, or of one device group (0 to 4), ordered by
    // terminal number.
    QList<TerminalRow> load(std::optional<int> group = std::nullopt) const;

    // What the add dialog proposes: the last terminal's number + 1 as number
    // and id, its group, an empty name and the network link (most terminals are
    // reached over the network); number and id "1" and group 0 when there is none.
    TerminalForm proposal() const;

    Result add(const TerminalForm &form);
    // Changes everything but the number. A column the chosen link mode does not
    // write keeps its old value.
    Result modify(const TerminalForm &form);
    // Removes the terminal and its person permissions; its records stay.
    bool remove(const QString &clientNumber);

    // The IP address stored for a terminal number, when it looks like one.
    QString storedIpAddress(const QString &clientNumber) const;

    // The form for an existing list row (the modify dialog's starting point).
    static TerminalForm formFor(const TerminalRow &row);
    // The stored values of one terminal as a fresh list row.
    std::optional<TerminalRow> loadRow(const QString &clientNumber) const;

    QString lastError() const { return m_lastError; }

private:
    Result save(const TerminalForm &form, bool adding);

    QSqlDatabase m_db;
    QString m_lastError;
};

} // namespace velora
