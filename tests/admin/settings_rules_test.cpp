// The device settings page's rules over the real settings registry and a fresh settings
// store: which rows show for which stored values and users, what a row reads and stores, the
// font size steps and the response-time classes.
#include "admin/settings_rules.h"

#include "meta/settings/settings_catalogue.h"

#include "../meta/settings/settings_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace settings_rules_test {

using admin::FontSizeStep;
using admin::ResponseTimeResult;
using settings_testing::SettingsFixture;

// These tests call the row rules directly, without a page or widgets. They set session flags and
// stored values, then ask for the rows again; since nothing is kept between two calls of
// rowTitles, a changed flag shows in the next call.
class SettingsRulesTest : public SettingsFixture {
protected:
    QStringList rowTitles()
    {
        QStringList titles;
        for (const admin::SettingsRow &row : admin::currentSettingsRows())
            titles << QString::fromStdString(row.setting->title());
        return titles;
    }
    // Stores through the same admin function the rules offer and processes events so that the new
    // value is in place for the next check. The name hides a store member of the base fixture,
    // which would need a qualified call here.
    void store(meta::ISettingPtr setting, bool value)
    {
        admin::storeSetting(*setting, value);
        testing_support::processPendingEvents();
    }
};

// The order matters, as the list is compared whole. A new row that depends on nothing has to be
// added here, and it also changes the totals of 9 and 15 that the page's own test expects.
const QStringList alwaysShown { "Show all user views", "Select map objects with a Stylus or Mouse",
    "Show object ids in lists", "Include title in secondary tabs", "Show the full image in the document preview tile",
    "Show labels inline", "Multi-Column Layout Setting", "Show help text under the label", "Font Size" };

TEST_F(SettingsRulesTest, AnEmptyStoreListsTheAlwaysShownRowsInRegistryOrderWithTheFontSizeAtFourteen)
{
    EXPECT_EQ(rowTitles(), alwaysShown);
    // The font size comes last in the registry and is the one numeric row, so the check for
    // boolean rows below stops one short of the end.
    const std::vector<admin::SettingsRow> rows = admin::currentSettingsRows();
    EXPECT_EQ(rows.back().kind, admin::SettingsRowKind::Numeric);
    EXPECT_EQ(admin::currentFontSize(*rows.back().setting), 14);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end() - 1,
        [](const admin::SettingsRow &row) { return row.kind == admin::SettingsRowKind::Boolean; }));
}

TEST_F(SettingsRulesTest, FeaturesInDevelopmentShowOnlyToStaffEvenWhenAValueIsStoredForSomeoneElse)
{
    // The session's flag and the stored value both say yes, so the missing staff flag is the sole
    // reason for the rows to stay away.
    session.developmentFlag = true;
    store(meta::enableFeaturesInDevelopment(), true);
    EXPECT_FALSE(rowTitles().contains("Enable features in development"));
    EXPECT_FALSE(rowTitles().contains("Show resizable columns in data table")) << "nor the rows that depend on it";

    // Setting the flag is enough here: the rules read the session when they are called, with no
    // dispatch needed.
    session.staff = true;
    EXPECT_TRUE(rowTitles().contains("Enable features in development"));
    EXPECT_TRUE(rowTitles().contains("Show resizable columns in data table"));
}

TEST_F(SettingsRulesTest, HiddenFeaturesBringTheirRowsAndTurningThemOffTakesThemAwayWithTheSimpleStash)
{
    // The list includes the row of the switch itself, which stays out of sight until its own value
    // is on.
    const QStringList hidden { "Hidden Features", "Desktop Layout", "Dark Mode (preview)", "Use alternative data table",
        "Debug Settings" };
    store(meta::enableHiddenFeatures(), true);
    for (const QString &title : hidden)
        EXPECT_TRUE(rowTitles().contains(title)) << title.toStdString();
    EXPECT_FALSE(rowTitles().contains("Use the simple stash implementation")) << "it needs the debug settings too";

    store(meta::enableDebugSettings(), true);
    EXPECT_TRUE(rowTitles().contains("Use the simple stash implementation"));
    // The background transfer rows never show, whatever else is on.
    for (const QString &never :
        { QStringLiteral("Downloads will not be terminated when the application is in the background"),
            QStringLiteral("Uploads will not be terminated when the application is in the background") })
        EXPECT_FALSE(rowTitles().contains(never));

    // The debug value is still stored as true. The simple stash row goes all the same, because the
    // debug setting is no longer enabled once the hidden features are off, and a dependency needs
    // both. Comparing the whole list also proves that the order is back.
    store(meta::enableHiddenFeatures(), false);
    EXPECT_EQ(rowTitles(), alwaysShown);
}

TEST_F(SettingsRulesTest, ADependencyPassesOnlyWhenItsSettingIsEnabledAndReadsTrue)
{
    // The dependency is passed as a function, not as a value, so the setting is looked up and read
    // at the time of the call.
    EXPECT_FALSE(admin::dependencyPasses(&meta::enableHiddenFeatures)) << "enabled, but off by default";
    store(meta::enableHiddenFeatures(), true);
    EXPECT_TRUE(admin::dependencyPasses(&meta::enableHiddenFeatures));
    // Staff with the session's flag read true, but the staff test also disables the setting.
    session.staff = true;
    session.developmentFlag = true;
    // Nothing was stored for this setting in the test, so the true value comes from the session's
    // flag.
    EXPECT_TRUE(admin::dependencyPasses(&meta::enableFeaturesInDevelopment));
    // The development flag stays on, so the second result changes through the enabled test alone.
    session.staff = false;
    EXPECT_FALSE(admin::dependencyPasses(&meta::enableFeaturesInDevelopment));
}

// Without a default function and with nothing stored, the setting has no value at all, which is
// not the same as false.
meta::SettingPtr<bool> unreadableSetting()
{
    return meta::Setting<bool>::make({ .key = "unreadable", .title = "Unreadable" });
}

// Reads true from its default but is never enabled, which separates what a row shows from what a
// tap may store.
meta::SettingPtr<bool> disabledSetting()
{
    return meta::Setting<bool>::make({ .key = "disabled_row",
        .defaultFunction = [] { return std::optional<bool>(true); },
        .title = "Disabled",
        .enabledTest = [](const meta::Setting<bool> &) { return false; } });
}

TEST_F(SettingsRulesTest, ARowShowsFalseWithoutAValueAndATapStoresTheNegationOnlyWhileEnabled)
{
    EXPECT_FALSE(admin::switchValue(*unreadableSetting()));
    // The switch shows false for a missing value, yet a tap must not treat that as a real false
    // and store true.
    EXPECT_EQ(admin::rowTapValue(*unreadableSetting()), std::nullopt) << "nothing to negate";
    EXPECT_TRUE(admin::switchValue(*disabledSetting()));
    EXPECT_EQ(admin::rowTapValue(*disabledSetting()), std::nullopt) << "a disabled row stores nothing";

    const meta::ISettingPtr labels = meta::showCompactView();
    // This has to stop the test on failure, since the next line takes the value out of the
    // optional. An empty optional does not equal true, so it fails here.
    ASSERT_EQ(admin::rowTapValue(*labels), true);
    // Feeds the tap's own answer back into the store, as a real tap would: false becomes true, and
    // the next tap value is false again.
    store(labels, *admin::rowTapValue(*labels));
    EXPECT_TRUE(admin::switchValue(*labels));
    EXPECT_EQ(admin::rowTapValue(*labels), false);
    const std::optional<nlohmann::ordered_json> saved
        = testing_support::runTask(preferences.read(meta::sessionSettingsKey));
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->dump().find("show_compact_view"), std::string::npos) << saved->dump();
}

TEST(FontSizeStepTest, StepsStayBetweenEightAndTwentyFour)
{
    // The typed number counts for the Typed step alone; the other cases carry 0 there.
    struct Case {
        double current;
        FontSizeStep step;
        int typed;
        double stored;
    };
    // Steps move by one and then stay within the bounds: 23 goes up to 24, while 24 stays. Typed
    // numbers are limited in the same way, 30 to 24 and 3 to 8. Emptying equals one step down, so
    // 14 gives 13 and 8 stays at 8.
    const Case cases[] = {
        { 24, FontSizeStep::Up, 0, 24 },
        { 23, FontSizeStep::Up, 0, 24 },
        { 8, FontSizeStep::Down, 0, 8 },
        { 9, FontSizeStep::Down, 0, 8 },
        { 14, FontSizeStep::Typed, 30, 24 },
        { 14, FontSizeStep::Typed, 3, 8 },
        { 14, FontSizeStep::Typed, 17, 17 },
        { 14, FontSizeStep::Emptied, 0, 13 },
        { 8, FontSizeStep::Emptied, 0, 8 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(admin::nextFontSize(c.current, c.step, c.typed), c.stored)
            << c.current << " step " << int(c.step) << " typed " << c.typed;
}

TEST(ResponseTimeResultTest, TimesAboveTenSecondsAreSlowAboveFiveAverageAndTheBoundsCountAsBelow)
{
    struct Case {
        double api;
        double sql;
        ResponseTimeResult result;
        const char *text;
    };
    // The larger time decides, not the sum: 5000 with 5000 is fast, although together they make
    // 10000. A bound belongs to the class below it, so exactly 5000 is still fast and exactly
    // 10000 is still average.
    const Case cases[] = {
        { 6000, 100, ResponseTimeResult::average, "ResponseTimeResult.average" },
        { 100, 12000, ResponseTimeResult::slow, "ResponseTimeResult.slow" },
        { 5000, 5000, ResponseTimeResult::fast, "ResponseTimeResult.fast" },
        { 10000, 0, ResponseTimeResult::average, "ResponseTimeResult.average" },
        { 0, 0, ResponseTimeResult::fast, "ResponseTimeResult.fast" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(admin::responseTimeResult(c.api, c.sql), c.result) << c.api << ", " << c.sql;
        EXPECT_EQ(admin::responseTimeResultText(c.result), QString::fromLatin1(c.text));
    }
    // The colour for average is checked on a drawn box in the page's test.
    EXPECT_EQ(admin::responseTimeColor(ResponseTimeResult::fast), QColor(0x4C, 0xAF, 0x50));
}

} // namespace settings_rules_test
