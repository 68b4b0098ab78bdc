/*
 * Repairs, checks and edits a style made of line, font and shape parts, where the style type says
 * which parts count. Type names are first reduced to a known one, and the repair and validity
 * checks then hand the relevant parts to the helper of each part. The setters edit a message in
 * place: they repair one part, change one field and store the part back. The line and shape
 * setters, and the one taking an icon, also switch the style type to the part they edited.
 */
#include "meta/values/style_extensions.h"

#include "meta/values/font_extensions.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/line_style_extensions.h"
#include "meta/values/shape_style_extensions.h"
#include "meta/values/style_type.h"

#include <algorithm>

namespace meta {

std::string StyleExtensions::validStyleType(const miravolt_api::Style &style)
{
    if (!style.has_styletype())
        return std::string(StyleType::none);
    const std::string &type = style.styletype();
    // The legacy name is mapped before the list lookup, so callers see only iconStyle for it.
    if (type == StyleType::legacyFontStyle)
        return std::string(StyleType::iconStyle);
    if (std::find(StyleType::values.begin(), StyleType::values.end(), type) != StyleType::values.end())
        return type;
    return std::string(StyleType::none);
}

miravolt_api::Style StyleExtensions::validCopy(const miravolt_api::Style &style)
{
    const std::string type = validStyleType(style);
    miravolt_api::Style copy = style;
    copy.set_styletype(type);
    // The combined type repairs all parts, a single type just its own. A part outside the type
    // stays in the copy as it was.
    const bool all = type == StyleType::style;
    // The has check matters because mutable_linestyle would create the part, and an unset line
    // would come out as a default one.
    if ((all || type == StyleType::lineStyle) && style.has_linestyle())
        *copy.mutable_linestyle() = LineStyleExtensions::validCopy(style.linestyle());
    if ((all || type == StyleType::iconStyle) && style.has_fontstyle())
        *copy.mutable_fontstyle() = FontStyleExtensions::validCopy(style.fontstyle());
    if ((all || type == StyleType::shapeStyle) && style.has_shapestyle())
        *copy.mutable_shapestyle() = ShapeStyleExtensions::validCopy(style.shapestyle());
    return copy;
}

bool StyleExtensions::isValid(const miravolt_api::Style &style)
{
    const std::string type = validStyleType(style);
    // Reading an unset part gives protobuf's default instance; an unset line or shape is
    // incomplete and so counts as invalid.
    const bool line = LineStyleExtensions::isValid(style.linestyle());
    const bool font = FontStyleExtensions::isValid(style.fontstyle());
    const bool shape = ShapeStyleExtensions::isValid(style.shapestyle());
    if (type == StyleType::style)
        return line || font || shape;
    if (type == StyleType::lineStyle)
        return line;
    if (type == StyleType::iconStyle)
        return font;
    if (type == StyleType::shapeStyle)
        return shape;
    return false;
}

void StyleExtensions::strokeWidth(miravolt_api::Style &style, double width)
{
    // Repairing first fills the gaps: width 5 on a style without a line gives width 5, light green
    // and opacity 1. The new width is set after the repair and stored as given.
    auto line = LineStyleExtensions::validCopy(style.linestyle());
    line.set_strokewidth(width);
    *style.mutable_linestyle() = std::move(line);
    style.set_styletype(std::string(StyleType::lineStyle));
}

void StyleExtensions::strokeColor(miravolt_api::Style &style, const Color &color)
{
    auto line = LineStyleExtensions::validCopy(style.linestyle());
    line.set_strokecolor(color.argbText());
    *style.mutable_linestyle() = std::move(line);
    style.set_styletype(std::string(StyleType::lineStyle));
}

void StyleExtensions::isDotted(miravolt_api::Style &style, bool dotted)
{
    // validCopy leaves the dotted flag alone and fills in the stroke fields, so the flag ends up
    // on a complete line.
    auto line = LineStyleExtensions::validCopy(style.linestyle());
    line.set_isdotted(dotted);
    *style.mutable_linestyle() = std::move(line);
    style.set_styletype(std::string(StyleType::lineStyle));
}

void StyleExtensions::shapeFillColor(miravolt_api::Style &style, const Color &color)
{
    // A shape without a usable opacity gets 0 here, so setting a colour alone leaves the fill
    // transparent until shapeFillOpacity is called.
    auto shape = ShapeStyleExtensions::validCopy(style.shapestyle());
    shape.set_fillcolor(color.argbText());
    *style.mutable_shapestyle() = std::move(shape);
    style.set_styletype(std::string(StyleType::shapeStyle));
}

void StyleExtensions::shapeFillOpacity(miravolt_api::Style &style, double opacity)
{
    auto shape = ShapeStyleExtensions::validCopy(style.shapestyle());
    shape.set_fillopacity(opacity);
    *style.mutable_shapestyle() = std::move(shape);
    style.set_styletype(std::string(StyleType::shapeStyle));
}

void StyleExtensions::font(miravolt_api::Style &style, const std::optional<Icon> &icon)
{
    // No icon, or an icon that yields no font style, falls back to the default font style, so the
    // part is set in either case.
    const auto font = icon ? FontExtensions::toFontStyle(*icon) : std::nullopt;
    *style.mutable_fontstyle() = font ? FontStyleExtensions::validCopy(*font) : defaultFontStyle();
    style.set_styletype(std::string(StyleType::iconStyle));
}

void StyleExtensions::fontColour(miravolt_api::Style &style, const Color &color)
{
    // Unlike the setter that takes an icon, this leaves the style type as it is; fontSize does the
    // same.
    auto font = FontStyleExtensions::validCopy(style.fontstyle());
    font.set_color(color.argbText());
    *style.mutable_fontstyle() = std::move(font);
}

void StyleExtensions::fontSize(miravolt_api::Style &style, double size)
{
    auto font = FontStyleExtensions::validCopy(style.fontstyle());
    font.set_size(size);
    *style.mutable_fontstyle() = std::move(font);
}

std::optional<Icon> StyleExtensions::font(const miravolt_api::Style &style)
{
    // The style type is not consulted, so an icon can be read from a style of another type.
    return tryParseIcon(style.fontstyle());
}

} // namespace meta
