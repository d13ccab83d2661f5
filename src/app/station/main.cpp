// velora-station: the desktop program.

#include "app/window/main_window.h"
#include "store/app_dir.h"
#include "store/single_instance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora 管理软件"));
    const velora::AppDir appDir =
        velora::AppDir::fromArguments(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    appDir.prepare();

    // One station per station folder; a second start ends at once, silently.
    velora::SingleInstance instance(appDir.path());
    if (!instance.acquire())
        return 0;

    velora::MainWindow window(appDir);
    if (!window.startUp())
        return 0;
    window.show();
    return app.exec();
}
