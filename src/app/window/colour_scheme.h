#pragma once

#include <QColor>
#include <QString>

namespace velora {

// The window's three colour schemes (the quick access buttons S_blue,
// S_Black, S_Silver), kept in [System] Style by name.
enum class ColourScheme { Blue, Black, Silver };

struct SchemeColours {
    QColor ribbon;
    QColor stopPanel;
    QColor text;  // the ribbon's third font colour

    static SchemeColours of(ColourScheme scheme);
};

QString SchemeName(ColourScheme scheme);
// Blue for any name but "Black" and "Silver".
ColourScheme SchemeNamed(const QString &name);

} // namespace velora
