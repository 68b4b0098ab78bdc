/*
 * Converts an icon to a wire FontStyle only when all its parts are present, so the result passes
 * FontStyleExtensions::isComplete; an empty family or a tiny size passes through unchanged.
 */
#include "meta/values/font_extensions.h"

namespace meta {

std::optional<miravolt_api::FontStyle> FontExtensions::toFontStyle(const Icon &icon)
{
    if (!icon.glyph || !icon.color || !icon.size || !icon.glyph->fontPackage || !icon.glyph->fontFamily)
        return std::nullopt;
    miravolt_api::FontStyle font;
    font.set_color(icon.color->argbText());
    font.set_size(*icon.size);
    font.set_fontpackage(*icon.glyph->fontPackage);
    font.set_fontfamily(*icon.glyph->fontFamily);
    font.set_codepoint(icon.glyph->codePoint);
    return font;
}

} // namespace meta
