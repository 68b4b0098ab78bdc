/*
 * Repairs the stroke fields of a line style and tells whether a style needs repair. Each stroke
 * field has a function that returns the stored value or a default; validCopy writes all three
 * results into a copy, and isValid compares that copy with the original.
 */
#include "meta/values/line_style_extensions.h"

#include "meta/values/value_text.h"

namespace meta {

namespace {
constexpr double defaultStrokeWidth = 3;
constexpr std::uint32_t defaultStrokeColor = 0xFF8BC34A; // light green
constexpr double defaultStrokeOpacity = 1;
} // namespace

double LineStyleExtensions::validStrokeWidth(const miravolt_api::LineStyle &line)
{
    // A width of 0.5 gives 3. NaN fails the comparison and gives 3 as well.
    return line.has_strokewidth() && line.strokewidth() >= 1 ? line.strokewidth() : defaultStrokeWidth;
}

Color LineStyleExtensions::validStrokeColor(const miravolt_api::LineStyle &line)
{
    if (line.has_strokecolor()) {
        if (const auto color = tryParseColor(line.strokecolor()))
            return *color;
    }
    return Color::fromArgb(defaultStrokeColor);
}

double LineStyleExtensions::validStrokeOpacity(const miravolt_api::LineStyle &line)
{
    const double opacity = line.strokeopacity();
    // Written as a positive range test so that NaN, which fails both comparisons, also ends at the
    // default.
    return line.has_strokeopacity() && opacity > 0 && opacity <= 1 ? opacity : defaultStrokeOpacity;
}

miravolt_api::LineStyle LineStyleExtensions::validCopy(const miravolt_api::LineStyle &line)
{
    miravolt_api::LineStyle copy = line;
    copy.set_strokecolor(validStrokeColor(line).argbText());
    copy.set_strokeopacity(validStrokeOpacity(line));
    copy.set_strokewidth(validStrokeWidth(line));
    return copy;
}

bool LineStyleExtensions::isComplete(const miravolt_api::LineStyle &line)
{
    return line.has_strokecolor() && line.has_strokewidth() && line.has_strokeopacity();
}

bool LineStyleExtensions::isValid(const miravolt_api::LineStyle &line)
{
    if (!isComplete(line))
        return false;
    // Because the copy holds the colour as argbText writes it, a readable colour in another
    // notation still makes the style invalid.
    const auto copy = validCopy(line);
    return wireMessagesEqual(&line, &copy);
}

} // namespace meta
