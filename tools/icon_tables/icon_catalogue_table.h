#pragma once

// The icon catalogue's table (the Fluent icon set), compiled from its data file at build time:
// one definition a line, "title<TAB>style<TAB>code point" (style "regular" or "filled", the
// code point four to six hexadecimal digits). Blank lines and lines starting with "#" are
// ignored; a line "#! sample" marks a file that holds a sample of the set, whose counts are not
// checked.

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace icon_tables {

// The design sizes a title may carry, in ascending order.
inline constexpr std::array<int, 8> catalogueSizes{10, 12, 16, 20, 24, 28, 32, 48};

// How many definitions the full set holds, in all, per style and per size (in the order of
// catalogueSizes).
struct CatalogueCounts {
    int entries = 0;
    int regular = 0;
    int filled = 0;
    std::array<int, 8> perSize{};
};

struct CatalogueEntry {
    std::string title;
    bool filled = false;
    int size = 0;
    unsigned codePoint = 0;
};

struct CatalogueTable {
    std::vector<CatalogueEntry> entries;
    // The file says it is a sample: its counts were not checked.
    bool sample = false;
};

// The table of `text`, or the first fault found, as "line N: …" or a count's complaint.
std::variant<CatalogueTable, std::string> readCatalogueTable(std::string_view text, const CatalogueCounts &counts);

// The generated source: the definitions in order, each its title, code point, size and style.
std::string catalogueTableSource(const CatalogueTable &table);

} // namespace icon_tables
