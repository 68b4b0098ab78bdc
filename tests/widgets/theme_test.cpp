/*
 * Pins the values a theme is made of and the rules for which theme is in force. The inputs are the
 * stored settings, the active-brand flag and workstation mode; tests change them with setSetting,
 * useBrand or ScopedLayoutState, then build or look up a theme and compare its fields. The brand
 * setting and the brand flag are separate, and some colours follow one while some follow the
 * other. Later tests cover the named colours, the form group colours and the overrides that
 * applyTheme makes.
 */
#include "widgets_fixture.h"

#include "widgets/theme/apply_theme.h"
#include "widgets/theme/form_group_colors.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_scope.h"

#include <cmath>

namespace {

using namespace widgets;
using widgets_testing::setSetting;

// Compares colours as 0xAARRGGBB numbers. QColor's own equality also looks at the colour model and
// at 16-bit components, so two colours that paint the same could differ there; alpha still counts
// here.
QRgb rgba(const QColor &c)
{
    return c.rgba();
}

class ThemeTest : public widgets_testing::WidgetsTest {};

TEST_F(ThemeTest, CreateThemeFollowsTheBrand)
{
    const ThemeData old = createTheme(false);
    EXPECT_EQ(rgba(old.primaryColor), 0xFF215389u);
    EXPECT_EQ(rgba(old.appBar.background), 0xFF215389u);
    EXPECT_EQ(rgba(old.drawer.background), 0xFF215389u);
    EXPECT_EQ(rgba(old.datePickerHeaderBackground), 0xFF215389u);
    EXPECT_EQ(rgba(old.colorScheme.secondary), 0xFF215389u);
    // In the old brand the tertiary look-up gives the same blue as the secondary colour; the new
    // brand has a darker one of its own.
    EXPECT_EQ(rgba(old.colorScheme.tertiaryOrSecondary()), 0xFF215389u);
    EXPECT_EQ(old.logoAsset, "images/miravolt-logo-white.svg");
    EXPECT_EQ(old.organisationAvatarAsset, "images/organisation_avatar.jpg");

    // The brand is switched as well as passed to createTheme, because the primary blue follows the
    // flag, as GetMiravoltThemDataReadsTheBrandSetting shows.
    useBrand(true);
    const ThemeData fresh = createTheme(true);
    EXPECT_EQ(rgba(fresh.primaryColor), 0xFF3366FFu);
    EXPECT_EQ(rgba(fresh.appBar.background), 0xFF3366FFu);
    EXPECT_EQ(rgba(fresh.colorScheme.secondary), 0xFF000ACCu);
    EXPECT_EQ(rgba(fresh.colorScheme.tertiaryOrSecondary()), 0xFF000066u);
    EXPECT_EQ(fresh.logoAsset, "images/miravolt-logo-new.svg");
    EXPECT_EQ(fresh.organisationAvatarAsset, "images/organisation_avatar_new.jpg");

    // What follows must not vary with the brand, so both themes go through the same checks.
    for (const ThemeData &t : {old, fresh}) {
        EXPECT_EQ(rgba(t.colorScheme.primaryContainer), 0x00000000u);
        EXPECT_EQ(rgba(t.colorScheme.surfaceTint), 0x00000000u);
        EXPECT_EQ(rgba(t.scaffoldBackground), 0xFFFFFFFFu);
        // Black at alpha 0xDD, 221 of 255 or about 87 %, so a text colour like this darkens
        // whatever lies under it.
        EXPECT_EQ(rgba(t.disabledColor), 0xDD000000u);
        EXPECT_EQ(t.appBar.toolbarHeight, 46);
        EXPECT_EQ(t.appBar.elevation, 7);
        EXPECT_EQ(rgba(t.appBar.shadow), 0x8A000000u);
        EXPECT_EQ(t.appBar.title, (TextStyle{20, 600, QColor::fromRgba(0xFFFFFFFF)}));
        EXPECT_EQ(rgba(t.appBar.iconColor), 0xFFFFFFFFu);
        EXPECT_EQ(t.appBar.iconSize, 20);
        EXPECT_EQ(t.bodyMedium.pixelSize, 14);
        EXPECT_EQ(t.bodyMedium.weight, 400);
        EXPECT_EQ(t.listTileDensity, (VisualDensity{0, -4}));
        // A plain theme hides its scrollbars twice over, by zero thickness and by a transparent
        // thumb. Only applyThemeOverrides gives them a size.
        EXPECT_EQ(t.scrollbar.thickness, 0);
        EXPECT_EQ(rgba(t.scrollbar.thumb), 0x00000000u);
    }
}

TEST_F(ThemeTest, BodyTextTakesTheExplorerFontSize)
{
    // The setting is a double while the theme holds whole pixels.
    setSetting(&meta::explorerFontSize, 18.0);
    EXPECT_EQ(createTheme(false).bodyMedium.pixelSize, 18);
    EXPECT_EQ(getMiravoltThemData().bodyMedium.pixelSize, 18);
}

TEST_F(ThemeTest, WithNoThemeInstalledTheThemeInForceFollowsTheFontSizeAndTheBrandFlag)
{
    // Each step changes what the theme is made of after a look-up of the one before.
    struct Step {
        const char *name;
        double fontSize;
        bool newBrand;
    };
    // The steps run in order and each differs from the one before, so a theme kept from an earlier
    // look-up would show up as a mismatch. Going back to the defaults checks that a change is
    // noticed in that direction too. In the last step 14.4 rounds to 14: the setting changes but
    // the resulting theme has the same pixel size.
    for (const Step &step : {Step{"defaults", 14.0, false}, Step{"a larger font", 18.0, false},
                             Step{"the new brand", 18.0, true}, Step{"back to the defaults", 14.0, false},
                             Step{"a font size that rounds to the same pixels", 14.4, false}}) {
        SCOPED_TRACE(step.name);
        setSetting(&meta::explorerFontSize, step.fontSize);
        // Sets the flag directly and leaves the brand setting alone, so with nothing installed the
        // theme in force is shown to follow the flag.
        newBrandThemeActive().set(step.newBrand);
        const ThemeData made = createTheme(step.newBrand);
        EXPECT_EQ(installedTheme(), made);
        // A null widget has no place in a tree, so the look-up ends at the same theme as
        // installedTheme.
        EXPECT_EQ(MiravoltTheme::of(nullptr).theme(), made);
        EXPECT_EQ(installedTheme().bodyMedium.pixelSize, int(std::lround(step.fontSize)));
        EXPECT_EQ(rgba(installedTheme().primaryColor), step.newBrand ? 0xFF3366FFu : 0xFF215389u);
    }
    // An installed theme is the one in force until it is cleared.
    ThemeData installed = createTheme(false);
    // No step above uses 30, so reading it back can only mean that the installed theme is being
    // used and not one made from the settings.
    installed.bodyMedium.pixelSize = 30;
    setInstalledTheme(installed);
    EXPECT_EQ(installedTheme().bodyMedium.pixelSize, 30);
    clearInstalledTheme();
    // Changed after the clearing, so 16 shows that the theme is made from current settings again.
    setSetting(&meta::explorerFontSize, 16.0);
    EXPECT_EQ(installedTheme().bodyMedium.pixelSize, 16);
}

TEST_F(ThemeTest, GetMiravoltThemDataReadsTheBrandSetting)
{
    // Only the setting changes here; the flag keeps its old value, which is what lets the two
    // sources be told apart.
    setSetting(&meta::changeToNewBrandTheme, true);
    // The secondary colour follows the setting, the brand blue the flag the root copies.
    EXPECT_EQ(rgba(getMiravoltThemData().colorScheme.secondary), 0xFF000ACCu);
    EXPECT_EQ(rgba(getMiravoltThemData().primaryColor), 0xFF215389u);
}

TEST_F(ThemeTest, Material2ThemesByBrandSetting)
{
    setSetting(&meta::showMaterial2UI, true);
    // The flag stays on the old brand throughout this test, so the Material 2 colours, the primary
    // blue included, are shown to come from the setting alone. That differs from
    // getMiravoltThemData, whose blue follows the flag.
    setSetting(&meta::changeToNewBrandTheme, true);
    const ThemeData fresh = getMaterial2ThemData();
    EXPECT_FALSE(fresh.useMaterial3);
    EXPECT_EQ(rgba(fresh.primaryColor), 0xFF3366FFu);
    EXPECT_EQ(rgba(fresh.appBar.background), 0xFF3366FFu);
    // Material 2 fills the primary container with the brand blue, where createTheme leaves it
    // transparent.
    EXPECT_EQ(rgba(fresh.colorScheme.primaryContainer), 0xFF3366FFu);
    EXPECT_EQ(rgba(fresh.colorScheme.secondary), 0xFF000ACCu);
    EXPECT_EQ(rgba(fresh.colorScheme.tertiaryOrSecondary()), 0xFF000066u);
    // themeForSettings picks between the two kinds of theme by showMaterial2UI; the end of this
    // test turns that off and gets a Material 3 theme.
    EXPECT_EQ(themeForSettings(), fresh);
    // The flag still says old brand, so this blue must be read from the theme handed to the
    // constructor.
    EXPECT_EQ(rgba(MiravoltTheme(fresh).miravoltBlueColor()), 0xFF3366FFu);
    EXPECT_EQ(rgba(MiravoltTheme(fresh).newAppbarBackgroundColor()), 0xFF3366FFu);

    setSetting(&meta::changeToNewBrandTheme, false);
    const ThemeData old = getMaterial2ThemData();
    EXPECT_EQ(rgba(old.primaryColor), 0xFF215389u);
    EXPECT_EQ(rgba(old.appBar.background), 0xFF215389u);
    // Two calls under the same settings give equal themes, so a caller can compare them to see
    // whether anything changed.
    EXPECT_EQ(old, getMaterial2ThemData());
    EXPECT_EQ(rgba(MiravoltTheme(old).miravoltBlueColor()), 0xFF215389u);
    EXPECT_EQ(rgba(MiravoltTheme(old).newAppbarBackgroundColor()), 0xFF215389u);

    setSetting(&meta::showMaterial2UI, false);
    EXPECT_TRUE(themeForSettings().useMaterial3);
}

struct GetterRow {
    const char *name;
    // A pointer to a const member function, so one loop can call a different getter for each row.
    QColor (MiravoltTheme::*getter)() const;
    bool workstation;
    bool newBrand;
    QRgb expected;
};

TEST_F(ThemeTest, NamedColoursInAndOutOfWorkstationModeUnderBothBrands)
{
    using T = MiravoltTheme;
    // Rows that do not depend on mode or brand are checked in all four combinations.
    const std::vector<std::pair<const char *, std::pair<QColor (T::*)() const, QRgb>>> constant{
        {"focusedTextColor", {&T::focusedTextColor, 0xFF000000}},
        {"fillBackgroundColor", {&T::fillBackgroundColor, 0x0A000000}},
        {"disabledColor", {&T::disabledColor, 0x42000000}},
        {"hoveredItemColor", {&T::hoveredItemColor, 0xFFE5F3FF}},
        {"selectedBackgroundColor", {&T::selectedBackgroundColor, 0xFFCDE8FF}},
        {"hoveredBackgroundColor", {&T::hoveredBackgroundColor, 0x99FFFFFF}},
        {"highlightedListItemColor", {&T::highlightedListItemColor, 0xFFE3F2FD}},
        {"mutedListItemColor", {&T::mutedListItemColor, 0xFFEEEEEE}},
        {"listItemColor", {&T::listItemColor, 0xFFFFFFFF}},
        {"tableRowColor", {&T::tableRowColor, 0xFFFFFFFF}},
        {"mutedTableRowColor", {&T::mutedTableRowColor, 0xFFEEEEEE}},
        {"actionTaskRowColor", {&T::actionTaskRowColor, 0xFFE0E0E0}},
        {"readOnlyFormFieldTextColor", {&T::readOnlyFormFieldTextColor, 0xDD000000}},
        {"readOnlyBackgroundColor", {&T::readOnlyBackgroundColor, 0xD2FFFFFF}},
        {"blurredTextColor", {&T::blurredTextColor, 0x73000000}},
        {"newStyledGridHeaderBackgroundColor", {&T::newStyledGridHeaderBackgroundColor, 0xFFF2F2F2}},
        {"newStyledGridHeaderTextColor", {&T::newStyledGridHeaderTextColor, 0xFF4D4D4D}},
        {"borderColor", {&T::borderColor, 0xFFDDDDDD}},
        {"modalColor", {&T::modalColor, 0xFFFFFFFF}},
        {"secondaryTabFillColor", {&T::secondaryTabFillColor, 0xFFF5F5F5}},
        {"secondaryTabBorderColor", {&T::secondaryTabBorderColor, 0x46607D8B}},
    };
    // Each row gives the getter, then workstation mode, then the brand. newAppbarBackgroundColor
    // has all four combinations: white in workstation mode for either brand, otherwise the brand's
    // blue, 0xFF215389 or 0xFF3366FF. Other getters list only some combinations, and
    // iconTertiaryColor has one value for the old brand in both modes.
    const std::vector<GetterRow> varying{
        {"miravoltBlueColor", &T::miravoltBlueColor, false, false, 0xFF215389},
        {"miravoltBlueColor", &T::miravoltBlueColor, true, true, 0xFF3366FF},
        {"tertiaryCommonButtonHoverColor", &T::tertiaryCommonButtonHoverColor, false, false, 0xFF215389},
        {"tertiaryCommonButtonHoverColor", &T::tertiaryCommonButtonHoverColor, false, true, 0xFF000066},
        {"iconTertiaryColor", &T::iconTertiaryColor, false, false, 0xFF21416A},
        {"iconTertiaryColor", &T::iconTertiaryColor, true, false, 0xFF21416A},
        {"iconTertiaryColor", &T::iconTertiaryColor, false, true, 0xFF000066},
        {"greyBackgroundForFavouriteAndRecent", &T::greyBackgroundForFavouriteAndRecent, true, false, 0xFFF5F5F5},
        {"greyBackgroundForFavouriteAndRecent", &T::greyBackgroundForFavouriteAndRecent, false, false, 0xFF215389},
        {"greyBackgroundForFavouriteAndRecent", &T::greyBackgroundForFavouriteAndRecent, false, true, 0xFF3366FF},
        {"newAppbarIconColor", &T::newAppbarIconColor, true, true, 0xFF000000},
        {"newAppbarIconColor", &T::newAppbarIconColor, false, true, 0xFFFFFFFF},
        {"newAppbarTextColor", &T::newAppbarTextColor, true, false, 0xFF000000},
        {"newAppbarTextColor", &T::newAppbarTextColor, false, false, 0xFFFFFFFF},
        {"newAppbarBackgroundColor", &T::newAppbarBackgroundColor, true, false, 0xFFFFFFFF},
        {"newAppbarBackgroundColor", &T::newAppbarBackgroundColor, true, true, 0xFFFFFFFF},
        {"newAppbarBackgroundColor", &T::newAppbarBackgroundColor, false, false, 0xFF215389},
        {"newAppbarBackgroundColor", &T::newAppbarBackgroundColor, false, true, 0xFF3366FF},
    };
    for (bool workstation : {false, true})
        for (bool newBrand : {false, true}) {
            // Lives for one pass of the inner loop, so each combination is set up afresh and the
            // getters must be called before it goes out of scope.
            ScopedLayoutState layout(newBrand, workstation);
            const MiravoltTheme theme = MiravoltTheme::of(nullptr);
            for (const auto &[name, row] : constant)
                EXPECT_EQ(rgba((theme.*row.first)()), row.second) << name << " ws=" << workstation << " new=" << newBrand;
        }
    for (const GetterRow &row : varying) {
        ScopedLayoutState layout(row.newBrand, row.workstation);
        // The brand goes into both the scope and the theme, since a getter may read either one.
        // Building the theme here also keeps the row independent of what is installed.
        const MiravoltTheme theme(createTheme(row.newBrand));
        // The inner parentheses are needed because a call binds more tightly than the .* operator.
        EXPECT_EQ(rgba((theme.*row.getter)()), row.expected)
            << row.name << " ws=" << row.workstation << " new=" << row.newBrand;
    }
    EXPECT_EQ(MiravoltTheme::listTileVisualDensity(), (VisualDensity{0, -4}));
    EXPECT_EQ(rgba(MiravoltTheme::disabledForwardBackwardArrowColor()), 0x80FFFFFFu);
    EXPECT_EQ(rgba(MiravoltTheme::tabBarDividerColor()), 0x4D9E9E9Eu);
}

TEST_F(ThemeTest, HeaderThemeIsFadedBodyText)
{
    const TextStyle header = headerTheme(nullptr);
    EXPECT_EQ(header.pixelSize, 14);
    EXPECT_EQ(header.weight, 400);
    // Alpha is held in integer steps, so 0.6 is compared with a small tolerance.
    EXPECT_NEAR(header.color.alphaF(), 0.6, 0.01);
}

TEST_F(ThemeTest, FormGroupColoursForBothBrands)
{
    // Any member of the set will do, but the set must not be empty or this dereference is invalid.
    const QString defect = *defectFormIDs().begin();
    const QString action = "completion_details";
    // The third expected colour in every row is the one for action forms, so the test stops here
    // if this id is no longer one.
    ASSERT_TRUE(actionFormIDs().contains(action));
    // The order matches the columns of expected. The last two ids belong to neither set, and both
    // get the same colours, so the empty id is treated like an ordinary asset form.
    const std::vector<QString> ids{"request_view", defect, action, "asset_view", ""};
    struct Row {
        QColor (*function)(const QString &);
        bool newBrand;
        std::array<QRgb, 5> expected;
    };
    // Under the old brand, group text and the subgroup underline are white for every id, so only
    // the background and hover colours tell the groups apart. The hover colours are the same in
    // both brands.
    const std::vector<Row> rows{
        {&getColorForObjectType, true, {0xFFE6F0E6, 0xFFFAEBEB, 0xFFFEECCF, 0xFFE1F0FD, 0xFFE1F0FD}},
        {&getColorForObjectType, false, {0xFF4CAF50, 0xFFF44336, 0xFFFF9800, 0xFF2196F3, 0xFF2196F3}},
        {&getGroupTextColorForObjectType, true, {0xFF245D26, 0xFF972A2B, 0xFF843E0C, 0xFF0F548E, 0xFF0F548E}},
        {&getGroupTextColorForObjectType, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {&getSubGroupUnderLineColorForObjectType, true, {0xFF3E9D43, 0xFFE65F5D, 0xFFDE690F, 0xFF168FEB, 0xFF168FEB}},
        {&getSubGroupUnderLineColorForObjectType, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {&getHoverColorForObjectType, true, {0xFF9DDC9D, 0xFFFEBCBB, 0xFFFFC26C, 0xFF9DD3FF, 0xFF9DD3FF}},
        {&getHoverColorForObjectType, false, {0xFF9DDC9D, 0xFFFEBCBB, 0xFFFFC26C, 0xFF9DD3FF, 0xFF9DD3FF}},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The functions take only an id, so the brand has to reach them through this scope.
        ScopedLayoutState layout(rows[r].newBrand);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(rgba(rows[r].function(ids[i])), rows[r].expected[i]) << "row " << r << " id " << ids[i].toStdString();
    }
}

TEST_F(ThemeTest, ApplyThemeShowsScrollbarsAndStylesTables)
{
    const ThemeData base = createTheme(false);
    // The overrides come back as a new theme; base is left as it was and serves as the reference
    // further down.
    const ThemeData applied = applyThemeOverrides(base, false);
    EXPECT_EQ(applied.scrollbar.thickness, 12);
    EXPECT_EQ(applied.scrollbar.radius, 7);
    EXPECT_TRUE(applied.scrollbar.thumbAlwaysVisible);
    EXPECT_EQ(rgba(applied.scrollbar.thumb), 0xFFBDBDBDu);
    EXPECT_EQ(rgba(applied.scrollbar.trackBorder), 0xFFBDBDBDu);
    EXPECT_EQ(rgba(applied.hoverColor), 0xFFE5F3FFu);
    EXPECT_EQ(rgba(applied.highlightColor), 0xFFCDE8FFu);
    EXPECT_EQ(rgba(applied.splashColor), 0x00000000u);
    // The table style is optional. Stopping here keeps the lines below from dereferencing an empty
    // one.
    ASSERT_TRUE(applied.dataTable);
    EXPECT_EQ(applied.dataTable->rowText.pixelSize, 14);
    EXPECT_EQ(rgba(applied.dataTable->rowText.color), 0xFF000000u);
    EXPECT_EQ(applied.dataTable->headingText, (TextStyle{15, 600, QColor::fromRgba(0x73000000)}));
    EXPECT_EQ(applied.dataTable->horizontalMargin, 0);
    EXPECT_EQ(applied.dataTable->columnSpacing, 0);

    // With the scrollbar theme hidden the scrollbars in force stay.
    EXPECT_EQ(applyThemeOverrides(base, true).scrollbar, base.scrollbar);
    // Starting from the applied theme, hiding keeps thickness 12; starting from base it keeps 0.
    // Both are needed to show that the flag preserves scrollbars and does not switch them off.
    EXPECT_EQ(applyThemeOverrides(applied, true).scrollbar, applied.scrollbar);
}

} // namespace
