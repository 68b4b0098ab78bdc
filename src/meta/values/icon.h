#pragma once

#include "meta/values/color.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The glyph's one text form: "IconGlyph(U+F773, FontAwesomeSolid, miravolt_font_awesome)",
// the code point in upper-case hexadecimal of at least four digits, then the family and the
// package ("null" for one that is absent).
std::string toString(const IconGlyph &glyph);

// A hash that agrees with ==.
std::size_t hashOf(const IconGlyph &glyph);

// An icon as the map and the style editors draw it.
struct Icon {
    std::optional<IconGlyph> glyph;
    std::optional<Color> color;
    std::optional<double> size;

    friend bool operator==(const Icon &, const Icon &) = default;
};

} // namespace meta

template <>
struct std::hash<meta::IconGlyph> {
    std::size_t operator()(const meta::IconGlyph &glyph) const noexcept { return meta::hashOf(glyph); }
};
