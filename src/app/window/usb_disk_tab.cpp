#include "app/window/usb_disk_tab.h"

namespace velora {

UsbDiskTab::UsbDiskTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab5"), QStringLiteral("U 盘管理"), parent)
{
}

} // namespace velora
