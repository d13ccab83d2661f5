/*
 * Binds the USB-disk exchange's template reader and writer to the files in the station folder.
 * Both lambdas capture the folder by value and widen the person id to qint64 for the path.
 */
#include "usb_disk/station_templates.h"

#include "personnel/template_file.h"
#include "personnel/template_path.h"

#include <QDir>

namespace velora {

TemplateAccess StationTemplates(const QString &appDir)
{
    TemplateAccess access;
    access.write = [appDir](std::uint64_t personId, int slot, const QByteArray &fingerTemplate) {
        // The template folder is created on each write, so the first template of a fresh station
        // can be saved.
        QDir().mkpath(TemplateFolder(appDir));
        return WriteTemplateFile(TemplatePath(appDir, static_cast<qint64>(personId), slot), fingerTemplate);
    };
    // A missing or damaged file leaves that finger out of the backup.
    access.read = [appDir](std::uint64_t personId, int slot) {
        const TemplateFileContent content = ReadTemplateFile(TemplatePath(appDir, static_cast<qint64>(personId), slot));
        // An empty array means no template for that finger.
        return content.hasTemplate() ? content.templateBytes : QByteArray();
    };
    return access;
}

} // namespace velora
