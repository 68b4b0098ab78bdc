#pragma once

#include <array>
#include <string_view>

namespace meta {

// The texts of a Style's StyleType. "style" is a combined style that may have all three
// sub-styles.
struct StyleType {
    static constexpr std::string_view style = "style";
    static constexpr std::string_view lineStyle = "line_style";
    static constexpr std::string_view iconStyle = "icon_style";
    static constexpr std::string_view shapeStyle = "shape_style";
    static constexpr std::string_view none = "none";
    // The older name of "icon_style".
    static constexpr std::string_view legacyFontStyle = "font_style";

    static constexpr std::array<std::string_view, 5> values = {style, lineStyle, iconStyle, shapeStyle, none};
};

} // namespace meta
