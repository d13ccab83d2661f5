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
    QColor text;     // the ribbon's third font colour
    QColor control;  // the face of pressed toggles and of the Stop button, under the same text

    static SchemeColours of(ColourScheme scheme);
};

// How far apart two colours are for the eye (1 to 21, as the web's accessibility
// guidelines count it); 4.5 and more reads well.
double ContrastRatio(const QColor &a, const QColor &b);

QString SchemeName(ColourScheme scheme);
// Blue for any name but "Black" and "Silver".
ColourScheme SchemeNamed(const QString &name);

} // namespace velora
