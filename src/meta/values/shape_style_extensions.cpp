/*
 * Repairs the fill colour and opacity of a shape style and tells whether a style needs repair.
 * Validity is decided by building the repaired copy and comparing it with the original, so a
 * change to a default or a range also changes what counts as valid.
 */
#include "meta/values/shape_style_extensions.h"

#include "meta/values/value_text.h"

namespace meta {

namespace {
constexpr std::uint32_t defaultFillColor = 0xFFCDDC39; // lime
constexpr double defaultFillOpacity = 0;
} // namespace

Color ShapeStyleExtensions::validFillColor(const miravolt_api::ShapeStyle &shape)
{
    if (shape.has_fillcolor()) {
        if (const auto color = tryParseColor(shape.fillcolor()))
            return *color;
    }
    return Color::fromArgb(defaultFillColor);
}

double ShapeStyleExtensions::validFillOpacity(const miravolt_api::ShapeStyle &shape)
{
    const double opacity = shape.fillopacity();
    // An opacity of 1.5 or NaN gives 0. A stored 0 fails the range test but gets the same 0 back,
    // so isValid still accepts a fully transparent fill.
    return shape.has_fillopacity() && opacity > 0 && opacity <= 1 ? opacity : defaultFillOpacity;
}

miravolt_api::ShapeStyle ShapeStyleExtensions::validCopy(const miravolt_api::ShapeStyle &shape)
{
    miravolt_api::ShapeStyle copy = shape;
    copy.set_fillopacity(validFillOpacity(shape));
    copy.set_fillcolor(validFillColor(shape).argbText());
    return copy;
}

bool ShapeStyleExtensions::isComplete(const miravolt_api::ShapeStyle &shape)
{
    return shape.has_fillcolor() && shape.has_fillopacity();
}

bool ShapeStyleExtensions::isValid(const miravolt_api::ShapeStyle &shape)
{
    if (!isComplete(shape))
        return false;
    const auto copy = validCopy(shape);
    return wireMessagesEqual(&shape, &copy);
}

} // namespace meta
