// velora-cli: the station without a window, for scripts, cron and servers.

#include "app/cli/cli.h"
#include "store/app_dir.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // Before anything is written: the station folder holds personal data.
    velora::KeepNewFilesPrivate();
    // A report in PDF paints text, and fonts come only with a GUI application:
    // that one command gets one, on the display-less platform unless told otherwise.
    bool report = false;
    for (int i = 1; i < argc; ++i)
        report = report || std::strcmp(argv[i], "report") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (report) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("velora-cli"));
    return velora::cli::run(app->arguments());
}
