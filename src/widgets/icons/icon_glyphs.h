#pragma once

// The glyphs of the two icon fonts the client ships: Material Icons by name, and Font Awesome
// by code point. The Font Awesome of this build is version 4.7 (one style); a code point it
// lacks, or whose regular (outlined) form it keeps under another code point, is mapped to the
// nearest glyph it has.

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

namespace widgets {

enum class IconFont { Material, FontAwesome };

struct Glyph {
    IconFont font = IconFont::Material;
    char32_t codePoint = 0;
    bool operator==(const Glyph &) const = default;
};

enum class FontAwesomeStyle { Solid, Regular };

// The Material icon of that name ("check", "visibility_off"; a "_sharp" or "_rounded" suffix
// names the same glyph); none for a name the table does not hold.
std::optional<Glyph> materialGlyph(const QString &name);

// The Material icon of that name; indeterminate_check_box for an unknown name.
Glyph materialIcon(const QString &name);

// The Font Awesome glyph that stands for `codePoint` in the given style.
Glyph fontAwesomeGlyph(char32_t codePoint, FontAwesomeStyle style = FontAwesomeStyle::Solid);

// The family name of the font, loading the font from the resources on first use.
QString iconFontFamily(IconFont font);

// The glyph drawn in `color` in a square of `size` pixels.
QPixmap glyphPixmap(const Glyph &glyph, int size, const QColor &color);

} // namespace widgets
