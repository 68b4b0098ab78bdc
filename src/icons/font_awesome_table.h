#pragma once

// The entries of the Font Awesome icon map in map order, generated at build time from
// src/icons/data/font_awesome_icons.txt (tools/icon_tables). Only the map reads them.

#include "icons/font_awesome_glyph.h"

#include <cstddef>

namespace icons::detail {

struct FontAwesomeTableEntry {
    const char *key;
    // The glyph's one constant, shared by every key of that glyph.
    const FontAwesomeGlyph *glyph;
};

extern const FontAwesomeTableEntry fontAwesomeTable[];
extern const std::size_t fontAwesomeTableSize;

} // namespace icons::detail
