#include "app/core/station.h"

#include "common/event_pump.h"
#include "store/db/schema_upgrade.h"
#include "store/terminal_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace velora {

Station::Station(const AppDir &dir, OperatorSurface &surface)
    : appDir(dir),
      commLog(dir.logDir()),
      server(&list),
      session(list, surface, timeouts, LinkSet::standard(&commLog, timeouts, settings.serialPorts, server))
{
}

Station::~Station()
{
    server.stop();
}

void Station::loadSettings()
{
    settings = Settings::load(appDir);
    timeouts = settings.linkTimeouts();
}

bool Station::openDatabase(QString *error)
{
    tdm.close();
    databaseConnected = tdm.open(settings.dbConnection(appDir), error);
    if (!databaseConnected)
        return false;
    UpgradeSchema(tdm);
    loadTerminalList();
    SeedStatus(tdm, statusCache);
    return true;
}

bool Station::startServer()
{
    return server.start(static_cast<quint16>(settings.NETPort));
}

void Station::loadTerminalList(std::optional<int> group)
{
    list.setRows(databaseConnected ? TerminalRegistry(tdm.database()).load(group) : QList<TerminalRow>{});
}

bool Station::tickOnly(const QStringList &numbers, QStringList *unknown)
{
    QStringList missing;
    for (const QString &n : numbers)
        if (list.findByNumber(n.trimmed()) < 0)
            missing << n.trimmed();
    if (unknown)
        *unknown = missing;
    if (!missing.isEmpty())
        return false;
    for (int row = 0; row < list.rowCount(); ++row)
        list.setTicked(row, numbers.isEmpty() || numbers.contains(list.row(row).clientNumber));
    return true;
}

void Station::waitForDialIns(int seconds)
{
    auto missing = [this] {
        for (int row : list.tickedRows()) {
            const TerminalRow &r = list.row(row);
            if (r.linkMode == QLatin1String("4") && !server.findByTerminalId(QString::number(r.clientId.toULongLong())))
                return true;
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (missing() && waited.elapsed() < qint64(seconds) * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace velora
