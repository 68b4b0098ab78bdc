/*
 * Works out what icons at a widget inherit: size and colour from an IconTheme where it sets them,
 * else the default size and the palette's text colour, and darkness from the luminance of the
 * theme's surface.
 */
#include "icons/icon_theme.h"

#include "meta/runtime/provider.h"
#include "widgets/theme/theme_scope.h"

#include <QWidget>

#include <cmath>

namespace icons {

namespace {

double linearChannel(double c)
{
    // Turns an sRGB channel in 0..1 into linear light: 0.5 becomes about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool isDarkSurface(const QColor &surface)
{
    if (!surface.isValid())
        return false;
    // Luminance up to about 0.337 counts as dark, as the square root of 0.15 is about 0.387.
    const double luminance = 0.2126 * linearChannel(surface.redF()) + 0.7152 * linearChannel(surface.greenF()) +
                             0.0722 * linearChannel(surface.blueF());
    // The threshold at which black text and white text read equally well.
    return (luminance + 0.05) * (luminance + 0.05) <= 0.15;
}

IconAmbient ambientIcons(const QWidget *widget)
{
    IconAmbient ambient;
    if (!widget)
        return ambient;
    const IconTheme *theme = meta::find<IconTheme>(widget);
    if (theme && theme->size)
        ambient.size = *theme->size;
    ambient.color = theme && theme->color.isValid() ? theme->color : widget->palette().color(QPalette::WindowText);
    const widgets::ThemeData data = widgets::themeAt(widget);
    ambient.dark = isDarkSurface(data.colorScheme.surface.isValid() ? data.colorScheme.surface : data.scaffoldBackground);
    return ambient;
}

} // namespace icons
