#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meta {

// An sRGB colour with four channels in 0..1. Styles keep colours as the decimal text of the
// unsigned 32-bit ARGB integer (alpha in the top byte, then red, green, blue).
struct Color {
    double alpha = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    static Color fromArgb(std::uint32_t argb);
    std::uint32_t argb() const;
    // The decimal ARGB text ("4287349578").
    std::string argbText() const;

    friend bool operator==(const Color &, const Color &) = default;
};

// Reads a colour text: a possibly signed integer, decimal or with the prefix 0x, whose four
// lowest bytes are the channels. Nothing for any other text ("ff0000").
std::optional<Color> tryParseColor(std::string_view text);

} // namespace meta
