#pragma once

#include "meta/values/color.h"
#include "meta/values/icon.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>

namespace meta {

// Validity, repair and the setters of a Style. The setters change the Style they are given;
// a caller holding a shared style passes its own copy.
struct StyleExtensions {
    // The style type to use: "none" when unset, "icon_style" for "font_style", a known type as
    // it is, "none" for any other text.
    static std::string validStyleType(const miravolt_api::Style &style);
    // A repaired copy: StyleType := the valid type, and the sub-styles of that type (all set
    // ones for "style") replaced by their valid copies. Other sub-styles are left as they are.
    static miravolt_api::Style validCopy(const miravolt_api::Style &style);
    // Whether the style needs no repair for its valid type; "none" is never valid.
    static bool isValid(const miravolt_api::Style &style);

    // LineStyle := the valid copy with the property set; StyleType := "line_style".
    static void strokeWidth(miravolt_api::Style &style, double width);
    static void strokeColor(miravolt_api::Style &style, const Color &color);
    static void isDotted(miravolt_api::Style &style, bool dotted);
    // ShapeStyle := the valid copy with the property set; StyleType := "shape_style".
    static void shapeFillColor(miravolt_api::Style &style, const Color &color);
    static void shapeFillOpacity(miravolt_api::Style &style, double opacity);
    // FontStyle := the valid copy of the icon's font style, or defaultFontStyle when the icon
    // gives none; StyleType := "icon_style".
    static void font(miravolt_api::Style &style, const std::optional<Icon> &icon);
    // FontStyle := the valid copy with the property set; StyleType unchanged.
    static void fontColour(miravolt_api::Style &style, const Color &color);
    static void fontSize(miravolt_api::Style &style, double size);
    // The icon of the style's FontStyle.
    static std::optional<Icon> font(const miravolt_api::Style &style);
};

} // namespace meta
