/*
 * Runs the terminal subcommands: list prints the registered terminals as tab-separated rows or
 * JSON, and add, edit and remove change them through TerminalRegistry. add and edit share
 * applyTerminalOptions, which lays the command-line fields over a TerminalForm and checks them,
 * returning -1 to go on or else an exit code. saved then turns the registry's Result into a
 * message and an exit code. add checks its options before opening the database, while edit must
 * open it first to load the row it changes.
 */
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
    // Only one to eight ASCII digits and nothing else match, so an empty text, "+1" or "1 2" fail.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,8}$"));
    return re.match(text).hasMatch();
}

} // namespace

int terminalList(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    // In JSON the numeric columns go through jsonNumber, while name and address stay strings. The
    // text form prints a header, then the same seven columns in the same order.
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

namespace {

// The fields of terminal add and terminal edit given on the command line,
// over `form` (a new terminal's defaults, or the registered one's fields);
// the exit code of a refusal, said in the words of `command`, or -1.
int applyTerminalOptions(const Context &c, const QString &command, bool adding, TerminalForm *form)
{
    if (adding) {
        // For add, each of these four must be present and not blank.
        for (const char *required : {"number", "id", "name", "link"}) {
            if (!c.isSet(required))
                return c.usage(QStringLiteral("%1: --%2 is required").arg(command, QString::fromLatin1(required)));
            if (c.value(required).trimmed().isEmpty())
                return c.usage(QStringLiteral("%1: --%2 is empty").arg(command, QString::fromLatin1(required)));
        }
    } else {
        // For edit an absent option keeps the registered value, so only a blank one that is given
        // is refused.
        for (const char *field : {"id", "name"})
            if (c.isSet(field) && c.value(field).trimmed().isEmpty())
                return c.usage(QStringLiteral("%1: --%2 is empty").arg(command, QString::fromLatin1(field)));
    }
    // Taken before linkMode is overwritten below, since it compares the new mode with the
    // registered one.
    const bool linkChanged = c.isSet("link") && c.value("link").toInt() != form->linkMode;
    if (adding || c.isSet("id"))
        form->id = c.value("id").trimmed();
    if (adding || c.isSet("name"))
        form->name = c.value("name");
    // each receives toInt's success for every numeric option in turn.
    bool each = false;
    if (adding || c.isSet("link")) {
        form->linkMode = c.value("link").toInt(&each);
        if (!each || form->linkMode < 0 || form->linkMode > 4)
            return c.usage(QStringLiteral("%1: --link is 0 (USB serial), 1 (network), 2 (RS485), 3 (USB drive) or 4 (dials in)").arg(command));
    }
    if (adding || c.isSet("group")) {
        form->group = c.value("group").toInt(&each);
        if (!each || form->group < 0 || form->group > 4)
            return c.usage(QStringLiteral("%1: --group is a device group 0-4").arg(command));
    }
    if (adding || c.isSet("status-mode")) {
        form->recStatus = c.value("status-mode").toInt(&each);
        if (!each || form->recStatus < 0 || form->recStatus > 2)
            return c.usage(QStringLiteral("%1: --status-mode is 0 (own status), 1 (all clock-in) or 2 (all clock-out)").arg(command));
    }
    // For edit, number comes from the registered row, yet it is checked here all the same.
    if (!digits(form->number))
        return c.usage(QStringLiteral("%1: --number is up to 8 digits").arg(command));
    if (!digits(form->id))
        return c.usage(QStringLiteral("%1: --id is up to 8 digits, the id set in the terminal").arg(command));
    if (form->name.size() > 50)
        return c.usage(QStringLiteral("%1: --name has at most 50 characters").arg(command));
    // A terminal edited without --address keeps the address of its link mode.
    QString address = c.value("address").trimmed();
    // Editing without --address and without a new link rebuilds the address from the stored
    // fields: the IP for link 1, or the 1-based port for link 2 (comIndex 0 gives "1"). A changed
    // link with no --address gets an empty address, which links 1 and 2 refuse below.
    if (!adding && !c.isSet("address") && !linkChanged)
        address = form->linkMode == 1 ? form->ip : form->linkMode == 2 ? QString::number(form->comIndex + 1) : QString();
    const int netPort = c.station.settings.NETPort;
    // Every AddressProblem other than None ends in a usage message; the message for an empty
    // address names NETPort as the port used.
    if (form->linkMode == 1) {
        switch (CheckNetworkAddress(address)) {
        case AddressProblem::None:
            break;
        case AddressProblem::Empty:
            return c.usage(QStringLiteral("%1: a network terminal (--link 1) needs --address, its IP address, "
                                          "e.g. --address 192.168.1.20 (the station connects to port %2, NETPort; "
                                          "add :PORT for another, e.g. 192.168.1.20:5011)")
                               .arg(command)
                               .arg(netPort));
        case AddressProblem::NotAnAddress:
            return c.usage(QStringLiteral("%1: --address %2 is not an IP address; write four numbers 0-255, "
                                          "e.g. 192.168.1.20, optionally with :PORT")
                               .arg(command, address));
        case AddressProblem::BadPort:
            return c.usage(QStringLiteral("%1: --address %2: the port after the colon is a number 1-65535, "
                                          "e.g. 192.168.1.20:5011")
                               .arg(command, address));
        }
        form->ip = address;
    } else if (form->linkMode == 2) {
        if (!IsSerialPortNumber(address))
            return c.usage(QStringLiteral("%1: an RS485 terminal (--link 2) needs --address N, its serial port "
                                          "number 1-%2 (COM1 = 1; see \"Serial ports\" in README.md)")
                               .arg(command)
                               .arg(MaxSerialPortNumber));
        // The RS485 number is 1-based on the command line and 0-based in comIndex, so --address 3
        // stores 2. Links 0, 3 and 4 store no address.
        form->comIndex = address.toInt() - 1;
    }
    // -1 means nothing was refused; callers test refused >= 0.
    return -1;
}

// What the registry answered to a form saved by terminal add or edit, said; the exit code.
int saved(const Context &c, const QString &command, TerminalRegistry &registry, TerminalRegistry::Result result,
          const TerminalForm &form)
{
    // Incomplete and ControlCharacters return ExitUsage, BadAddress and BadComPort go through
    // c.usage, and Duplicate and DatabaseError return ExitFailed. The final return covers any
    // other value.
    switch (result) {
    case TerminalRegistry::Result::Saved:
        return ExitOk;
    case TerminalRegistry::Result::Incomplete:  // a field the command line must give
        c.err << MessageText(Msg::TerminalIncomplete) << Qt::endl;
        return ExitUsage;
    case TerminalRegistry::Result::ControlCharacters:
        c.err << MessageText(Msg::NameHasControlCharacters) << Qt::endl;
        return ExitUsage;
    case TerminalRegistry::Result::Duplicate:
        c.err << MessageText(Msg::TerminalExists) << " (--number " << form.number << ", --id " << form.id
              << "; see velora-cli terminal list)" << Qt::endl;
        return ExitFailed;
    case TerminalRegistry::Result::BadAddress:
    case TerminalRegistry::Result::BadComPort:
        return c.usage(QStringLiteral("%1: --address %2 is not valid").arg(command, c.value("address")));
    case TerminalRegistry::Result::DatabaseError:
        c.err << registry.lastError() << Qt::endl;
        return ExitFailed;
    }
    return ExitFailed;
}

// "id 1, name 前台, link 1, address 192.168.1.20, group 0, status mode 0": a terminal as saved.
QString describe(const TerminalForm &form)
{
    // The address part depends on the link: the IP for 1, the 1-based serial port for 2, and
    // nothing for the other modes.
    return QStringLiteral("id %1, name %2, link %3%4, group %5, status mode %6")
        .arg(form.id, form.name)
        .arg(form.linkMode)
        .arg(form.linkMode == 1   ? QStringLiteral(", address ") + form.ip
             : form.linkMode == 2 ? QStringLiteral(", serial port %1").arg(form.comIndex + 1)
                                  : QString())
        .arg(form.group)
        .arg(form.recStatus);
}

} // namespace

int terminalAdd(const Context &c)
{
    TerminalForm form;
    // number is set here because applyTerminalOptions checks it but never reads --number itself.
    form.number = c.value("number").trimmed();
    if (const int refused = applyTerminalOptions(c, QStringLiteral("terminal add"), true, &form); refused >= 0)
        return refused;
    if (!c.openDatabase())
        return ExitFailed;
    // The registry works on the database connection the station just opened.
    TerminalRegistry registry(c.station.tdm.database());
    const int result = saved(c, QStringLiteral("terminal add"), registry, registry.add(form), form);
    if (result == ExitOk)
        c.out << "terminal " << form.number << " added: " << describe(form) << Qt::endl;
    return result;
}

int terminalEdit(const Context &c)
{
    const QString number = c.value("number").trimmed();
    if (number.isEmpty())
        return c.usage(QStringLiteral("terminal edit: --number N is required (the terminal's number in terminal list)"));
    if (!c.openDatabase())
        return ExitFailed;
    TerminalRegistry registry(c.station.tdm.database());
    // The registered row becomes the form, so every option not given keeps its stored value.
    const std::optional<TerminalRow> row = registry.loadRow(number);
    if (!row) {
        c.err << "not registered: " << number << " (see velora-cli terminal list)" << Qt::endl;
        return ExitFailed;
    }
    TerminalForm form = TerminalRegistry::formFor(*row);
    if (const int refused = applyTerminalOptions(c, QStringLiteral("terminal edit"), false, &form); refused >= 0)
        return refused;
    const int result = saved(c, QStringLiteral("terminal edit"), registry, registry.modify(form), form);
    if (result == ExitOk)
        c.out << "terminal " << form.number << " changed: " << describe(form) << Qt::endl;
    return result;
}

int terminalRemove(const Context &c)
{
    if (!c.isSet("number"))
        return c.usage(QStringLiteral("terminal remove: --number is required"));
    // --yes is checked before the database is opened, and the message quotes the number untrimmed.
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("terminal remove deletes terminal %1 and its permissions (its records stay): add --yes")
                           .arg(c.value("number")));
    if (!c.openDatabase())
        return ExitFailed;
    const QString number = c.value("number").trimmed();
    // Existence is checked through c.station.rowOfNumber, so an unknown number gets the same "not
    // registered" message as edit. Success prints nothing.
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
