#pragma once

// The Font Awesome icon map's table, compiled from its data file at build time: one entry a
// line, "key style code-point" (style B brands, S solid, R regular; the code point four
// hexadecimal digits), blank lines and lines starting with "#" ignored.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace icon_tables {

// How many entries of each kind the table must hold.
struct FontAwesomeCounts {
    int entries = 0;
    int brands = 0;
    int solid = 0;
    int regular = 0;
    int distinctGlyphs = 0;
};

struct FontAwesomeEntry {
    std::string key;
    char style = 'S';
    unsigned codePoint = 0;
    // The earlier entry of the same style and code point, or -1: the glyph it shares.
    int sameGlyphAs = -1;
};

struct FontAwesomeTable {
    std::vector<FontAwesomeEntry> entries;
};

// The table of `text`, or the first fault found, as "line N: …" or a count's complaint.
std::variant<FontAwesomeTable, std::string> readFontAwesomeTable(std::string_view text, const FontAwesomeCounts &counts);

// The generated header: one constant per distinct glyph, named after its first key, and a
// reference to it under every later key of the same glyph.
std::string fontAwesomeGlyphsHeader(const FontAwesomeTable &table);

// The generated source: the entries in order, each its key and the address of its glyph.
std::string fontAwesomeTableSource(const FontAwesomeTable &table);

} // namespace icon_tables
