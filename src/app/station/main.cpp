// velora-station: the desktop program.

#include "app/window/main_window.h"
#include "app/window/station_icon.h"
#include "common/version.h"
#include "store/app_dir.h"
#include "store/single_instance.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: velora-station [--app-dir DIR]\n"
    "\n"
    "The Velora Station desktop program: registers terminals, downloads and shows their records,\n"
    "watches clock-ins live, keeps persons on terminals and configures them.\n"
    "\n"
    "  --app-dir DIR  the station folder (settings ZADeriz.dat, database, logs);\n"
    "                 default %s, which velora-cli uses too\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "One station runs per station folder: a second start brings the running window to the front.\n"
    "Without a display, use velora-cli (velora-cli --help).\n";

bool hasArgument(int argc, char **argv, const char *wanted)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

bool set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything is written: the station folder holds personal data.
    velora::KeepNewFilesPrivate();
    // Answered before Qt starts, so they work without a display.
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        std::printf(kUsage, qPrintable(velora::AppDir::defaultPath()));
        return 0;
    }
    if (hasArgument(argc, argv, "--version")) {
        std::printf("velora-station %s\n", velora::StationVersion);
        return 0;
    }
    // Qt would abort on a missing display with a message about its plugins; say what it means instead.
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !hasArgument(argc, argv, "-platform")) {
        std::fprintf(stderr,
                     "velora-station needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                     "Start it on a desktop, or use velora-cli for the same station without a window.\n");
        return 1;
    }

    QApplication app(argc, argv);
    // The program's name for the system (window class, desktop entry); the name
    // people read is the window title, in the chosen language.
    QApplication::setApplicationName(QStringLiteral("velora-station"));
    QApplication::setApplicationVersion(QString::fromLatin1(velora::StationVersion));
    // The desktop matches the window to its entry (velora-station.desktop) and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velora-station"));
    QApplication::setWindowIcon(velora::StationIcon());
    const velora::AppDir appDir = velora::AppDir::fromArguments(QCoreApplication::arguments());
    appDir.prepare();

    // One station per station folder; a second start brings the running window
    // to the front and ends.
    velora::SingleInstance instance(appDir.path());
    if (!instance.acquire()) {
        const bool told = instance.tellHolder();
        std::fprintf(stderr, told ? "Velora Station already runs on %s; its window was brought to the front.\n"
                                  : "Velora Station already runs on %s.\n",
                     qPrintable(appDir.path()));
        return 0;
    }

    velora::MainWindow window(appDir);
    QObject::connect(&window, &velora::MainWindow::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.startUp())
        return 0;
    instance.listenForLaterStarts([&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
