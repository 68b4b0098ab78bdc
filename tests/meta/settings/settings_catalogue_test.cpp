/*
 * Pins down the catalogue of concrete settings: their order in the registry, defaults,
 * dependencies, texts and the way they follow the session. The tests change fields of the
 * fixture's session and then call a setting's factory again, since the answers are worked out from
 * the session in force. Updates of session-backed settings write into that session, so their
 * effect is read there or through getSetting and not from the returned object.
 */
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_registry.h"
#include "meta/settings/system_preference.h"

#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using meta::getSetting;

namespace {

class SettingsCatalogueTest : public settings_testing::SettingsFixture {};

TEST_F(SettingsCatalogueTest, TheRegistryListsTheDeviceAndFeatureSettingsThenTheSystemSettings)
{
    const auto &items = meta::settingsRegistry().items();
    // The 64 items fall into three runs: 33 device and feature settings at 0 to 32, 30 system
    // settings at 33 to 62, and the tile download limit at 63.
    ASSERT_EQ(items.size(), 64u);
    const std::vector<std::string> firstKeys = {"show_all_user_views", "enable_desktop_layout", "stylus",
                                                "enable_google", "enable_azure"};
    for (std::size_t i = 0; i < firstKeys.size(); ++i)
        EXPECT_EQ(items[i]->key(), firstKeys[i]);
    EXPECT_EQ(items[15]->key(), "show_help_text");
    EXPECT_EQ(items[32]->key(), "enable_pinned_or_favourite_map_views");
    const std::vector<std::string> systemKeys = {"MinCode", "MaxCode", "HideNewRequestTask",
                                                 "MapDefaultLatLngExtent", "ShowActComplete"};
    // System settings are addressed as 33 plus their place in their own group, so QueryRows,
    // number 27 there, is item 60. Adding a setting before them shifts all of these numbers.
    for (std::size_t i = 0; i < systemKeys.size(); ++i)
        EXPECT_EQ(items[33 + i]->key(), systemKeys[i]);
    EXPECT_EQ(items[33 + 24]->key(), "MinimumZoomLevelForOffline");
    EXPECT_EQ(items[33 + 27]->key(), "QueryRows");
    EXPECT_EQ(items[33 + 28]->key(), "RequestAssigned");
    EXPECT_EQ(items[62]->key(), "DisableAssignDialog");
    for (std::size_t i = 33; i < 63; ++i)
        EXPECT_EQ(items[i]->kind(), meta::SettingKind::SystemDatabasePreference);
    EXPECT_EQ(items[63]->key(), "offline_tile_download_limit");
}

TEST_F(SettingsCatalogueTest, DefaultsWithoutAnApiSession)
{
    // One expected row: the factory, the value getSetting gives and whether the setting is
    // available. The last two are independent, as enableMapViews shows by being true and yet
    // unavailable.
    struct Case {
        meta::SettingFactory<bool> factory;
        std::optional<bool> value;
        bool available;
    };
    const std::vector<Case> cases = {
        {&meta::enableDesktopLayout, true, true},   {&meta::changeSubTabWithText, true, true},
        {&meta::changeToNewBrandTheme, true, true}, {&meta::enableMapViews, true, false},
        {&meta::showAllUserViews, true, true},      {&meta::enableMapViewPage, false, false},
        {&meta::enableAssetInspections, false, false}, {&meta::showHelpText, false, true},
        {&meta::showMaterial2UI, false, true},      {&meta::useHttp2, false, true},
        {&meta::enableGoogle, false, true},         {&meta::enableFeaturesInDevelopment, false, false},
        {&meta::enableRequestDashboard, false, true},
    };
    for (const Case &c : cases) {
        auto setting = c.factory();
        // Names the key in a failure message, as all rows share the same two checks.
        SCOPED_TRACE(setting->key());
        EXPECT_EQ(getSetting(c.factory), c.value);
        EXPECT_EQ(setting->available(), c.available);
    }
    // This default is held as a stored value, not merely worked out when asked for.
    EXPECT_EQ(meta::enableDesktopLayout()->storedValue(), true);
    EXPECT_EQ(getSetting(&meta::explorerFontSize), 14.0);
}

TEST_F(SettingsCatalogueTest, DependenciesAndNeverAvailableSettings)
{
    auto hidden = meta::enableHiddenFeatures();
    ASSERT_EQ(hidden->dependsOn().size(), 1u);
    // The setting lists itself as its dependency, so code that follows dependsOn() from one
    // setting to the next has to remember where it has been or it would never end.
    EXPECT_EQ(hidden->dependsOn()[0], &meta::enableHiddenFeatures);
    for (auto factory : {&meta::enableBackgroundDownloads, &meta::enableBackgroundUploads}) {
        auto setting = factory();
        EXPECT_FALSE(setting->available());
        EXPECT_FALSE(setting->enabled());
        // The comparison covers the order too: debug settings first, then hidden features.
        EXPECT_EQ(setting->dependsOn(),
                  (std::vector<meta::SettingFactory<bool>>{&meta::enableDebugSettings, &meta::enableHiddenFeatures}));
    }
    EXPECT_FALSE(meta::enableRequestMode()->enabled());
    EXPECT_FALSE(meta::enablePowerBI()->enabled());
    session.apiSession = true;
    // The factory is called again after the session changed; the same setting was disabled just
    // before, without an API session.
    EXPECT_TRUE(meta::enablePowerBI()->enabled());
}

TEST_F(SettingsCatalogueTest, FeaturesInDevelopmentFollowTheSession)
{
    session.apiSession = true;
    session.developmentFlag = true;
    // The development flag alone is not enough: until the session is also one of staff, the
    // setting is unavailable and reads false.
    EXPECT_FALSE(meta::enableFeaturesInDevelopment()->available());
    EXPECT_EQ(getSetting(&meta::enableFeaturesInDevelopment), false);
    EXPECT_EQ(getSetting(&meta::changeToNewBrandTheme), true);
    EXPECT_EQ(getSetting(&meta::showMaterial2UI), false);

    session.staff = true;
    EXPECT_TRUE(meta::enableFeaturesInDevelopment()->available());
    EXPECT_EQ(getSetting(&meta::enableFeaturesInDevelopment), true);
    // The returned copy can be dropped, because the update goes through to the session's flag.
    meta::enableFeaturesInDevelopment()->update(false);
    EXPECT_FALSE(session.developmentFlag);
    EXPECT_EQ(getSetting(&meta::showMaterial2UI), false);
}

TEST_F(SettingsCatalogueTest, Http2ReadsTheSessionFlagOrTheApiVersion)
{
    session.apiSession = true;
    session.apiVersion = "4.0.1";
    EXPECT_EQ(getSetting(&meta::useHttp2), false);
    meta::useHttp2()->update(true);
    // The fixture records what the setting writes, which shows that update reached the session
    // exactly once.
    EXPECT_EQ(session.http2Writes, std::vector<bool>{true});
    EXPECT_EQ(getSetting(&meta::useHttp2), true);

    // From here the version decides by itself: false is written last and the setting still reads
    // true.
    session.apiVersion = "4.0.2";
    meta::useHttp2()->update(false);
    EXPECT_EQ(getSetting(&meta::useHttp2), true); // whatever was written last
    EXPECT_EQ(getSetting(&meta::enableMapViewPage), true);
    EXPECT_TRUE(meta::enableMapViews()->available());
    session.apiVersion = "2.0.12";
    EXPECT_EQ(getSetting(&meta::enableAssetInspections), true);
}

TEST_F(SettingsCatalogueTest, SearchFlagsAreWrittenIntoACopyOfTheSessionFeatures)
{
    // Without an API session the update is dropped, and no features object is created for it.
    meta::enableGoogle()->update(true);
    EXPECT_FALSE(session.features); // no API session: nothing changes

    session.apiSession = true;
    session.features = miravolt_api::AvailableFeatures();
    // A flag that neither update touches, set so that the check below can tell a changed copy from
    // a features object built anew.
    session.features->set_offline(true);
    meta::enableGoogle()->update(true);
    meta::enableAzure()->update(false);
    ASSERT_TRUE(session.features);
    EXPECT_TRUE(session.features->googleplacessearch());
    EXPECT_FALSE(session.features->azureaddresssearch());
    // Still set after two updates, so each one carried over the fields it did not change.
    EXPECT_TRUE(session.features->offline());
    EXPECT_EQ(getSetting(&meta::enableGoogle), true);
    EXPECT_EQ(getSetting(&meta::enableAzure), false);
}

TEST_F(SettingsCatalogueTest, OfflineModeNeedsOfflineFunctionality)
{
    EXPECT_FALSE(meta::useAppInOfflineMode()->available());
    // All three session values are set together, so this shows that they suffice, not which of
    // them is needed.
    session.apiSession = true;
    session.apiVersion = "4.3.1";
    session.offline = true;
    EXPECT_TRUE(meta::useAppInOfflineMode()->available());
}

TEST_F(SettingsCatalogueTest, TitlesAndDescriptions)
{
    auto font = meta::explorerFontSize();
    EXPECT_EQ(font->title(), "Font Size");
    EXPECT_EQ(font->description(), "Adjust the font size in the Application (8-24)");
    EXPECT_EQ(meta::enableSimpleStash()->description(),
              "Does not use SQLite. You must restart the application to take effect.\nUsed by Windows");
    // No description (nullopt) and an empty one are different answers, and the next check expects
    // the empty text.
    EXPECT_EQ(meta::turnOnDarkMode()->description(), std::nullopt);
    EXPECT_EQ(meta::enableBackgroundUploads()->description(), "");
    EXPECT_EQ(meta::showHelpText()->description(),
              "If On, displays the help text for user fields under the label of the inputs. If Off, displays a '?' "
              "icon to show the help text on tap.");
    EXPECT_EQ(meta::enableSelectObjectWithStylus()->title(), "Select map objects with a Stylus or Mouse");
    EXPECT_EQ(meta::SystemPreference::forceStdAction()->title(), "Disable 'Insert Action' menu");
}

} // namespace
