// velora-cli: the station without a window, for scripts, cron and servers.

#include "cli_probe.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-cli"));
    return velora::cli::run(app.arguments());
}
