/*
 * Turns the rows of the generated Font Awesome table into glyph values, and turns either form of
 * glyph into one the widgets can draw. The first call of fontAwesomeIcons() runs the map's
 * constructor, which stores each distinct glyph once and points every key at its stored value.
 * Later calls return the same object, so the pointers held by its entries stay good for the rest
 * of the run.
 */
#include "icons/font_awesome_icon.h"

#include "icons/font_awesome_table.h"
#include "widgets/icons/icon_glyphs.h"

#include <unordered_map>

namespace icons {

namespace {

int &buildCount()
{
    static int count = 0;
    return count;
}

} // namespace

std::string_view fontAwesomeFamily(FontAwesomeStyle style)
{
    switch (style) {
    case FontAwesomeStyle::Brands: return "FontAwesomeBrands";
    case FontAwesomeStyle::Regular: return "FontAwesomeRegular";
    // Solid leaves the switch to reach the last return, which also answers for a value outside the
    // enumerators.
    case FontAwesomeStyle::Solid: break;
    }
    return "FontAwesomeSolid";
}

meta::IconGlyph iconGlyphOf(const FontAwesomeGlyph &glyph)
{
    return meta::IconGlyph{.codePoint = std::int32_t(glyph.codePoint),
                           .fontFamily = std::string(fontAwesomeFamily(glyph.style)),
                           .fontPackage = std::string(fontAwesomePackage)};
}

widgets::Glyph drawnGlyph(const FontAwesomeGlyph &glyph)
{
    return widgets::fontAwesomeGlyph(glyph.codePoint, glyph.style == FontAwesomeStyle::Regular
                                                          ? widgets::FontAwesomeStyle::Regular
                                                          : widgets::FontAwesomeStyle::Solid);
}

widgets::Glyph drawnGlyph(const meta::IconGlyph &glyph)
{
    // A glyph without a family is not regular, so it draws in the solid style.
    const bool regular = glyph.fontFamily && *glyph.fontFamily == fontAwesomeFamily(FontAwesomeStyle::Regular);
    return drawnGlyph(FontAwesomeGlyph{char32_t(glyph.codePoint),
                                       regular ? FontAwesomeStyle::Regular : FontAwesomeStyle::Solid});
}

FontAwesomeIconMap::FontAwesomeIconMap()
{
    const std::size_t count = detail::fontAwesomeTableSize;
    // One value per distinct glyph: the entries of one glyph point at the same value.
    std::unordered_map<const FontAwesomeGlyph *, std::size_t> slotOf;
    // Holds positions, not pointers, because m_glyphs may reallocate while it grows.
    std::vector<std::size_t> slots;
    slots.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const FontAwesomeGlyph *glyph = detail::fontAwesomeTable[i].glyph;
        // emplace keeps the old slot when the glyph is already known. Glyphs A, B, A give slots 0,
        // 1, 0 and two stored values.
        auto [it, added] = slotOf.emplace(glyph, m_glyphs.size());
        if (added)
            m_glyphs.push_back(iconGlyphOf(*glyph));
        slots.push_back(it->second);
    }
    // Addresses are taken only now that m_glyphs has its final size; a later push_back could leave
    // them dangling.
    m_entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_entries.push_back({detail::fontAwesomeTable[i].key, &m_glyphs[slots[i]]});
    ++buildCount();
}

const FontAwesomeIconMap &fontAwesomeIcons()
{
    static const FontAwesomeIconMap map;
    return map;
}

int fontAwesomeIconsBuildCount()
{
    return buildCount();
}

} // namespace icons
