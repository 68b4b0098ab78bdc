#pragma once

#include "meta/values/icon.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <optional>

namespace meta {

struct FontExtensions {
    // The FontStyle of an icon that has a glyph naming its font package and family, a colour
    // and a size; nothing otherwise.
    static std::optional<miravolt_api::FontStyle> toFontStyle(const Icon &icon);
};

} // namespace meta
