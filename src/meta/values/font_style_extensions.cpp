/*
 * Repairs and checks wire font styles field by field. The single-field methods supply a usable
 * value or a default, validCopy applies them together, and isValid asks whether that repair would
 * change anything. tryParseIcon uses the same methods to build an icon, after requiring all the
 * fields to be present.
 */
#include "meta/values/font_style_extensions.h"

#include "meta/values/value_text.h"

namespace meta {

namespace {
constexpr double defaultFontSize = 40;
constexpr std::uint32_t defaultFontColor = 0xFF000000; // black
} // namespace

double FontStyleExtensions::validFontSize(const miravolt_api::FontStyle &font)
{
    // The comparison is also false for NaN, which therefore gives the default size.
    return font.has_size() && font.size() >= 1 ? font.size() : defaultFontSize;
}

Color FontStyleExtensions::validFontColor(const miravolt_api::FontStyle &font)
{
    if (font.has_color()) {
        if (const auto color = tryParseColor(font.color()))
            return *color;
    }
    return Color::fromArgb(defaultFontColor);
}

std::string FontStyleExtensions::validFontFamily(const miravolt_api::FontStyle &font)
{
    return font.has_fontfamily() && !font.fontfamily().empty() ? font.fontfamily() : std::string(defaultFontFamily);
}

std::string FontStyleExtensions::validFontPackage(const miravolt_api::FontStyle &font)
{
    return font.has_fontpackage() && !font.fontpackage().empty() ? font.fontpackage()
                                                                 : std::string(defaultFontPackage);
}

miravolt_api::FontStyle FontStyleExtensions::validCopy(const miravolt_api::FontStyle &font)
{
    // Starting from a full copy keeps the fields that are not repaired.
    miravolt_api::FontStyle copy = font;
    copy.set_fontfamily(validFontFamily(font));
    copy.set_fontpackage(validFontPackage(font));
    copy.set_color(validFontColor(font).argbText());
    copy.set_size(validFontSize(font));
    // Looks redundant after the copy, but setting the field marks it present, so the result counts
    // as complete.
    copy.set_codepoint(font.codepoint());
    return copy;
}

bool FontStyleExtensions::isComplete(const miravolt_api::FontStyle &font)
{
    return font.has_size() && font.has_codepoint() && font.has_color() && font.has_fontfamily()
        && font.has_fontpackage();
}

bool FontStyleExtensions::isValid(const miravolt_api::FontStyle &font)
{
    if (font.has_fontpackage() && font.fontpackage() == miravoltIconsFontPackage)
        return true;
    if (!isComplete(font))
        return false;
    const auto copy = validCopy(font);
    // A size of 0.5 becomes 40 in the copy, so the style is not valid. A readable colour written
    // differently from argbText also fails.
    return wireMessagesEqual(&font, &copy);
}

std::optional<Icon> tryParseIcon(const miravolt_api::FontStyle &font)
{
    // Completeness is enough here, not validity: a complete style with size 0.5 still gives an
    // icon, of size 40.
    if (!FontStyleExtensions::isComplete(font))
        return std::nullopt;
    Icon icon;
    icon.glyph = IconGlyph{font.codepoint(), FontStyleExtensions::validFontFamily(font),
        FontStyleExtensions::validFontPackage(font)};
    icon.color = FontStyleExtensions::validFontColor(font);
    icon.size = FontStyleExtensions::validFontSize(font);
    return icon;
}

miravolt_api::FontStyle defaultFontStyle() { return FontStyleExtensions::validCopy(miravolt_api::FontStyle()); }

} // namespace meta
