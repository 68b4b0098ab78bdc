#pragma once

// One glyph of the three Font Awesome fonts (brands, solid, regular), as the icon map and the
// object-type icons name it. Every distinct glyph is one constant of the generated header
// "icons/font_awesome_glyphs.h", named after its key in the map (`font_awesome::search`).

#include <string_view>

namespace meta {
struct IconGlyph;
}

namespace widgets {
struct Glyph;
}

namespace icons {

enum class FontAwesomeStyle { Brands, Solid, Regular };

struct FontAwesomeGlyph {
    char32_t codePoint = 0;
    FontAwesomeStyle style = FontAwesomeStyle::Solid;

    friend constexpr bool operator==(const FontAwesomeGlyph &, const FontAwesomeGlyph &) = default;
};

// The font package every Font Awesome glyph of this client carries: the name under which its
// fonts are registered (parseIconData takes a package containing "font_awesome" for them).
inline constexpr std::string_view fontAwesomePackage = "miravolt_font_awesome";

// "FontAwesomeBrands", "FontAwesomeSolid" or "FontAwesomeRegular".
std::string_view fontAwesomeFamily(FontAwesomeStyle style);

// The glyph as the map holds it: code point, the style's family and the package.
meta::IconGlyph iconGlyphOf(const FontAwesomeGlyph &glyph);

// The glyph the build's font draws for it, the style chosen by the family (brands and solid
// share the one style of the font the client ships).
widgets::Glyph drawnGlyph(const FontAwesomeGlyph &glyph);
widgets::Glyph drawnGlyph(const meta::IconGlyph &glyph);

} // namespace icons
