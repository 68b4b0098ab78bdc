#pragma once

// The icon catalogue's definitions in list order, generated at build time from
// src/icons/data/icon_catalogue.tsv (tools/icon_tables). Only the catalogue reads them.

#include <cstddef>
#include <cstdint>

namespace icons::detail {

struct IconCatalogueTableEntry {
    const char *title;
    std::uint32_t codePoint;
    std::uint8_t size;
    bool filled;
};

extern const IconCatalogueTableEntry iconCatalogueTable[];
extern const std::size_t iconCatalogueTableSize;
// The data file holds a sample of the set, not the published table.
extern const bool iconCatalogueIsSample;

} // namespace icons::detail
