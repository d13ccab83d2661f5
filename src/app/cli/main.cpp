// velora-cli: the station without a window, for scripts, cron and servers.

#include "app/cli/cli.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-cli"));
    return velora::cli::run(app.arguments());
}
