#pragma once

#include "meta/values/color.h"
#include "meta/values/icon.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>
#include <string_view>

namespace meta {

// The icon-font package that ships the "FontAwesomeSolid" family; every writer of a
// FontStyle uses this text.
inline constexpr std::string_view defaultFontPackage = "fonts-font-awesome";
inline constexpr std::string_view defaultFontFamily = "FontAwesomeSolid";
// The client's own icon font: a FontStyle of this package is valid whatever its other fields.
inline constexpr std::string_view miravoltIconsFontPackage = "MiravoltIcons";

// Validity and repair of a FontStyle. Defaults: size 40, black, the default family and package.
struct FontStyleExtensions {
    // Size when set and at least 1, else 40.
    static double validFontSize(const miravolt_api::FontStyle &font);
    // Color when set and readable, else black.
    static Color validFontColor(const miravolt_api::FontStyle &font);
    // FontFamily when set and not empty, else the default family.
    static std::string validFontFamily(const miravolt_api::FontStyle &font);
    // FontPackage when set and not empty, else the default package.
    static std::string validFontPackage(const miravolt_api::FontStyle &font);

    // A copy with family, package, colour and size replaced by their valid values, and
    // CodePoint written back explicitly (0 when it was not set); Name kept.
    static miravolt_api::FontStyle validCopy(const miravolt_api::FontStyle &font);
    // Size, CodePoint, Color, FontFamily and FontPackage are set.
    static bool isComplete(const miravolt_api::FontStyle &font);
    // Of the client's own icon font, or complete and equal to its valid copy.
    static bool isValid(const miravolt_api::FontStyle &font);
};

// The icon of a complete font style: its code point in the valid family and package, with the
// valid size and colour. Nothing for an incomplete one.
std::optional<Icon> tryParseIcon(const miravolt_api::FontStyle &font);

// The valid copy of an empty FontStyle.
miravolt_api::FontStyle defaultFontStyle();

} // namespace meta
