/*
 * Checks the icon map by key, by position and by glyph identity. The helpers look entries up
 * through fontAwesomeIcons(), so the first call of one in a process also builds the map. The first
 * test reads the build counter around that moment and needs a process where nothing has touched
 * the map. The others compare whole glyphs where the value matters, and addresses where two keys
 * must share one glyph.
 */
#include "icons/font_awesome_glyphs.h"
#include "icons/font_awesome_icon.h"
#include "widgets/icons/icon_glyphs.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <set>
#include <string>

namespace {

using namespace icons;

// Searches linearly and returns a reference to the map's own element, which positionOf needs for
// its address. An unknown key throws, which fails the calling test and also lets a test prove that
// a key is absent.
const FontAwesomeIconEntry &entryOf(std::string_view key)
{
    for (const FontAwesomeIconEntry &entry : fontAwesomeIcons())
        if (entry.key == key)
            return entry;
    throw std::runtime_error("no entry " + std::string(key));
}

std::size_t positionOf(std::string_view key)
{
    // Subtracting addresses gives an index only because both point into the same contiguous
    // storage; a copied entry would make the result meaningless.
    return std::size_t(&entryOf(key) - &fontAwesomeIcons()[0]);
}

meta::IconGlyph glyphOf(std::int32_t codePoint, const char *family)
{
    return meta::IconGlyph{codePoint, family, std::string(fontAwesomePackage)};
}

// Runs in a process of its own (ctest starts one per test), where nothing read the map yet.
TEST(FontAwesomeIconMapTest, BuiltAtItsFirstReadOnly)
{
    // The object-type icons' constants do not need the map.
    EXPECT_EQ(iconGlyphOf(font_awesome::solidFileExcel), glyphOf(0xF1C3, "FontAwesomeSolid"));
    // Must stand before the first fontAwesomeIcons() call, and entryOf would count as one.
    EXPECT_EQ(fontAwesomeIconsBuildCount(), 0);
    const FontAwesomeIconMap &first = fontAwesomeIcons();
    EXPECT_EQ(fontAwesomeIconsBuildCount(), 1);
    // A second read returns the same object, and the counter below stays at 1.
    EXPECT_EQ(&fontAwesomeIcons(), &first);
    EXPECT_EQ(fontAwesomeIconsBuildCount(), 1);
}

TEST(FontAwesomeIconMapTest, EntriesCountsAndEnds)
{
    const FontAwesomeIconMap &map = fontAwesomeIcons();
    // Stops the test here on a shorter map, since index 1552 below is read without a further
    // check.
    ASSERT_EQ(map.size(), 1553u);
    EXPECT_EQ(map[0].key, "fiveHundredPx");
    EXPECT_EQ(*map[0].glyph, glyphOf(0xF26E, "FontAwesomeBrands"));
    EXPECT_EQ(map[1552].key, "zhihu");
    EXPECT_EQ(*map[1552].glyph, glyphOf(0xF63F, "FontAwesomeBrands"));

    std::map<std::string, int> perFamily;
    std::set<std::string> keys;
    // Collects glyph addresses, while the set below collects family and code point values;
    // comparing their sizes shows whether equal glyphs are stored once.
    std::set<const meta::IconGlyph *> shared;
    std::set<std::pair<std::string, std::int32_t>> distinct;
    for (const FontAwesomeIconEntry &entry : map) {
        keys.insert(std::string(entry.key));
        ++perFamily[entry.glyph->fontFamily.value_or("")];
        shared.insert(entry.glyph);
        distinct.emplace(*entry.glyph->fontFamily, entry.glyph->codePoint);
        EXPECT_EQ(entry.glyph->fontPackage, std::string(fontAwesomePackage)) << entry.key;
    }
    EXPECT_EQ(keys.size(), 1553u);
    // The three families add up to the whole map: 436 + 953 + 164 = 1553.
    EXPECT_EQ(perFamily, (std::map<std::string, int>{
                             {"FontAwesomeBrands", 436}, {"FontAwesomeSolid", 953}, {"FontAwesomeRegular", 164}}));
    // 1553 keys name 1544 different glyphs, so nine keys repeat a glyph that another key already
    // has.
    EXPECT_EQ(distinct.size(), 1544u);
    // One value per distinct glyph, shared by the keys of that glyph.
    EXPECT_EQ(shared.size(), 1544u);
    EXPECT_NE(fontAwesomePackage.find("font_awesome"), std::string_view::npos);
}

TEST(FontAwesomeIconMapTest, PairsAliasesAndSingleStyles)
{
    EXPECT_EQ(*entryOf("addressBook").glyph, glyphOf(0xF2B9, "FontAwesomeRegular"));
    // A glyph in both styles has its regular key first and its solid key directly after it.
    EXPECT_EQ(positionOf("solidAddressBook"), positionOf("addressBook") + 1);
    EXPECT_EQ(*entryOf("solidAddressBook").glyph, glyphOf(0xF2B9, "FontAwesomeSolid"));

    const std::size_t hospital = positionOf("hospital");
    EXPECT_EQ(positionOf("solidHospital"), hospital + 1);
    // An alias follows the pair it belongs to, and below it shares the address of the regular
    // glyph, not just its value.
    EXPECT_EQ(positionOf("hospitalAlt"), hospital + 2);
    EXPECT_EQ(*entryOf("hospital").glyph, glyphOf(0xF0F8, "FontAwesomeRegular"));
    EXPECT_EQ(*entryOf("solidHospital").glyph, glyphOf(0xF0F8, "FontAwesomeSolid"));
    EXPECT_EQ(entryOf("hospitalAlt").glyph, entryOf("hospital").glyph);

    EXPECT_EQ(*entryOf("percent").glyph, glyphOf(0x0025, "FontAwesomeSolid"));
    EXPECT_EQ(entryOf("percentage").glyph, entryOf("percent").glyph);

    EXPECT_EQ(*entryOf("chessKing").glyph, glyphOf(0xF43F, "FontAwesomeRegular"));
    // This icon has a regular key only, and the exception from entryOf is the proof that no solid
    // key exists.
    EXPECT_THROW(entryOf("solidChessKing"), std::runtime_error);
    EXPECT_EQ(entryOf("chess").glyph->fontFamily, "FontAwesomeSolid");
    EXPECT_EQ(*entryOf("search").glyph, glyphOf(0xF002, "FontAwesomeSolid"));
}

TEST(FontAwesomeIconMapTest, TwoWalksAgreeAndConstantsAreTheMapsValues)
{
    std::vector<std::pair<std::string_view, meta::IconGlyph>> first, second;
    for (const FontAwesomeIconEntry &entry : fontAwesomeIcons())
        first.emplace_back(entry.key, *entry.glyph);
    for (const FontAwesomeIconEntry &entry : fontAwesomeIcons())
        second.emplace_back(entry.key, *entry.glyph);
    EXPECT_EQ(first, second);

    // The deleted object's red glyph and the picker's search glyph.
    EXPECT_EQ(iconGlyphOf(font_awesome::solidFileExcel), *entryOf("solidFileExcel").glyph);
    EXPECT_EQ(iconGlyphOf(font_awesome::search), *entryOf("search").glyph);
    // Keys of one glyph name one constant.
    EXPECT_EQ(&font_awesome::hospitalAlt, &font_awesome::hospital);
    // Comparing addresses shows that the second name refers to the same constant; two equal
    // constants would fail here.
    EXPECT_EQ(&font_awesome::slackHash, &font_awesome::slack);
}

TEST(FontAwesomeIconMapTest, DrawnThroughTheBuildsFontByFamily)
{
    // Regular glyphs take 4.7's outlined forms where it keeps them elsewhere.
    EXPECT_EQ(drawnGlyph(*entryOf("questionCircle").glyph),
              widgets::fontAwesomeGlyph(0xF059, widgets::FontAwesomeStyle::Regular));
    // Leaving the style argument out must give the solid form, in contrast to the regular one
    // above.
    EXPECT_EQ(drawnGlyph(*entryOf("solidQuestionCircle").glyph), widgets::fontAwesomeGlyph(0xF059));
    EXPECT_EQ(drawnGlyph(font_awesome::solidFileExcel), widgets::fontAwesomeGlyph(0xF1C3));
    EXPECT_EQ(drawnGlyph(*entryOf("github").glyph).font, widgets::IconFont::FontAwesome);
}

} // namespace
