/*
 * Checks how icons are chosen, from three sides: the object type with its brightness and
 * completion, the glyph tables for Material and Font Awesome, and icon data that arrives as JSON.
 * The tests compare the resulting IconSpec values and glyph code points and draw nothing. Several
 * expectations are built with the glyph lookups themselves, so the code points that the lookup
 * test pins underpin the others.
 */
#include "widgets/icons/font_style_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets;
using namespace miravolt_api;

// Reduces a spec to its image path for the table of cases below; the size is fixed because those
// cases vary only type, brightness and completion.
QString asset(ObjectType type, bool dark = false, bool completed = false)
{
    const IconSpec spec = objectTypeIconSpec(type, 24.0, dark, completed);
    return spec.asset;
}

TEST(ObjectTypeIconRulesTest, ImagesByTypeBrightnessAndCompletion)
{
    const QString dir = "images/icons/";
    EXPECT_EQ(asset(ObjectType_Request, false, true), dir + "request_completed.png");
    // The history type ignores completion and keeps the plain defect image, whereas the defect
    // itself switches to the completed one.
    EXPECT_EQ(asset(ObjectType_DefectHistory, false, true), dir + "defect.png");
    EXPECT_EQ(asset(ObjectType_Defect, false, true), dir + "defect_completed.png");
    // For a completed inspection on a dark background the white image is used. An asset goes the
    // other way: its disposed image wins over the white one, which appears only while the asset is
    // not completed.
    EXPECT_EQ(asset(ObjectType_Inspection, true, true), dir + "inspection_white.png");
    EXPECT_EQ(asset(ObjectType_Asset, true, true), dir + "asset_disposed.png");
    EXPECT_EQ(asset(ObjectType_Asset, true, false), dir + "asset_white.png");
    EXPECT_EQ(asset(ObjectType_StandardAction), dir + "action.png");
    EXPECT_EQ(asset(ObjectType_BatchRollBack), dir + "batch_rollback.png");
    EXPECT_EQ(objectTypeIconSpec(ObjectType_Asset, 24.0, false, false).size, 24);

    // This type keeps its image as a PlainImage, a kind of its own, and the type checked after it
    // reports no size although 24 was asked for.
    const IconSpec person = objectTypeIconSpec(ObjectType_ResourceL, 24.0, false, false);
    EXPECT_EQ(person.kind, IconSpec::Kind::PlainImage);
    EXPECT_EQ(person.asset, dir + "person_resource.png");
    EXPECT_FALSE(objectTypeIconSpec(ObjectType_Resource, 24.0, false, false).size);
}

TEST(ObjectTypeIconRulesTest, GlyphsAndTheDefault)
{
    // No size is requested here, yet the glyph comes with its own size of 15.
    const IconSpec attributeSet = objectTypeIconSpec(ObjectType_AttributeSet, std::nullopt, false, false);
    EXPECT_EQ(attributeSet.glyph, fontAwesomeGlyph(0xf192));
    EXPECT_EQ(attributeSet.size, 15);
    EXPECT_EQ(attributeSet.color.rgba(), 0xFF3375CCu);
    // The requested 30 is not passed on: the contractor glyph leaves its size unset, and the
    // filter below answers with a fixed 16.
    const IconSpec contractor = objectTypeIconSpec(ObjectType_Contractor, 30.0, false, false);
    EXPECT_EQ(contractor.glyph, materialIcon("group"));
    EXPECT_FALSE(contractor.size);
    EXPECT_EQ(contractor.color.rgba(), 0xFF2196F3u);
    EXPECT_EQ(objectTypeIconSpec(ObjectType_Filter, 30.0, false, false).size, 16);
    EXPECT_EQ(objectTypeIconSpec(ObjectType_Report, 30.0, false, false).glyph.font, IconFont::FontAwesome);
    // A type that ends up with neither image nor glyph is reported as Default, not as None, the
    // kind that unusable icon data gives.
    EXPECT_EQ(objectTypeIconSpec(ObjectType_Location, 30.0, false, true).kind, IconSpec::Kind::Default);
}

TEST(IconGlyphsTest, NamedGlyphsAndFontAwesomeStandIns)
{
    EXPECT_EQ(materialGlyph("check")->codePoint, 0xe5cau);
    // The sharp suffix leads to the same glyph as the plain name.
    EXPECT_EQ(materialGlyph("line_weight_sharp"), materialGlyph("line_weight"));
    // The two lookups treat an unknown name differently: materialGlyph() returns an empty result
    // the caller has to test, while materialIcon() always has something to draw and falls back to
    // the indeterminate check box.
    EXPECT_FALSE(materialGlyph("no_such_icon"));
    EXPECT_EQ(materialIcon("no_such_icon"), materialIcon("indeterminate_check_box"));
    // 4.7 has no U+F478; the regular question mark and thumbs-down are its outlined glyphs.
    EXPECT_NE(fontAwesomeGlyph(0xf478).codePoint, 0xf478u);
    EXPECT_EQ(fontAwesomeGlyph(0xf059, FontAwesomeStyle::Regular).codePoint, 0xf29cu);
    // A code point that 4.7 does have passes through unchanged.
    EXPECT_EQ(fontAwesomeGlyph(0xf002).codePoint, 0xf002u);
    // The move commands' glyph of a later version: the four arrows of 4.7; the order commands'
    // Material glyphs by name.
    EXPECT_EQ(fontAwesomeGlyph(0xe4d1).codePoint, 0xf047u);
    EXPECT_EQ(materialGlyph("move_up")->codePoint, 0xeb64u);
    EXPECT_EQ(materialGlyph("move_down")->codePoint, 0xeb61u);
    // The filled style stands for the rounded one; the object-type icons' names.
    EXPECT_EQ(materialGlyph("search_rounded"), materialGlyph("search"));
    EXPECT_EQ(materialGlyph("no_accounts_rounded")->codePoint, 0xf03eu);
    EXPECT_EQ(materialGlyph("account_circle")->codePoint, 0xe853u);
    EXPECT_EQ(materialGlyph("dns")->codePoint, 0xe875u);
    EXPECT_EQ(materialGlyph("file_present")->codePoint, 0xea0eu);
    EXPECT_EQ(materialGlyph("delete_forever")->codePoint, 0xe92bu);
    // Later glyphs the settings and administration screens draw: 4.7's nearest ones.
    // and those of the task drawer's Copy Down and Create Master and the menu's Map View Manager,
    // a geo update job's feather, and the drawer's Split and Replace.
    for (char32_t later : {0xf304u, 0xf4feu, 0xf508u, 0xf505u, 0xe55cu, 0xe581u, 0xe494u, 0xf5a0u, 0xf52du, 0xf6f1u, 0xe580u})
        EXPECT_LT(fontAwesomeGlyph(later).codePoint, 0xf2e1u) << std::hex << unsigned(later);
}

TEST(ParseIconDataTest, FontStylesToIcons)
{
    // Wraps the given fields in the outer FontStyle object, so each case spells out only the
    // fields it is about.
    auto style = [](const QString &inner) { return QStringLiteral("{\"FontStyle\": {%1}}").arg(inner); };
    // The size in the data is 20 but the spec has 18: the size passed by the caller wins.
    const IconSpec disposed = parseIconData(style(R"("Size": 20, "FontPackage": "MiravoltIcons", "Name": "ASSET_DISPOSED")"), 18);
    EXPECT_EQ(disposed.kind, IconSpec::Kind::Image);
    EXPECT_EQ(disposed.asset, "images/icons/asset_disposed.png");
    EXPECT_EQ(disposed.size, 18);
    // The same package with a name it does not accept gives no icon at all instead of a
    // substitute.
    EXPECT_EQ(parseIconData(style(R"("Size": 20, "FontPackage": "MiravoltIcons", "Name": "asset")"), 18).kind,
              IconSpec::Kind::None);

    // JSON has no hexadecimal numbers, so the code point is decimal: 61442 is 0xF002. The colour
    // is a string here, with the alpha value in its first two digits.
    const IconSpec coloured = parseIconData(
        style(R"("Size": 20, "FontPackage": "font_awesome_flutter", "FontFamily": "FontAwesomeSolid", "CodePoint": 61442, "Color": "0xFF112233")"),
        16);
    EXPECT_EQ(coloured.kind, IconSpec::Kind::Glyph);
    EXPECT_EQ(coloured.glyph, fontAwesomeGlyph(0xf002));
    EXPECT_EQ(coloured.color.rgba(), 0xFF112233u);
    // The colour may also be a plain number: 4278190335 is 0xFF0000FF, opaque blue.
    const IconSpec decimal = parseIconData(style(R"("Size": 20, "FontPackage": "", "CodePoint": 59530, "Color": 4278190335)"), 16);
    EXPECT_EQ(decimal.color.rgba(), 0xFF0000FFu);
    EXPECT_FALSE(decimal.glyph.font != IconFont::Material);
    // Without a colour in the data the spec holds an invalid QColor, so a caller can tell "not
    // given" from black.
    EXPECT_FALSE(parseIconData(style(R"("Size": 20, "FontPackage": "")"), 16).color.isValid());

    // The inputs range from text that is not JSON to objects that lack FontPackage or Size or hold
    // an unusable value. Each must end as None without an exception, and the streamed input names
    // the case that failed.
    for (const QString &bad : {QString(), QStringLiteral("not json"), QStringLiteral("{}"),
                               style(R"("Size": 20, "CodePoint": 1)"), style(R"("FontPackage": "x")"),
                               style(R"("Size": "big", "FontPackage": "x")"),
                               style(R"("Size": 20, "FontPackage": "x", "Color": "blue")")})
        EXPECT_EQ(parseIconData(bad, 16).kind, IconSpec::Kind::None) << bad.toStdString();

    // The parser itself keeps the fractional size, and a missing CodePoint reads as 0, so 0 cannot
    // be told apart from an absent field.
    const auto parsed = parseFontStyle(style(R"("Size": 12.5, "FontPackage": "p", "Name": "n")"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 12.5);
    EXPECT_EQ(parsed->codepoint(), 0);
    EXPECT_EQ(parsed->name(), "n");
}

} // namespace
