#pragma once

// The ambient icon theme of a subtree: the size and colour that icons take when their own
// caller gives none. A screen provides one with `meta::provide(owner, &theme)`; without one,
// icons take the theme's icon size (20) and the palette's text colour.

#include <QColor>

#include <optional>

class QWidget;

namespace icons {

struct IconTheme {
    std::optional<double> size;
    // Invalid: the palette's text colour.
    QColor color;
};

inline constexpr double defaultIconSize = 20;

// What the icons at a widget read from their surroundings.
struct IconAmbient {
    double size = defaultIconSize;
    QColor color = QColor(Qt::black);
    // The brightness of the colour scheme of the theme in force is dark.
    bool dark = false;
};

IconAmbient ambientIcons(const QWidget *widget);

// Whether a colour scheme with this surface is dark (a surface of low luminance).
bool isDarkSurface(const QColor &surface);

} // namespace icons
