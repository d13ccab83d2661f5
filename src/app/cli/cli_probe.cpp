/*
 * Checks one terminal that is not registered. It reads --link, --id and --address and refuses
 * values out of range with a usage message. It then replaces the station's terminal list with a
 * single throwaway row. Inside RunSingleTerminal it asks for the model, basic parameters, serial
 * number and record counts, printing each answer as it comes. Afterwards it tells a wrong id, a
 * link that never opened, or a link with no answers apart, and exits ExitOk only when the session
 * function returned true.
 */
#include "app/cli/cli_context.h"

#include "link/command_codes.h"
#include "link/network_address.h"
#include "records/attendance_record.h"
#include "session/batch_run.h"
#include "terminal_config/model_firmware.h"

namespace velora::cli {

namespace {

constexpr int kSerialNumberLength = 16;

// Text up to the first 0 byte.
QString textOf(const ResponseBuffer &r, int maxLength)
{
    QString text;
    for (int i = 0; i < std::min(maxLength, r.dataLength()) && r.data()[i] != 0; ++i)
        text.append(QLatin1Char(static_cast<char>(r.data()[i])));
    return text.trimmed();
}

// Where the station looked for the terminal, for the lines that say what to check.
QString whereTried(const Context &c, int mode, const QString &address)
{
    // A network address is split with the configured NETPort passed in. Modes 0 and 3 fall to the
    // default and name only the mode number.
    switch (mode) {
    case 1: {
        const NetworkEndpointAddress to = SplitNetworkAddress(address, static_cast<quint16>(c.station.settings.NETPort));
        return QStringLiteral("%1 port %2").arg(to.host).arg(to.port);
    }
    case 2:
        return QStringLiteral("serial port %1").arg(address);
    case 4:
        return QStringLiteral("the station's server on port %1").arg(c.station.settings.NETPort);
    default:
        return QStringLiteral("link mode %1").arg(mode);
    }
}

} // namespace

int probe(const Context &c)
{
    bool ok = false;
    const int mode = c.value("link").toInt(&ok);
    // --link must be an integer from 0 to 4, and --id an unsigned 64-bit number.
    if (!ok || mode < 0 || mode > 4)
        return c.usage(QStringLiteral("probe: --link 0 (USB serial), 1 (network), 2 (RS485), 3 (USB drive) or 4 (dials in)"));
    const quint64 id = c.value("id").toULongLong(&ok);
    if (!ok)
        return c.usage(QStringLiteral("probe: --id is the terminal id, the number set in the terminal's menu"));
    const QString address = c.value("address").trimmed();
    if (mode == 1) {
        // Each kind of address problem gets its own usage message with an example.
        switch (CheckNetworkAddress(address)) {
        case AddressProblem::None:
            break;
        case AddressProblem::Empty:
            return c.usage(QStringLiteral("probe: a network terminal needs --address, its IP address (e.g. 192.168.1.20, "
                                          "or 192.168.1.20:5011 when it is not on port %1)")
                               .arg(c.station.settings.NETPort));
        case AddressProblem::NotAnAddress:
            return c.usage(QStringLiteral("probe: --address %1: The IP address is not valid; write four numbers 0-255, "
                                          "e.g. 192.168.1.20, optionally with :PORT")
                               .arg(address));
        case AddressProblem::BadPort:
            return c.usage(QStringLiteral("probe: --address %1: the port after the colon is a number 1-65535, "
                                          "e.g. 192.168.1.20:5011")
                               .arg(address));
        }
    }
    if (mode == 2 && !IsSerialPortNumber(address))
        return c.usage(QStringLiteral("probe: an RS485 terminal needs --address N, its serial port number (COM1 = 1)"));

    // A terminal for this run only: nothing is registered.
    TerminalRow row;
    // The list then holds only this row, so row 0 below is this terminal.
    row.clientNumber = QStringLiteral("0");
    row.clientName = QStringLiteral("probe");
    row.clientId = QString::number(id);
    row.linkMode = QString::number(mode);
    row.address = address;
    Station &station = c.station;
    station.list.setRows({row});
    if (!c.chooseTerminals())
        return ExitFailed;

    bool opened = false;
    bool answered = false;
    std::optional<quint32> otherId;
    // opened becomes true as soon as the session function runs; answered becomes true on the first
    // successful reply.
    const bool reached = RunSingleTerminal(station.session, 0, [&](TerminalSession &s) {
        opened = true;
        auto ask = [&](std::uint8_t command, ResponseBuffer &r) {
            // A failed request and a reply that is not a success for this command both count as no
            // answer.
            if (!s.request(command, {}, r) || !r.isSuccessfulReplyTo(command))
                return false;
            answered = true;
            // An id that differs from the one on the wire is remembered and reported after the
            // session, even when it succeeds.
            if (r.terminalId() != s.current.endpoint.wireId())
                otherId = r.terminalId();
            return true;
        };
        ResponseBuffer model, parameters, serial, counts;
        // Without a model answer, the session ends unsuccessfully.
        if (!ask(Cmd::ReadModel, model))
            return false;
        c.out << "model: " << textOf(model, 8) << Qt::endl;
        // The firmware text is taken from the first 18 bytes of the parameters, so a shorter reply
        // counts as not answered.
        if (ask(Cmd::ReadBasicParameters, parameters) && parameters.dataLength() >= 18)
            c.out << "firmware version: "
                  << FirmwareVersionText(QByteArray(reinterpret_cast<const char *>(parameters.data()), 18)) << Qt::endl;
        else
            c.out << "firmware version: (not answered)" << Qt::endl;
        // A missing serial number does not end the session.
        if (ask(Cmd::ReadSerialNumber, serial))
            c.out << "serial number: " << textOf(serial, kSerialNumberLength) << Qt::endl;
        else
            c.out << "serial number: (not answered; older terminals do not know the command)" << Qt::endl;
        // A counts reply shorter than RecordCounts::Size counts as not answered and makes the run
        // fail.
        if (!ask(Cmd::ReadCounts, counts) || counts.dataLength() < RecordCounts::Size) {
            c.out << "counts: (not answered)" << Qt::endl;
            return false;
        }
        const RecordCounts n = RecordCounts::decode(counts.data());
        c.out << "persons: " << n.persons << Qt::endl
              << "fingerprints: " << n.fingerprints << Qt::endl
              << "passwords: " << n.passwords << Qt::endl
              << "cards: " << n.cards << Qt::endl
              << "records: " << n.allRecords << " (new: " << n.newRecords << ")" << Qt::endl;
        return true;
    });

    if (otherId)
        c.err << "the terminal answers as id " << *otherId << ", not " << id << ": use --id " << *otherId
              << ", or set the terminal id in the terminal's menu" << Qt::endl;
    // No open link gives advice that depends on the mode: the address and port for network,
    // unreachableHint for RS485, and a general check otherwise.
    if (!opened) {
        c.err << "cannot reach a terminal at " << whereTried(c, mode, address)
              << (mode == 1   ? QStringLiteral(": check the address, that the terminal is on, and its port (NETPort in "
                                               "ZADeriz.dat, or ADDRESS:PORT)")
                  : mode == 2 ? QStringLiteral("; ") + unreachableHint(c, row)
                              : QStringLiteral(": check the connection and that the terminal is on"))
              << Qt::endl;
    } else if (!answered) {
        // An open link with no successful reply points at the terminal id.
        c.err << "the connection to " << whereTried(c, mode, address) << " stands but nothing answers to id " << id
              << ": check the terminal id (--id, the number set in the terminal's menu)" << Qt::endl;
    }
    // The exit code follows the session function alone; the id-mismatch line does not change it.
    return reached ? ExitOk : ExitFailed;
}

} // namespace velora::cli
