#include "app/cli/cli_context.h"
#include "text/messages.h"

#include "link/network_address.h"
#include "session/batch_run.h"
#include "store/terminal_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace velora::cli {

namespace {

bool digits(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,8}$"));
    return re.match(text).hasMatch();
}

} // namespace

int terminalList(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    if (c.isSet("json")) {
        QJsonArray terminals;
        for (const TerminalRow &r : c.station.list.rows())
            terminals.append(QJsonObject{{QStringLiteral("number"), jsonNumber(r.clientNumber)},
                                         {QStringLiteral("name"), r.clientName},
                                         {QStringLiteral("id"), jsonNumber(r.clientId)},
                                         {QStringLiteral("link"), jsonNumber(r.linkMode)},
                                         {QStringLiteral("address"), r.address},
                                         {QStringLiteral("group"), jsonNumber(r.floorId)},
                                         {QStringLiteral("status_mode"), jsonNumber(r.recStatus)}});
        writeJson(c, terminals);
        return ExitOk;
    }
    c.out << "number\tname\tid\tlink\taddress\tgroup\tstatus_mode" << Qt::endl;
    for (const TerminalRow &r : c.station.list.rows())
        c.out << QStringList{r.clientNumber, r.clientName, r.clientId, r.linkMode, r.address, r.floorId, r.recStatus}.join(QLatin1Char('\t'))
              << Qt::endl;
    return ExitOk;
}

int terminalAdd(const Context &c)
{
    for (const char *required : {"number", "id", "name", "link"}) {
        if (!c.isSet(required))
            return c.usage(QStringLiteral("terminal add: --%1 is required").arg(QString::fromLatin1(required)));
        if (c.value(required).trimmed().isEmpty())
            return c.usage(QStringLiteral("terminal add: --%1 is empty").arg(QString::fromLatin1(required)));
    }
    TerminalForm form;
    form.number = c.value("number").trimmed();
    form.id = c.value("id").trimmed();
    form.name = c.value("name");
    bool each = false;
    form.linkMode = c.value("link").toInt(&each);
    if (!each || form.linkMode < 0 || form.linkMode > 4)
        return c.usage(QStringLiteral("terminal add: --link is 0 (USB serial), 1 (network), 2 (RS485), 3 (USB drive) or 4 (dials in)"));
    form.group = c.value("group").toInt(&each);
    if (!each || form.group < 0 || form.group > 4)
        return c.usage(QStringLiteral("terminal add: --group is a device group 0-4"));
    form.recStatus = c.value("status-mode").toInt(&each);
    if (!each || form.recStatus < 0 || form.recStatus > 2)
        return c.usage(QStringLiteral("terminal add: --status-mode is 0 (own status), 1 (all clock-in) or 2 (all clock-out)"));
    if (!digits(form.number))
        return c.usage(QStringLiteral("terminal add: --number is up to 8 digits"));
    if (!digits(form.id))
        return c.usage(QStringLiteral("terminal add: --id is up to 8 digits, the id set in the terminal"));
    if (form.name.size() > 50)
        return c.usage(QStringLiteral("terminal add: --name has at most 50 characters"));
    const QString address = c.value("address").trimmed();
    const int netPort = c.station.settings.NETPort;
    if (form.linkMode == 1) {
        switch (CheckNetworkAddress(address)) {
        case AddressProblem::None:
            break;
        case AddressProblem::Empty:
            return c.usage(QStringLiteral("terminal add: a network terminal (--link 1) needs --address, its IP address, "
                                          "e.g. --address 192.168.1.20 (the station connects to port %1, NETPort; "
                                          "add :PORT for another, e.g. 192.168.1.20:5011)")
                               .arg(netPort));
        case AddressProblem::NotAnAddress:
            return c.usage(QStringLiteral("terminal add: --address %1 is not an IP address; write four numbers 0-255, "
                                          "e.g. 192.168.1.20, optionally with :PORT")
                               .arg(address));
        case AddressProblem::BadPort:
            return c.usage(QStringLiteral("terminal add: --address %1: the port after the colon is a number 1-65535, "
                                          "e.g. 192.168.1.20:5011")
                               .arg(address));
        }
        form.ip = address;
    } else if (form.linkMode == 2) {
        if (!IsSerialPortNumber(address))
            return c.usage(QStringLiteral("terminal add: an RS485 terminal (--link 2) needs --address N, its serial port "
                                          "number 1-%1 (COM1 = 1; see \"Serial ports\" in README.md)")
                               .arg(MaxSerialPortNumber));
        form.comIndex = address.toInt() - 1;
    }
    if (!c.openDatabase())
        return ExitFailed;
    TerminalRegistry registry(c.station.tdm.database());
    switch (registry.add(form)) {
    case TerminalRegistry::Result::Saved:
        return ExitOk;
    case TerminalRegistry::Result::Incomplete:
        c.err << MessageText(Msg::TerminalIncomplete) << Qt::endl;
        return ExitFailed;
    case TerminalRegistry::Result::ControlCharacters:
        c.err << MessageText(Msg::NameHasControlCharacters) << Qt::endl;
        return ExitUsage;
    case TerminalRegistry::Result::Duplicate:
        c.err << MessageText(Msg::TerminalExists) << " (--number " << form.number << ", --id " << form.id
              << "; see velora-cli terminal list)" << Qt::endl;
        return ExitFailed;
    case TerminalRegistry::Result::BadAddress:
    case TerminalRegistry::Result::BadComPort:
        return c.usage(QStringLiteral("terminal add: --address %1 is not valid").arg(address));
    case TerminalRegistry::Result::DatabaseError:
        c.err << registry.lastError() << Qt::endl;
        return ExitFailed;
    }
    return ExitFailed;
}

int terminalRemove(const Context &c)
{
    if (!c.isSet("number"))
        return c.usage(QStringLiteral("terminal remove: --number is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("terminal remove deletes terminal %1 and its permissions (its records stay): add --yes")
                           .arg(c.value("number")));
    if (!c.openDatabase())
        return ExitFailed;
    const QString number = c.value("number").trimmed();
    if (c.station.rowOfNumber(number) < 0) {
        c.err << "not registered: " << number << " (see velora-cli terminal list)" << Qt::endl;
        return ExitFailed;
    }
    TerminalRegistry registry(c.station.tdm.database());
    if (!registry.remove(number)) {
        c.err << registry.lastError() << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace velora::cli
