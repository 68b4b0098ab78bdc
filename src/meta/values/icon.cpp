#include "meta/values/icon.h"

#include <cstdio>

namespace meta {

std::string toString(const IconGlyph &glyph)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(glyph.codePoint));
    return std::string("IconGlyph(") + code + ", " + glyph.fontFamily.value_or("null") + ", " +
           glyph.fontPackage.value_or("null") + ")";
}

std::size_t hashOf(const IconGlyph &glyph)
{
    // An absent text hashes apart from the empty one, as == tells them apart.
    const auto text = [](const std::optional<std::string> &value) {
        return value ? std::hash<std::string>{}(*value) : std::size_t(0x9E3779B97F4A7C15ull);
    };
    std::size_t hash = std::hash<std::int32_t>{}(glyph.codePoint);
    hash = hash * 31 + text(glyph.fontFamily);
    return hash * 31 + text(glyph.fontPackage);
}

} // namespace meta
