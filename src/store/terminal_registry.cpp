/*
 * Reads and writes the FingerClient table of terminals through one QSqlDatabase handle. load,
 * loadRow and rowFromQuery turn result rows into TerminalRow text values, and formFor maps such a
 * row to the editable TerminalForm. add and modify both route that form through save, which
 * validates it, looks for duplicate numbers or ids, then builds an insert or an update whose
 * columns depend on the link mode. remove deletes a terminal with its UserPower rows, inside one
 * transaction when the connection grants one. m_lastError holds the database message of the last
 * failing save or remove.
 */
#include "store/terminal_registry.h"

#include "link/network_address.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace velora {

namespace {

// Terminal numbers are digits: ordering by length first keeps 9 before 10.
const char *const kOrder = " order by length(Clientnumber), Clientnumber";

// A NULL column gives an empty QString. The column is looked up by name, so a column the query
// does not return also reads as empty.
QString text(const QSqlQuery &q, const char *column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

// Copies one row into text fields without checking them. A missing or empty Baudrate reads as "5",
// the value save writes for link modes other than 1 and 2.
TerminalRow rowFromQuery(const QSqlQuery &q)
{
    TerminalRow r;
    r.clientNumber = text(q, "ClientNumber");
    r.clientName = text(q, "ClientName");
    r.clientId = text(q, "Clientid");
    r.linkMode = text(q, "LinkMode");
    r.address = text(q, "IPaddress");
    r.baudrate = text(q, "Baudrate");
    if (r.baudrate.isEmpty())
        r.baudrate = QStringLiteral("5");
    r.recStatus = text(q, "RecStatus");
    r.floorId = text(q, "Floorid");
    return r;
}

} // namespace

// With a group, only that floorid's rows are selected, the group bound as a parameter. A failing
// query returns an empty list, like a table without terminals, and sets no lastError.
QList<TerminalRow> TerminalRegistry::load(std::optional<int> group) const
{
    QSqlQuery q(m_db);
    if (group) {
        q.prepare(QStringLiteral("Select * from FingerClient where floorid=?") + QLatin1String(kOrder));
        q.addBindValue(*group);
    } else {
        q.prepare(QStringLiteral("Select * from FingerClient") + QLatin1String(kOrder));
    }
    QList<TerminalRow> rows;
    if (!q.exec())
        return rows;
    while (q.next())
        rows.append(rowFromQuery(q));
    return rows;
}

// The last row of the number-ordered scan holds the highest number: rows 2, 9 and 10 give 10, and
// both number and id become 11. An empty table, a failing query or a last number that does not
// parse as an integer keep the defaults of "1".
TerminalForm TerminalRegistry::proposal() const
{
    TerminalForm form;
    form.number = form.id = QStringLiteral("1");
    form.linkMode = 1;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("Select * from FingerClient") + QLatin1String(kOrder)) || !q.last())
        return form;
    bool ok = false;
    const qlonglong last = text(q, "ClientNumber").toLongLong(&ok);
    if (!ok)
        return form;
    form.number = form.id = QString::number(last + 1);
    // The group comes from that same last row, clamped to 0 to 4; a non-numeric floorid reads as
    // 0.
    form.group = std::clamp(text(q, "Floorid").toInt(), 0, 4);
    return form;
}

TerminalRegistry::Result TerminalRegistry::add(const TerminalForm &form)
{
    return save(form, true);
}

TerminalRegistry::Result TerminalRegistry::modify(const TerminalForm &form)
{
    return save(form, false);
}

TerminalRegistry::Result TerminalRegistry::save(const TerminalForm &form, bool adding)
{
    // Cleared first so lastError never shows a message from an earlier call; validation failures
    // leave it empty.
    m_lastError.clear();
    // Checks run in this order and the first failure is returned, so an empty name with a bad
    // address reports Incomplete. Whitespace-only number, id or name counts as missing.
    if (form.number.trimmed().isEmpty() || form.id.trimmed().isEmpty() || form.name.trimmed().isEmpty())
        return Result::Incomplete;
    // A name is shown on one line everywhere: in the list, the message pane and the command line's tables.
    for (const QChar c : form.name)
        if (c.category() == QChar::Other_Control)
            return Result::ControlCharacters;
    // The address and the COM index are each checked only in their own link mode; other modes
    // ignore both.
    if (form.linkMode == 1 && CheckNetworkAddress(form.ip) != AddressProblem::None)
        return Result::BadAddress;
    if (form.linkMode == 2 && (form.comIndex < 0 || form.comIndex >= MaxSerialPortNumber))
        return Result::BadComPort;

    // One query finds rows clashing on either key. The id is bound as an integer, so an id text
    // that does not parse binds 0.
    QSqlQuery find(m_db);
    find.prepare(QStringLiteral("Select ClientNumber from FingerClient where Clientid=? or ClientNumber=?"));
    find.addBindValue(form.id.toLongLong());
    find.addBindValue(form.number);
    if (!find.exec()) {
        m_lastError = find.lastError().text();
        return Result::DatabaseError;
    }
    // Rows are counted by stepping through them because QSqlQuery::size() is -1 on drivers such as
    // SQLite that cannot report it.
    int found = 0;
    while (find.next())
        ++found;
    // Adding: any terminal with this number or id. Modifying: the terminal itself
    // is always found; a second row means the id belongs to another terminal.
    if ((adding && found > 0) || (!adding && found > 1))
        return Result::Duplicate;

    // The link mode decides which of address and baud rate are written.
    QString address;
    QString baudrate;
    // Example: link mode 2 with comIndex 2 writes IPaddress "3" and Baudrate 1. Link mode 1 writes
    // the trimmed ip and no baud rate, and modes 0, 3 and 4 write Baudrate 5 and leave IPaddress
    // out.
    switch (form.linkMode) {
    case 1:
        address = form.ip.trimmed();
        break;
    case 2:
        address = QString::number(form.comIndex + 1);
        baudrate = QStringLiteral("1");
        break;
    default:
        baudrate = QStringLiteral("5");
        break;
    }
    // Bind values follow this column list position by position, so a column added here needs its
    // value at the same place.
    QStringList columns{QStringLiteral("Clientid"), QStringLiteral("ClientName"), QStringLiteral("RecStatus"),
                        QStringLiteral("Floorid"), QStringLiteral("MachineType"), QStringLiteral("LinkMode")};
    QVariantList values{form.id.toLongLong(), form.name, form.recStatus, form.group, 2011, form.linkMode};
    if (form.linkMode == 1 || form.linkMode == 2) {
        columns << QStringLiteral("IPaddress");
        values << address;
    }
    if (!baudrate.isEmpty()) {
        columns << QStringLiteral("Baudrate");
        values << baudrate.toInt();
    }

    QSqlQuery q(m_db);
    // For an insert, ClientNumber goes first in both lists; with link mode 1 the statement gets
    // eight columns and eight ? marks.
    if (adding) {
        columns.prepend(QStringLiteral("ClientNumber"));
        values.prepend(form.number);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        q.prepare(QStringLiteral("Insert into FingerClient (%1) values (%2)").arg(columns.join(','), marks.join(',')));
    } else {
        // An update never sets ClientNumber. The number is bound last, for the where clause, which
        // is why it is appended after the set values.
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=?");
        q.prepare(QStringLiteral("Update FingerClient set %1 where ClientNumber=?").arg(sets.join(',')));
        values << form.number;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return Result::DatabaseError;
    }
    return Result::Saved;
}

// Returns true even when no terminal had that number, since deleting zero rows is not an error.
bool TerminalRegistry::remove(const QString &clientNumber)
{
    m_lastError.clear();
    // The terminal and its permissions go together or not at all.
    const bool ownTransaction = m_db.transaction();
    for (const char *sql : {"Delete from UserPower where ClientNumber=?", "Delete from FingerClient where ClientNumber=?"}) {
        QSqlQuery q(m_db);
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(clientNumber);
        if (!q.exec()) {
            m_lastError = q.lastError().text();
            if (ownTransaction)
                m_db.rollback();
            return false;
        }
    }
    if (ownTransaction && !m_db.commit()) {
        m_lastError = m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

// Returns the value only when exactly one row matches and it contains a dot. A serial terminal
// stores its port, such as "3", which yields an empty string. No row, several rows or a failing
// query also yield an empty string.
QString TerminalRegistry::storedIpAddress(const QString &clientNumber) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("Select IPAddress from FingerClient where clientnumber=?"));
    q.addBindValue(clientNumber);
    if (!q.exec())
        return {};
    QString ip;
    int rows = 0;
    while (q.next()) {
        ++rows;
        ip = q.value(0).toString();
    }
    return rows == 1 && ip.contains(QLatin1Char('.')) ? ip : QString();
}

// Stored values outside the dialog's ranges are clamped, not rejected: floorid 7 becomes group 4,
// and a non-numeric link mode becomes 0.
TerminalForm TerminalRegistry::formFor(const TerminalRow &row)
{
    TerminalForm form;
    form.number = row.clientNumber;
    form.name = row.clientName;
    form.id = row.clientId;
    form.group = std::clamp(row.floorId.toInt(), 0, 4);
    form.recStatus = std::clamp(row.recStatus.toInt(), 0, 2);
    form.linkMode = std::clamp(row.linkMode.toInt(), 0, 4);
    if (form.linkMode == 1)
        form.ip = row.address;
    // A serial terminal stores its port as 1-based text, so "3" becomes index 2 (COM3), and an
    // unreadable address becomes index 0.
    if (form.linkMode == 2)
        form.comIndex = std::clamp(row.address.toInt() - 1, 0, MaxSerialPortNumber - 1);
    return form;
}

// Only the first matching row is used; no row and a failing query both give nullopt.
std::optional<TerminalRow> TerminalRegistry::loadRow(const QString &clientNumber) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("Select * from FingerClient where ClientNumber=?"));
    q.addBindValue(clientNumber);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return rowFromQuery(q);
}

} // namespace velora
