// The rules of the style picker without a display: which tabs it shows, what each page writes,
// enables and previews, the slider scales, the colour mark and the dotted border's discs.
#include "map/style/style_models.h"

#include "style_test_support.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/style_extensions.h"

#include <gtest/gtest.h>

namespace style_models_test {

using map::IconStylerModel;
using map::LineStylerModel;
using map::PickerRules;
using map::ShapeStylerModel;
using map::StyleHolder;
using miravolt_api::Style;

using style_testing::attribute;
using style_testing::lineStyle;

// The colour is written as 0xAARRGGBB with alpha first. Each icon built here carries size 40.
meta::Icon glyph(std::int32_t codePoint, std::uint32_t colour)
{
    return {meta::IconGlyph{codePoint, "FontAwesomeSolid", "fonts-font-awesome"}, meta::Color::fromArgb(colour), 40.0};
}

// The type is not set here, so the style has whatever type StyleExtensions::font() leaves in it.
Style iconStyle(const meta::Icon &icon)
{
    Style style;
    meta::StyleExtensions::font(style, icon);
    return style;
}

TEST(PickerRulesTest, IconFieldsGetTheIconsTabAloneAndOthersOpenOnTheTabOfTheirType)
{
    struct Case {
        std::string path;
        std::optional<std::string> inputType;
        bool iconPicker;
    };
    // The cases vary the path and the input type separately: "MapStyle" becomes an icon field
    // through its input type alone, the three other icon paths through the path alone.
    // "CompletedIconM4" keeps all three tabs despite its similar path.
    for (const Case &c : std::vector<Case>{{"MapStyle", std::nullopt, false},
                                           {"MapStyle", "icon_style", true},
                                           {"ProposedIconM4", std::nullopt, true},
                                           {"ExistingIconM4", std::nullopt, true},
                                           {"DisposedIconM4", std::nullopt, true},
                                           {"CompletedIconM4", std::nullopt, false}}) {
        const auto field = attribute(c.path, c.inputType);
        EXPECT_EQ(PickerRules::isIconPicker(field.get()), c.iconPicker) << c.path;
        const QStringList expected = c.iconPicker ? QStringList{"Icons"} : QStringList{"Line", "Icons", "Shape"};
        EXPECT_EQ(PickerRules::tabTitles(c.iconPicker), expected);
        // Icon mode: the one tab whatever the type.
        if (c.iconPicker) {
            // "shape_style" would be tab 2 in the full bar. With a single tab that index would lie
            // past the end, so icon mode has to ignore the type.
            EXPECT_EQ(PickerRules::initialTab(true, "shape_style"), 0);
        }
    }
    // A completed icon is a separate question from icon mode: the field answers true here and
    // false to isIconPicker().
    EXPECT_TRUE(PickerRules::isCompletedIcon(attribute("CompletedIconM4").get()));
    EXPECT_FALSE(PickerRules::isCompletedIcon(attribute("ExistingIconM4").get()));
    // The numbers are positions in Line, Icons, Shape. A type without a tab of its own, such as
    // "style", "none" or an empty one, falls back to tab 0.
    for (const auto &[type, tab] : std::vector<std::pair<std::string, int>>{
             {"shape_style", 2}, {"icon_style", 1}, {"line_style", 0}, {"style", 0}, {"none", 0}, {"", 0}})
        EXPECT_EQ(PickerRules::initialTab(false, type), tab) << type;
}

TEST(IconStylerModelTest, AGlyphSetsSizeFortyAndItsColourWhileColourAndSizeKeepTheType)
{
    // The holder is the working style that the model writes to, and the second argument is the
    // initial style that a revert goes back to. Here both start equal, which is why revert is
    // disabled below.
    StyleHolder holder(lineStyle("4294198070", 4));
    IconStylerModel model(holder, holder.style(), miravolt_api::ObjectType_Asset, false, true);
    // Showing the page writes nothing: a line style without an icon stays a line style.
    EXPECT_EQ(holder.style().styletype(), "line_style");
    EXPECT_FALSE(holder.style().has_fontstyle());
    EXPECT_FALSE(model.icon());
    EXPECT_FALSE(model.clearEnabled());
    EXPECT_FALSE(model.fontStyleValid()) << "slider and colour page take no input";
    EXPECT_FALSE(model.slider().enabled);
    EXPECT_FALSE(model.revertEnabled());

    Style styleType = holder.style();
    // Starting from "style" makes the type change visible: changeFont() is what turns it into
    // "icon_style".
    styleType.set_styletype("style");
    StyleHolder composite(styleType);
    IconStylerModel icons(composite, Style{}, miravolt_api::ObjectType_Asset, false, false);
    icons.changeFont(glyph(0xf1e6, 0xFF000000));
    // The size of 20 is set between two glyph changes on purpose. If changeFont() kept the present
    // size, the check below would find 20 and not 40.
    icons.changeFontSize(20);
    icons.changeFont(glyph(0xf0e7, 0xFFF44336));
    EXPECT_EQ(composite.style().styletype(), "icon_style");
    EXPECT_EQ(composite.style().fontstyle().size(), 40) << "a size chosen earlier is replaced";
    EXPECT_EQ(composite.style().fontstyle().color(), meta::Color::fromArgb(0xFFF44336).argbText());
    EXPECT_TRUE(composite.style().has_linestyle()) << "the line style stays";
    EXPECT_TRUE(icons.clearEnabled());
    EXPECT_TRUE(icons.slider().enabled);

    Style typed = composite.style();
    // changeFont() has left "icon_style" behind, so the type is put back to "style" by hand. It
    // can then be seen that a change of size or colour leaves the type alone.
    typed.set_styletype("style");
    StyleHolder keeps(typed);
    IconStylerModel sized(keeps, Style{}, miravolt_api::ObjectType_Asset, false, false);
    sized.changeFontSize(30);
    sized.changeFontColour(meta::Color::fromArgb(0xFF2196F3));
    EXPECT_EQ(keeps.style().styletype(), "style");
    EXPECT_EQ(keeps.style().fontstyle().size(), 30);

    sized.clearFont();
    EXPECT_FALSE(keeps.style().has_fontstyle());
    // Clearing is treated as an edit of the icon page: the icon goes, but the type is still
    // written as "icon_style", although it was "style" just before.
    EXPECT_EQ(keeps.style().styletype(), "icon_style");
}

TEST(IconStylerModelTest, RevertRestoresTheInitialIconNotTheOneShownAtOpening)
{
    const Style initial = iconStyle(glyph(0xf1e6, 0xFF000000));
    // The field was edited before without saving: the dialog opens on another icon.
    StyleHolder holder(iconStyle(glyph(0xf0e7, 0xFF4CAF50)));
    IconStylerModel model(holder, initial, miravolt_api::ObjectType_Asset, false, true);
    // Revert is enabled without any edit through this model, because the state comes from
    // comparing the working icon with the initial one.
    EXPECT_TRUE(model.revertEnabled());
    model.revertIcon();
    EXPECT_EQ(model.icon()->glyph->codePoint, 0xf1e6);
    EXPECT_FALSE(model.revertEnabled());

    StyleHolder same(initial);
    IconStylerModel unchanged(same, initial, miravolt_api::ObjectType_Asset, false, true);
    EXPECT_FALSE(unchanged.revertEnabled()) << "disabled while the icon equals the initial one";
    unchanged.changeFontColour(meta::Color::fromArgb(0xFF9C27B0));
    EXPECT_TRUE(unchanged.revertEnabled());

    // A style that had no icon reverts to none, with its own type.
    StyleHolder none(lineStyle("4294198070", 3));
    // The initial style is taken from the holder that the model then edits. The revert below can
    // work only if the model's initial style does not follow the holder, as changeFont() has by
    // then changed both icon and type there.
    IconStylerModel cleared(none, none.style(), miravolt_api::ObjectType_Asset, false, true);
    cleared.changeFont(glyph(0xf0e7, 0xFF000000));
    cleared.revertIcon();
    EXPECT_FALSE(none.style().has_fontstyle());
    EXPECT_EQ(none.style().styletype(), "line_style");
    // The last constructor argument chooses the labels: true gives bare numbers, false adds the
    // percent sign.
    EXPECT_EQ(model.slider().labels, (QStringList{"25", "50", "75", "100"}));
    EXPECT_EQ(IconStylerModel(none, none.style(), miravolt_api::ObjectType_Asset, false, false).slider().labels,
              (QStringList{"25%", "50%", "75%", "100%"}));
}

TEST(LineStylerModelTest, SolidAndDottedAlwaysWriteTheValidLineStyle)
{
    StyleHolder holder;
    LineStylerModel model(holder, Style{}, true);
    // Without a line style: a solid light-green 3 px line, the slider at 3 between two steps.
    EXPECT_EQ(model.strokeColour(), map::lightGreen);
    EXPECT_EQ(model.strokeWidth(), 3);
    EXPECT_FALSE(model.dotted());
    EXPECT_EQ(model.selectedIndex(), 0);
    // The scale does not round a stored value to a step when it places it, so 3 stands between 2.5
    // and 5. Snapping goes to the nearest step: 3 is 0.5 away from 2.5 and 2 away from 5, which
    // gives 2.5.
    const map::SliderScale scale = model.slider().scale;
    EXPECT_TRUE(model.slider().enabled);
    EXPECT_GT(scale.position(3), scale.position(2.5));
    EXPECT_LT(scale.position(3), scale.position(5));
    EXPECT_EQ(scale.snapped(scale.position(3)), 2.5);
    // The light green and the width of 3 above are defaults for display. Reading them must not put
    // a line style into the holder, or opening the page would count as an edit.
    EXPECT_FALSE(holder.style().has_linestyle());

    // The unchanged entry writes too.
    model.selectedType(0);
    EXPECT_EQ(holder.style().styletype(), "line_style");
    EXPECT_TRUE(meta::StyleExtensions::isValid(holder.style()));
    model.selectedType(1);
    EXPECT_TRUE(holder.style().linestyle().isdotted());
    model.changeLineColour(meta::Color::fromArgb(0xFFF44336));
    model.changeStrokeWidth(7.5);
    EXPECT_EQ(holder.style().linestyle().strokewidth(), 7.5);
    EXPECT_EQ(model.strokeColour(), 0xFFF44336);
}

TEST(LineStylerModelTest, RevertReselectsTheRestoredEntryAsALineStyle)
{
    // The snapshot of a composite style whose line lacks a colour.
    Style initial = lineStyle("", 4, true);
    initial.mutable_linestyle()->clear_strokecolor();
    initial.set_styletype("style");
    StyleHolder holder(initial);
    LineStylerModel model(holder, initial, false);
    EXPECT_EQ(model.selectedIndex(), 1);
    // Switching to solid first gives the revert something to undo, namely the dotted flag and the
    // selected entry.
    model.selectedType(0);
    model.revertLine();
    EXPECT_EQ(holder.style().styletype(), "line_style") << "whatever the snapshot's type";
    EXPECT_TRUE(holder.style().linestyle().isdotted());
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(model.strokeColour(), map::lightGreen) << "the completed valid copy";
    EXPECT_TRUE(model.revertEnabled()) << "the valid copy differs from the incomplete snapshot";
}

TEST(ShapeStylerModelTest, AbsentOpacityIsZeroAndChangesWriteTheShapeStyle)
{
    StyleHolder holder(lineStyle("4294198070", 4, true));
    ShapeStylerModel model(holder, holder.style(), true);
    EXPECT_EQ(model.fillColour(), map::lime);
    EXPECT_EQ(model.fillOpacity(), 0);
    // The missing opacity of 0 becomes the alpha byte 00 in front of lime's CDDC39.
    EXPECT_EQ(map::shapeFill(holder.style().shapestyle()), 0x00CDDC39u) << "a transparent lime";
    // A stored 1.5 is above the range and reads as 0, not as the nearer limit 1. This differs from
    // the slider scale, which puts a value outside its range at the nearer end.
    for (double stored : {0.0, 1.5}) {
        miravolt_api::ShapeStyle shape;
        shape.set_fillcolor("4294198070");
        shape.set_fillopacity(stored);
        StyleHolder odd;
        odd.edit([&](Style &style) { *style.mutable_shapestyle() = shape; });
        EXPECT_EQ(ShapeStylerModel(odd, Style{}, true).fillOpacity(), 0) << stored;
    }
    const map::SliderSpec slider = model.slider();
    // Nine divisions over 0 to 1 make steps of 1/9, while the six labels stand 20 apart. Labels
    // and steps therefore do not coincide: the second step is about 22, not 20.
    EXPECT_EQ(slider.scale.divisions, 9);
    EXPECT_EQ(slider.labels, (QStringList{"0", "20", "40", "60", "80", "100"}));
    EXPECT_EQ(slider.labelPixelSize, 12);
    EXPECT_EQ(ShapeStylerModel(holder, Style{}, false).slider().labels.last(), "100%");
    // The middle of the slider is 0.5, and 0.5 x 9 = 4.5 lies exactly between two steps. The tie
    // goes up to step 5, hence 5/9.
    EXPECT_DOUBLE_EQ(slider.scale.snapped(map::SliderScale::resolution / 2), 5.0 / 9);

    model.changeShapeOpacity(5.0 / 9);
    EXPECT_EQ(holder.style().styletype(), "shape_style");
    model.changeShapeColour(meta::Color::fromArgb(0xFF3F51B5));
    EXPECT_EQ(model.fillColour(), 0xFF3F51B5);
    EXPECT_TRUE(holder.style().linestyle().isdotted()) << "the line style stays";
    EXPECT_TRUE(model.revertEnabled());
    // The initial style had no shape, so reverting removes the shape style as a whole and brings
    // back the initial type "line_style".
    model.revertShape();
    EXPECT_FALSE(holder.style().has_shapestyle());
    EXPECT_EQ(holder.style().styletype(), "line_style");
    EXPECT_FALSE(model.revertEnabled());
}

TEST(SliderScaleTest, AStoredValueOutsideTheRangeStandsAtTheNearerEnd)
{
    // From 10 to 40 in 3 divisions the steps are 10, 20, 30 and 40. So 24 snaps down to 20 and 26
    // up to 30, while 5 and 60 stand at the two ends.
    const map::SliderScale sizes{10, 40, 3};
    EXPECT_EQ(sizes.position(5), 0);
    EXPECT_EQ(sizes.position(60), map::SliderScale::resolution);
    EXPECT_EQ(sizes.snapped(sizes.position(24)), 20);
    EXPECT_EQ(sizes.snapped(sizes.position(26)), 30);
}

TEST(ColourPickerModelTest, TheMarkIsTheFirstColourThenTheLastTapped)
{
    const auto &palette = map::colourPalette();
    // This check stops the test if the size is wrong, because the fixed indexes below would
    // otherwise read past the end of the palette.
    ASSERT_EQ(palette.size(), 20u);
    EXPECT_EQ(palette.front(), 0xFFF44336u);
    EXPECT_EQ(palette[10], map::lightGreen);
    EXPECT_EQ(palette.back(), 0xFF000000u);

    std::vector<QRgb> handed;
    map::ColourPickerModel model(0xFF123456, [&](QRgb colour) { handed.push_back(colour); });
    EXPECT_EQ(std::count_if(palette.begin(), palette.end(), [&](QRgb c) { return model.isMarked(c); }), 0)
        << "a colour not in the palette marks nothing";
    // A colour read from a stored text marks the swatch of the same value.
    map::ColourPickerModel stored(meta::tryParseColor("4287349578")->argb(), {});
    EXPECT_TRUE(stored.isMarked(map::lightGreen));
    model.changeColor(palette[3]);
    model.changeColor(palette[3]);
    EXPECT_EQ(handed, (std::vector<QRgb>{palette[3], palette[3]})) << "the marked swatch calls back again";
    // Twenty colours make five rows in 4 columns and two rows in 10.
    EXPECT_EQ(map::ColourPickerModel::columns(false), 4);
    EXPECT_EQ(map::ColourPickerModel::columns(true), 10);
    EXPECT_EQ(map::ColourPickerModel::boxHeight(true), 200);
}

TEST(DottedBorderTest, DiscsRunOutAndBackCarryingTheRestOverEachCorner)
{
    // Width 3: a disc every 4.5 px along (190, 80) -> (10, 80) -> (190, 80), then one on (10, 80).
    const std::vector<QPointF> discs = map::dottedDiscCentres(map::linePreviewPoints(), 4.5);
    // Each way is 180 long and 180 / 4.5 = 40 discs, counted from its starting point. The extra
    // one is the closing disc on the last point.
    ASSERT_EQ(discs.size(), 40u + 40u + 1u);
    EXPECT_EQ(discs[0], QPointF(190, 80));
    EXPECT_EQ(discs[39], QPointF(14.5, 80));
    // 180 = 40 x 4.5: nothing is carried, the way back starts on the corner.
    EXPECT_EQ(discs[40], QPointF(10, 80));
    EXPECT_EQ(discs[79], QPointF(185.5, 80));
    EXPECT_EQ(discs.back(), QPointF(10, 80));

    // A segment of 10 carries 3.5 over the corner; a repeated point changes nothing.
    const std::vector<QPointF> plain = map::dottedDiscCentres({{0, 0}, {10, 0}, {10, 10}}, 4.5);
    const std::vector<QPointF> repeated = map::dottedDiscCentres({{0, 0}, {10, 0}, {10, 0}, {10, 10}}, 4.5);
    EXPECT_EQ(plain, repeated);
    // Along the first 10 the discs stand at 0, 4.5 and 9. The next is due at 13.5, which is 3.5
    // past the corner, so disc 3 lies at (10, 3.5).
    EXPECT_EQ(plain[3], QPointF(10, 3.5));
    EXPECT_TRUE(map::dottedDiscCentres({}, 4.5).empty());
}

TEST(PreviewPointsTest, TheShapeAndTheSizedRectangleAsListed)
{
    const std::vector<QPointF> shape = map::shapePreviewPoints();
    ASSERT_EQ(shape.size(), 18u);
    EXPECT_EQ(shape.front(), QPointF(67.5, 17.5));
    // Corners are listed twice in the preview outlines. This does no harm to a dotted border,
    // where a repeated point adds no disc.
    EXPECT_EQ(shape[1], shape[2]);
    EXPECT_EQ(shape[11], QPointF(192.5, 17.5));
    EXPECT_EQ(shape[13], QPointF(192.5, 142.5));
    EXPECT_EQ(shape.back(), QPointF(67.5, 17.5));
    // The inset is a tenth of each side: 200 gives 20 and 180 across, 40 gives 4 and 36 down. The
    // first point comes again at the end to close the outline.
    EXPECT_EQ(map::sizedShapePoints(200, 40),
              (std::vector<QPointF>{{20, 4}, {20, 36}, {20, 36}, {180, 36}, {180, 36}, {180, 4}, {180, 4}, {20, 4}}));
}

} // namespace style_models_test
