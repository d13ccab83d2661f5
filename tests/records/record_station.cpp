/*
 * Builds the station the record tests share: a database opened, upgraded and given its status
 * list, a record store, and a terminal session over the standard link set. Terminals are added one
 * at a time. Each gets a row in the terminal list and, when present, a simulated terminal reached
 * in one of three ways: over TCP at its own loopback address, over a pseudo-terminal mapped to its
 * number, or by dialing into the station's server. Helpers then read back the requests each
 * simulated terminal logged and the rows the database holds, and the free functions build records,
 * page replies and times for the tests. m_error is set whenever a setup step fails, and a later
 * failure overwrites an earlier one.
 */
#include "record_station.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"
#include "test_support.h"

#include <QSqlQuery>
#include <QTcpServer>

namespace velora::test {

using namespace velora::sim;

RecordStation::RecordStation()
{
    // The default connection puts the SQLite database inside m_dir, the station's own temporary
    // folder.
    open(DbConnection::defaultFor(m_dir.path()));
}

RecordStation::RecordStation(const DbConnection &db)
{
    open(db);
}

RecordStation::~RecordStation()
{
    // Ends the session and then the store while every other member still exists. By declaration
    // order alone, the store would be destroyed after the simulated terminals and the temporary
    // folder.
    session.reset();
    store.reset();
}

void RecordStation::open(const DbConnection &db)
{
    // Listening on port 0 lets the system pick a free port. The port is read and released so that
    // each simulated TCP terminal can later listen on that same port at its own 127.0.0.n address.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    timeouts.netPort = probe.serverPort();
    probe.close();
    // One-second response limits and a 20 ms delay keep unanswered or damaged exchanges from
    // holding a test for long.
    timeouts.netRespTimeoutSec = 1;
    timeouts.comRespTimeoutSec = 1;
    timeouts.delayTimeMs = 20;
    // On failure dm.open fills m_error and the store and session stay null, so callers must check
    // error() before using them.
    if (!dm.open(db, &m_error))
        return;
    UpgradeSchema(dm);
    // A failed seed only records the error; the store and session are still built.
    if (!SeedStatus(dm, statuses))
        m_error = QStringLiteral("the status list could not be seeded");
    store = std::make_unique<RecordStore>(dm, statuses);
    // The session's links are built over timeouts, ports and server, the members attach() fills in
    // for each simulated terminal.
    session = std::make_unique<TerminalSession>(list, surface, timeouts, LinkSet::standard(nullptr, timeouts, ports, server));
}

void RecordStation::useSessionClock(const Clock &clock)
{
    // Assigning destroys the old session with its links, and a fresh standard link set is built
    // for the new one.
    session = std::make_unique<TerminalSession>(list, surface, timeouts, LinkSet::standard(nullptr, timeouts, ports, server),
                                                clock);
}

// Sets the row's link mode and address for the chosen transport and starts the simulated end. It
// returns false when that end cannot be brought up; the caller appends the row either way.
bool RecordStation::attach(Sim &s, SimLink link, TerminalRow &row, int n)
{
    switch (link) {
    case SimLink::Tcp:
        row.linkMode = QStringLiteral("1");
        row.address = QStringLiteral("127.0.0.%1").arg(n);
        s.tcp = std::make_unique<SimTcpServer>(*s.terminal);
        // Every TCP terminal listens on the one probed port and is told apart by its loopback
        // address.
        return s.tcp->listen(static_cast<quint16>(timeouts.netPort), row.address);
    case SimLink::Rs485Pty:
        row.linkMode = QStringLiteral("2");
        row.address = QString::number(n);
        s.pty = std::make_unique<SimPty>(*s.terminal);
        if (!s.pty->open())
            return false;
        // Maps number n to the pseudo-terminal's device path, so the serial link opening port n
        // reaches this simulated terminal.
        ports.setMapped(n, s.pty->devicePath());
        return true;
    case SimLink::DialIn:
        row.linkMode = QStringLiteral("4");
        // The first dial-in terminal starts the server on a free port; later ones reuse it.
        if (!server.isListening() && !server.start(0))
            return false;
        s.dialer = std::make_unique<SimDialer>(*s.terminal);
        // As a real terminal does, it dials in again when its line was lost.
        s.dialer->setReconnectMs(100);
        s.dialer->connectTo(QStringLiteral("127.0.0.1"), server.port());
        return true;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

SimTerminal *RecordStation::addTerminal(SimLink link, bool present)
{
    // Numbers start at 1 and grow with every call, absent terminals included. So list row n-1 and
    // sims entry n-1 both belong to terminal n.
    const int n = static_cast<int>(m_sims.size()) + 1;
    TerminalRow row;
    row.clientNumber = QString::number(n);
    row.clientName = QStringLiteral("T%1").arg(n);
    row.clientId = QString::number(100 + n);
    Sim s;
    s.terminal = std::make_unique<SimTerminal>();
    s.terminal->config().terminalId = static_cast<std::uint32_t>(100 + n);
    if (present) {
        if (!attach(s, link, row, n))
            m_error = QStringLiteral("terminal %1 could not be attached").arg(n);
    } else {
        // An absent terminal gets a TCP row at an address nobody listens on, so the station finds
        // it unreachable.
        row.linkMode = QStringLiteral("1");
        row.address = QStringLiteral("127.0.0.%1").arg(n);
    }
    list.appendRow(row);
    m_sims.push_back(std::move(s));
    // A dial-in terminal counts as attached only once the server knows it by its client id (100 +
    // n); otherwise the error is set.
    if (link == SimLink::DialIn && present &&
        !waitUntil([&] { return server.findByTerminalId(row.clientId) != nullptr; }))
        m_error = QStringLiteral("terminal %1 did not dial in").arg(n);
    return present ? m_sims.back().terminal.get() : nullptr;
}

QStringList RecordStation::requests(int n, std::uint8_t command) const
{
    QStringList out;
    // Byte 5 of each logged request holds its command. The header and checksum are stripped so
    // only the data remains; for example, a first new-records page of 25 gives "02 19".
    for (const QByteArray &r : m_sims.at(static_cast<size_t>(n - 1)).terminal->requestLog())
        if (static_cast<std::uint8_t>(r.at(5)) == command)
            out << QString::fromLatin1(r.mid(TerminalFrame::RequestHeaderSize,
                                             r.size() - TerminalFrame::RequestHeaderSize - TerminalFrame::ChecksumSize)
                                           .toHex(' ')
                                           .toUpper());
    return out;
}

bool RecordStation::registerTerminal(int n, int recStatus)
{
    // The insert's outcome is kept and the snapshot is reloaded regardless, because reload is
    // evaluated first. The result is true only if both succeeded.
    const bool ok = dm.run(QStringLiteral("Insert into FingerClient(Clientid,ClientName,ClientNumber,RecStatus) "
                                          "values(:a,:b,:c,:d)"),
                           {100 + n, QStringLiteral("T%1").arg(n), QString::number(n), recStatus})
                        .isActive();
    return store->reloadTerminalStatus() && ok;
}

QStringList RecordStation::stored(const QString &where, const QVariantList &values) const
{
    // A where condition, when given, may hold named placeholders bound from values, for example
    // Sensorid=:s with {"3"}.
    QSqlQuery q = dm.run(QStringLiteral("Select Userid,CheckTime,CheckType,Sensorid,WorkType,AttFlag from Checkinout ") +
                             (where.isEmpty() ? QString() : QStringLiteral("where ") + where) +
                             QStringLiteral(" order by Userid, CheckTime"),
                         values);
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // Column 1 (CheckTime) goes through dateTimeFromDb and is formatted to the second, and
        // other nulls show as <null>. A row therefore reads like "1 2025-03-01 08:00:00 I 1 0 1".
        for (int i = 0; i < 6; ++i)
            cells << (i == 1 ? dateTimeFromDb(q.value(i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

int RecordStation::count(const QString &table) const
{
    QSqlQuery q = dm.run(QStringLiteral("select count(*) from ") + table);
    // Returns -1 when the query yields no row, for example when the table does not exist.
    return q.next() ? q.value(0).toInt() : -1;
}

AttendanceRecord record(std::uint64_t personId, std::uint32_t seconds, std::uint8_t status, std::uint8_t attFlag,
                        std::uint32_t workCode)
{
    AttendanceRecord r;
    r.personId = personId;
    r.timeSeconds = seconds;
    r.status = status;
    r.attFlag = attFlag;
    r.workCode = workCode;
    return r;
}

ResponseBuffer pageReply(const QList<AttendanceRecord> &records)
{
    QByteArray data;
    // The page data is one byte holding the record count, followed by each record's encoding,
    // framed as the reply to a ReadRecords request.
    data.append(static_cast<char>(records.size()));
    for (const AttendanceRecord &r : records)
        data.append(r.encode());
    const QByteArray frame = TerminalFrame::buildResponse(1, Cmd::replyCodeOf(Cmd::ReadRecords), 0, data);
    ResponseBuffer reply;
    // The frame is copied into the buffer's fixed array and its length recorded, as a link leaves
    // a reply it received.
    std::copy(frame.cbegin(), frame.cend(), reply.bytes.begin());
    reply.length = static_cast<int>(frame.size());
    return reply;
}

QDateTime at(const char *text)
{
    // Text not in the yyyy-MM-dd HH:mm:ss form yields an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace velora::test
