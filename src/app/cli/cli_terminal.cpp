#include "app/cli/cli_context.h"
#include "text/messages.h"

#include "session/batch_run.h"
#include "store/terminal_registry.h"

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
    c.out << "number\tname\tid\tlink\taddress\tgroup\tstatus_mode" << Qt::endl;
    for (const TerminalRow &r : c.station.list.rows())
        c.out << QStringList{r.clientNumber, r.clientName, r.clientId, r.linkMode, r.address, r.floorId, r.recStatus}.join(QLatin1Char('\t'))
              << Qt::endl;
    return ExitOk;
}

int terminalAdd(const Context &c)
{
    for (const char *required : {"number", "id", "name", "link"})
        if (!c.isSet(required))
            return c.usage(QStringLiteral("terminal add: --%1 is required").arg(QString::fromLatin1(required)));
    TerminalForm form;
    form.number = c.value("number").trimmed();
    form.id = c.value("id").trimmed();
    form.name = c.value("name");
    bool ok = true;
    bool each = false;
    form.linkMode = c.value("link").toInt(&each);
    ok = ok && each && form.linkMode >= 0 && form.linkMode <= 4;
    form.group = c.value("group").toInt(&each);
    ok = ok && each && form.group >= 0 && form.group <= 4;
    form.recStatus = c.value("status-mode").toInt(&each);
    ok = ok && each && form.recStatus >= 0 && form.recStatus <= 2;
    if (!ok)
        return c.usage(QStringLiteral("terminal add: --link 0-4, --group 0-4, --status-mode 0-2"));
    if ((!form.number.isEmpty() && !digits(form.number)) || (!form.id.isEmpty() && !digits(form.id)))
        return c.usage(QStringLiteral("terminal add: --number and --id are up to 8 digits"));
    if (form.name.size() > 50)
        return c.usage(QStringLiteral("terminal add: --name has at most 50 characters"));
    const QString address = c.value("address").trimmed();
    if (form.linkMode == 1) {
        form.ip = address;
    } else if (form.linkMode == 2) {
        const int port = address.toInt(&each);
        if (!each || port < 1 || port > 8)
            return c.usage(QStringLiteral("terminal add: an RS485 terminal needs --address 1-8 (its COM port)"));
        form.comIndex = port - 1;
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
        c.err << MessageText(Msg::TerminalExists) << Qt::endl;
        return ExitFailed;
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
        return c.usage(QStringLiteral("terminal remove deletes the terminal and its permissions: add --yes"));
    if (!c.openDatabase())
        return ExitFailed;
    const QString number = c.value("number").trimmed();
    if (c.station.rowOfNumber(number) < 0) {
        c.err << "not registered: " << number << Qt::endl;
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
