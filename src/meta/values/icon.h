#pragma once

#include "meta/values/color.h"

#include <cstdint>
#include <optional>
#include <string>

namespace meta {

// The glyph of an icon: a code point of a font family from a font package.
struct IconGlyph {
    std::int32_t codePoint = 0;
    std::optional<std::string> fontFamily;
    std::optional<std::string> fontPackage;

    friend bool operator==(const IconGlyph &, const IconGlyph &) = default;
};

// An icon as the map and the style editors draw it.
struct Icon {
    std::optional<IconGlyph> glyph;
    std::optional<Color> color;
    std::optional<double> size;

    friend bool operator==(const Icon &, const Icon &) = default;
};

} // namespace meta
