#pragma once

#include <QIcon>

namespace velora {

// The station's icon, painted: the same picture as velora-station.svg, which
// the desktop entry uses (the window needs no SVG support for it).
QIcon StationIcon();

} // namespace velora
