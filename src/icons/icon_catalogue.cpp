/*
 * Builds the list of Fluent icon definitions from the generated table at the first call of
 * iconCatalogue() and hands out that one list from then on. Definitions keep the table's order, so
 * position i in the list is row i of the table.
 */
#include "icons/icon_catalogue.h"

#include "icons/icon_catalogue_table.h"

namespace icons {

namespace {

IconCatalogue makeCatalogue()
{
    IconCatalogue catalogue;
    catalogue.reserve(detail::iconCatalogueTableSize);
    // Converted once before the loop, so each definition copies a ready string.
    const std::string regular(fluentRegularFamily), filled(fluentFilledFamily), package(fluentPackage);
    for (std::size_t i = 0; i < detail::iconCatalogueTableSize; ++i) {
        const detail::IconCatalogueTableEntry &entry = detail::iconCatalogueTable[i];
        catalogue.emplace_back(meta::IconGlyph{.codePoint = std::int32_t(entry.codePoint),
                                               .fontFamily = entry.filled ? filled : regular,
                                               .fontPackage = package},
                               QString::fromLatin1(entry.title), double(entry.size));
    }
    return catalogue;
}

} // namespace

const IconCatalogue &iconCatalogue()
{
    static const IconCatalogue catalogue = makeCatalogue();
    return catalogue;
}

bool iconCatalogueIsSample()
{
    return detail::iconCatalogueIsSample;
}

} // namespace icons
