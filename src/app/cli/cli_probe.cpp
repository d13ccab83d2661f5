#include "app/cli/cli_context.h"

#include "link/command_codes.h"
#include "session/batch_run.h"

namespace velora::cli {

int probe(const Context &c)
{
    bool ok = false;
    const int mode = c.value("link").toInt(&ok);
    if (!ok || mode < 0 || mode > 4)
        return c.usage(QStringLiteral("probe: --link 0 (USB serial), 1 (TCP), 2 (RS485), 3 (USB drive) or 4 (dials in)"));
    const quint64 id = c.value("id").toULongLong(&ok);
    if (!ok)
        return c.usage(QStringLiteral("probe: --id is the terminal id"));

    // A terminal for this run only: nothing is registered.
    TerminalRow row;
    row.clientNumber = QStringLiteral("0");
    row.clientName = QStringLiteral("probe");
    row.clientId = QString::number(id);
    row.linkMode = QString::number(mode);
    row.address = c.value("address").trimmed();
    Station &station = c.station;
    station.list.setRows({row});
    if (!c.chooseTerminals())
        return ExitFailed;

    int failures = 0;
    const bool reached = RunSingleTerminal(station.session, 0, [&](TerminalSession &s) {
        for (const std::uint8_t command : {Cmd::ReadModel, Cmd::ReadBasicParameters, Cmd::ReadCounts}) {
            ResponseBuffer response;
            const QString code = QStringLiteral("0x%1").arg(command, 2, 16, QLatin1Char('0'));
            if (s.request(command, {}, response) && response.isSuccessfulReplyTo(command)) {
                c.out << code << " ok:" << CommLog::hexBytes(response.bytes.data(), response.length) << Qt::endl;
            } else {
                c.out << code << " failed" << Qt::endl;
                ++failures;
            }
        }
        return failures == 0;
    });
    return reached && failures == 0 ? ExitOk : ExitFailed;
}

} // namespace velora::cli
