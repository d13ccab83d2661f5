#include "app/window/colour_scheme.h"

namespace velora {

SchemeColours SchemeColours::of(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Black:
        return {QColor(68, 68, 70), QColor(51, 50, 52), QColor(235, 235, 235)};
    case ColourScheme::Silver:
        return {QColor(221, 224, 227), QColor(181, 186, 190), QColor(30, 30, 30)};
    case ColourScheme::Blue:
    default:
        return {QColor(221, 233, 250), QColor(194, 217, 251), QColor(21, 66, 139)};
    }
}

QString SchemeName(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Black:
        return QStringLiteral("Black");
    case ColourScheme::Silver:
        return QStringLiteral("Silver");
    default:
        return QStringLiteral("Blue");
    }
}

ColourScheme SchemeNamed(const QString &name)
{
    if (name == QLatin1String("Black"))
        return ColourScheme::Black;
    if (name == QLatin1String("Silver"))
        return ColourScheme::Silver;
    return ColourScheme::Blue;
}

} // namespace velora
