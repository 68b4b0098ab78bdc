/*
 * Pins how line, shape and font styles are validated, repaired and edited. Reading helpers replace
 * a bad or missing property with a default, validCopy applies this to the sub-styles that the
 * style type calls for, and isValid accepts what needs no repair. The setters in StyleExtensions
 * work on a style in place: they repair the sub-style concerned, write one property and may change
 * the style type. Icons are a second view of font styles and convert both ways when complete.
 */
#include "meta/values/font_extensions.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/line_style_extensions.h"
#include "meta/values/shape_style_extensions.h"
#include "meta/values/style_extensions.h"

#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <cmath>

using meta::Color;
using meta::FontStyleExtensions;
using meta::LineStyleExtensions;
using meta::ShapeStyleExtensions;
using meta::StyleExtensions;

namespace {

// The defaults give a complete line, so a test names just the property it wants to spoil; passing
// nullopt leaves that field unset. The colour is 0xFF8BC34A written as a decimal number.
miravolt_api::LineStyle line(std::optional<double> width, std::optional<double> opacity = 1,
    std::optional<std::string> color = std::string("4287349578"))
{
    miravolt_api::LineStyle l;
    if (width)
        l.set_strokewidth(*width);
    if (opacity)
        l.set_strokeopacity(*opacity);
    if (color)
        l.set_strokecolor(*color);
    return l;
}

// Every property is set, with opaque red as the colour, so that clearing one field shows what that
// field is needed for.
miravolt_api::FontStyle validFont()
{
    miravolt_api::FontStyle font;
    font.set_size(24);
    font.set_color("4294901760");
    font.set_codepoint(0xf0ad);
    font.set_fontfamily("FontAwesomeSolid");
    font.set_fontpackage(std::string(meta::defaultFontPackage));
    return font;
}

TEST(StyleExtensionsTest, SubStylesAreRepairedPropertyByProperty)
{
    // Widths below 1 are replaced by 3 and not raised to 1, and so are NaN and an unset width; 1
    // itself is kept.
    const struct {
        std::optional<double> width;
        double expected;
    } widths[] = {{0.5, 3}, {1, 1}, {7.5, 7.5}, {std::nan(""), 3}, {std::nullopt, 3}};
    for (const auto &c : widths)
        EXPECT_EQ(LineStyleExtensions::validStrokeWidth(line(c.width)), c.expected);

    // The two kinds differ at zero and in their default: a line may not be invisible and falls
    // back to 1, while a shape may have no fill and falls back to 0.
    const struct {
        double opacity;
        double line;
        double shape;
    } opacities[] = {{0, 1, 0}, {1.5, 1, 0}, {1, 1, 1}, {0.4, 0.4, 0.4}, {std::nan(""), 1, 0}};
    for (const auto &c : opacities) {
        miravolt_api::ShapeStyle shape;
        shape.set_fillopacity(c.opacity);
        EXPECT_EQ(LineStyleExtensions::validStrokeOpacity(line(1, c.opacity)), c.line) << c.opacity;
        EXPECT_EQ(ShapeStyleExtensions::validFillOpacity(shape), c.shape) << c.opacity;
    }

    // Six hex digits without a prefix are not a readable colour, so the default line colour takes
    // their place.
    EXPECT_EQ(LineStyleExtensions::validCopy(line(1, 1, "ff0000")).strokecolor(), "4287349578");
    EXPECT_EQ(ShapeStyleExtensions::validCopy(miravolt_api::ShapeStyle()).fillcolor(), "4291681337");
    EXPECT_EQ(meta::tryParseColor("4294901760"), (Color{1, 1, 0, 0}));
    EXPECT_EQ(meta::tryParseColor("0xFF8BC34A"), Color::fromArgb(0xFF8BC34A));
    // A negative number is taken as signed 32 bits: -16777216 + 4294967296 = 4278190080, which is
    // 0xFF000000.
    EXPECT_EQ(meta::tryParseColor("-16777216"), Color::fromArgb(0xFF000000));
    EXPECT_EQ(meta::tryParseColor("ff0000"), std::nullopt);
    EXPECT_EQ(meta::tryParseColor(""), std::nullopt);
    EXPECT_EQ(Color::fromArgb(0xFF8BC34A).argbText(), "4287349578");
}

TEST(StyleExtensionsTest, ValidityNeedsCompleteCanonicalSubStyles)
{
    EXPECT_TRUE(LineStyleExtensions::isValid(line(1)));
    EXPECT_FALSE(LineStyleExtensions::isValid(line(1, 1, "0xFF8BC34A"))); // readable, not canonical
    EXPECT_FALSE(LineStyleExtensions::isValid(line(1, std::nullopt)));
    EXPECT_FALSE(LineStyleExtensions::isValid(line(0.5)));
    EXPECT_TRUE(FontStyleExtensions::isValid(validFont()));

    miravolt_api::FontStyle own;
    // With this package the font style is valid with no other property set, unlike one with the
    // default package.
    own.set_fontpackage(std::string(meta::miravoltIconsFontPackage));
    EXPECT_TRUE(FontStyleExtensions::isValid(own));
    miravolt_api::FontStyle noCodePoint = validFont();
    noCodePoint.clear_codepoint();
    EXPECT_FALSE(FontStyleExtensions::isComplete(noCodePoint));
    // Without a code point there is no glyph to show, so no icon is made from the remaining
    // properties.
    EXPECT_EQ(meta::tryParseIcon(noCodePoint), std::nullopt);

    const auto font = meta::defaultFontStyle();
    EXPECT_EQ(font.size(), 40);
    EXPECT_EQ(font.color(), "4278190080");
    EXPECT_EQ(font.fontfamily(), "FontAwesomeSolid");
    EXPECT_EQ(font.fontpackage(), meta::defaultFontPackage);
    // The code point is present with the value 0, which is not the same as unset.
    EXPECT_TRUE(font.has_codepoint());
    EXPECT_EQ(font.codepoint(), 0);
}

TEST(StyleExtensionsTest, StyleTypesAndTheValidCopy)
{
    // The name "font_style" is read as "icon_style"; an unknown or missing type becomes "none".
    const struct {
        std::optional<std::string> type;
        std::string expected;
    } types[] = {{"font_style", "icon_style"}, {"weird", "none"}, {std::nullopt, "none"}, {"style", "style"},
        {"shape_style", "shape_style"}};
    for (const auto &c : types) {
        miravolt_api::Style style;
        if (c.type)
            style.set_styletype(*c.type);
        EXPECT_EQ(StyleExtensions::validStyleType(style), c.expected);
        EXPECT_EQ(StyleExtensions::validCopy(style).styletype(), c.expected);
    }

    miravolt_api::Style weird;
    weird.set_styletype("weird");
    *weird.mutable_linestyle() = line(1);
    // The line inside is valid, so the unknown type alone makes the style invalid.
    EXPECT_FALSE(StyleExtensions::isValid(weird));

    miravolt_api::Style lined;
    lined.set_styletype("line_style");
    *lined.mutable_linestyle() = line(0.5);
    lined.mutable_shapestyle()->set_fillcolor("broken");
    const auto copy = StyleExtensions::validCopy(lined);
    EXPECT_EQ(copy.linestyle().strokewidth(), 3);
    // A line style has just its line repaired. The broken shape is carried over as it was, without
    // a default opacity, and does not count against validity.
    EXPECT_EQ(copy.shapestyle().fillcolor(), "broken");
    EXPECT_FALSE(copy.shapestyle().has_fillopacity());
    EXPECT_TRUE(StyleExtensions::isValid(copy));
    EXPECT_FALSE(StyleExtensions::isValid(lined));

    miravolt_api::Style combined;
    combined.set_styletype("style");
    *combined.mutable_fontstyle() = validFont();
    // The combined type is valid with a font alone, since absent sub-styles are not required.
    EXPECT_TRUE(StyleExtensions::isValid(combined));
    combined.mutable_shapestyle()->set_fillcolor("broken");
    // For the combined type a shape that is present gets repaired, in contrast to the line style
    // above.
    EXPECT_EQ(StyleExtensions::validCopy(combined).shapestyle().fillcolor(), "4291681337");
}

TEST(StyleExtensionsTest, SettersRepairTheSubStyleAndOverrideOneProperty)
{
    miravolt_api::Style style;
    // Starting from an empty style, the setter also chooses the type and fills in the default
    // colour and opacity.
    StyleExtensions::strokeWidth(style, 5);
    EXPECT_EQ(style.styletype(), "line_style");
    EXPECT_EQ(style.linestyle().strokewidth(), 5);
    EXPECT_EQ(style.linestyle().strokecolor(), "4287349578");
    EXPECT_EQ(style.linestyle().strokeopacity(), 1);

    StyleExtensions::strokeWidth(style, 0.5); // the given value overrides the repaired one
    EXPECT_EQ(style.linestyle().strokewidth(), 0.5);
    StyleExtensions::isDotted(style, true);
    EXPECT_TRUE(style.linestyle().isdotted());
    // The width of 0.5 written above did not survive: this setter repaired the whole line first,
    // and 0.5 is below the minimum, so it went back to 3. The order of setter calls therefore
    // matters for values outside the valid range.
    EXPECT_EQ(style.linestyle().strokewidth(), 3);

    // Setting a shape property switches the type from line to shape.
    StyleExtensions::shapeFillOpacity(style, 0.25);
    EXPECT_EQ(style.styletype(), "shape_style");
    EXPECT_EQ(style.shapestyle().fillcolor(), "4291681337");
    // Font colour and size, unlike the line and shape setters, leave the type of this style alone.
    // The missing size is filled in with the default 40.
    StyleExtensions::fontColour(style, Color::fromArgb(0xFF112233));
    EXPECT_EQ(style.styletype(), "shape_style");
    EXPECT_EQ(style.fontstyle().color(), std::to_string(0xFF112233u));
    EXPECT_EQ(style.fontstyle().size(), 40);
    StyleExtensions::fontSize(style, 12);
    EXPECT_EQ(style.fontstyle().size(), 12);
    EXPECT_EQ(style.styletype(), "shape_style");

    miravolt_api::Style iconless;
    // An empty icon still selects the icon type and writes the whole default font style.
    StyleExtensions::font(iconless, meta::Icon{}); // an icon without a font style
    EXPECT_EQ(iconless.styletype(), "icon_style");
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(iconless.fontstyle(), meta::defaultFontStyle()));
}

TEST(StyleExtensionsTest, IconsRoundTripThroughFontStyles)
{
    const auto font = validFont();
    // The icon must hold what the font style says, so that converting it back gives an equal
    // message.
    const auto icon = meta::tryParseIcon(font);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->glyph->codePoint, 0xf0ad);
    EXPECT_EQ(icon->color, (Color{1, 1, 0, 0}));
    EXPECT_EQ(icon->size, 24);
    const auto back = meta::FontExtensions::toFontStyle(*icon);
    ASSERT_TRUE(back);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*back, font)) << back->ShortDebugString();

    // A glyph without a package cannot be written as a font style, and the same goes for an icon
    // without a size; the result is absent and no default is put in.
    const meta::Icon noPackage{meta::IconGlyph{0xf0ad, std::string("FontAwesomeSolid"), std::nullopt},
        Color{1, 0, 0, 0}, 24.0};
    EXPECT_EQ(meta::FontExtensions::toFontStyle(noPackage), std::nullopt);
    EXPECT_EQ(meta::FontExtensions::toFontStyle(meta::Icon{icon->glyph, icon->color, std::nullopt}), std::nullopt);

    miravolt_api::Style style;
    StyleExtensions::font(style, icon);
    EXPECT_EQ(style.styletype(), "icon_style");
    // The getter shares its name with the setter and gives the same icon back, or nothing when the
    // style has no font.
    EXPECT_EQ(StyleExtensions::font(style), icon);
    EXPECT_EQ(StyleExtensions::font(miravolt_api::Style()), std::nullopt);
}

} // namespace
