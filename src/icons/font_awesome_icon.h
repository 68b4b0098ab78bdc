#pragma once

// The fixed catalogue of the Font Awesome glyphs a map style's icon may take: 1,553 entries
// from a key ("addressBook", "solidAddressBook") to a glyph, in the order of its data file.

#include "meta/values/icon.h"

#include <string_view>
#include <vector>

namespace icons {

struct FontAwesomeIconEntry {
    std::string_view key;
    // Shared by every entry of the same glyph.
    const meta::IconGlyph *glyph = nullptr;
};

class FontAwesomeIconMap {
public:
    using const_iterator = std::vector<FontAwesomeIconEntry>::const_iterator;

    std::size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const FontAwesomeIconEntry &operator[](std::size_t index) const { return m_entries[index]; }

private:
    friend const FontAwesomeIconMap &fontAwesomeIcons();
    FontAwesomeIconMap();

    std::vector<meta::IconGlyph> m_glyphs;
    std::vector<FontAwesomeIconEntry> m_entries;
};

// The map, built at its first read (on the UI thread) and the same map for every later read.
const FontAwesomeIconMap &fontAwesomeIcons();

// How many times the map has been built in this run: 0 before its first read, 1 after.
int fontAwesomeIconsBuildCount();

} // namespace icons
