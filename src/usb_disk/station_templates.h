#pragma once

#include "usb_disk/usb_exchange.h"

#include <QString>

namespace velora {

// The station's own template files (Template/ in the station folder) as the
// USB-disk passes read and write them.
TemplateAccess StationTemplates(const QString &appDir);

} // namespace velora
