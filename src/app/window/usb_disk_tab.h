#pragma once

#include "app/window/ribbon_tab.h"

namespace velora {

class Ribbon;

// "U 盘管理": exchanging persons and records with a USB disk taken to the
// terminal. Hidden for families without that exchange; its commands arrive
// with their own feature. Its work area is the message pane.
class UsbDiskTab : public RibbonTab {
    Q_OBJECT
public:
    UsbDiskTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);
};

} // namespace velora
