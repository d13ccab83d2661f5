/*
 * Maps each colour scheme to its four window colours and to and from the name kept in the
 * settings, and measures the contrast between two colours so that text can be checked against the
 * colour behind it.
 */
#include "app/window/colour_scheme.h"

#include <algorithm>
#include <cmath>

namespace velora {

SchemeColours SchemeColours::of(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Black:
        return {QColor(68, 68, 70), QColor(51, 50, 52), QColor(235, 235, 235), QColor(98, 98, 104)};
    case ColourScheme::Silver:
        return {QColor(221, 224, 227), QColor(181, 186, 190), QColor(30, 30, 30), QColor(200, 205, 210)};
    case ColourScheme::Blue:
    // A scheme value outside the enum falls back to Blue, the same default that SchemeName and
    // SchemeNamed use.
    default:
        return {QColor(221, 233, 250), QColor(194, 217, 251), QColor(21, 66, 139), QColor(194, 217, 251)};
    }
}

namespace {
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance goes over the darker, each plus 0.05, so the ratio is never below 1:
    // white on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
