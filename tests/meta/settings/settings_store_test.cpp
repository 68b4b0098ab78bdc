/*
 * Checks how the settings store takes, saves, restores and clears settings, and what getSetting
 * answers in each case. A change is dispatched, stays queued until processPendingEvents runs, and
 * then reaches the store, its listeners and the preference store, where the settings are kept as
 * one JSON map under sessionSettingsKey. Loading goes the other way, from preset text into the
 * store. The fixture gives each of its tests fresh stores and preferences; some tests put another
 * store in force on top for their own use.
 */
#include "meta/settings/settings_store.h"

#include "meta/future/clear_session_cache.h"
#include "meta/settings/session_value.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/system_preference.h"

#include "settings_fixture.h"
#include "support/fake_preference_store.h"

#include <gtest/gtest.h>

using meta::getSetting;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

class SettingsStoreTest : public settings_testing::SettingsFixture {
protected:
    // The placeholder keeps a key that was not written apart from an empty map, which is saved as
    // {}.
    std::string saved() const { return preferences.text(meta::sessionSettingsKey).value_or("<nothing>"); }
};

TEST_F(SettingsStoreTest, ReadsRegistryDefaultsWhenNothingIsHeld)
{
    EXPECT_EQ(getSetting(&meta::showHelpText), false);
    EXPECT_EQ(getSetting(&meta::explorerFontSize), 14.0);
}

TEST_F(SettingsStoreTest, SetSettingHoldsSavesAndNotifies)
{
    // Screens reach the store in force through its token.
    ASSERT_EQ(&meta::settingsStoreToken.store(), &store());
    QObject screen;
    int announcements = 0;
    meta::settingsStoreToken.listen(&screen, [&] { ++announcements; });
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    EXPECT_EQ(getSetting(&meta::showHelpText), false); // the handler has not run yet
    processPendingEvents();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(getSetting(&meta::showHelpText), true);
    EXPECT_EQ(saved(), R"j({"SettingKind.DevicePreference(show_help_text)":true})j");

    // A value equal to the default, 14.0, is still held, saved and announced. Two dispatches add
    // two announcements to the first, giving 3. Updating show_help_text leaves it in its first
    // place in the saved map, although the font size was set before that update.
    meta::setSetting.dispatch(meta::ISettingPtr(meta::explorerFontSize()->update(14.0)));
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(false)));
    processPendingEvents();
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(saved(), R"j({"SettingKind.DevicePreference(show_help_text)":false,)j"
                       R"j("SettingKind.DevicePreference(explorer_font_size)":14.0})j");

    // An empty setting pointer adds no entry, so two remain, but it still causes an announcement.
    meta::setSetting.dispatch(meta::ISettingPtr());
    processPendingEvents();
    EXPECT_EQ(announcements, 4);
    EXPECT_EQ(store().state().size(), 2u);
}

// A preference store whose writes land only when the test says so.
class SlowPreferences final : public meta::PreferenceStore {
public:
    std::vector<std::string> landed;
    std::vector<std::pair<std::string, meta::Completion<>>> writing;
    int overlapping = 0;
    int maxOverlapping = 0;

    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string) override { co_return std::nullopt; }
    QCoro::Task<void> write(std::string, nlohmann::ordered_json value) override
    {
        // The write registers itself, then waits at the gate. The text goes into landed only after
        // the gate opens, so landed holds finished writes in the order they finished.
        meta::Completion<> gate;
        writing.emplace_back(value.dump(), gate);
        maxOverlapping = std::max(maxOverlapping, ++overlapping);
        co_await gate;
        --overlapping;
        landed.push_back(value.dump());
    }
    QCoro::Task<void> remove(std::string) override { co_return; }
    void landNext()
    {
        // The pair is copied out first, because erasing would leave a reference to it dangling.
        // Running the events afterwards lets the store start its next write.
        auto [text, gate] = writing.front();
        writing.erase(writing.begin());
        gate.complete();
        processPendingEvents();
    }
};

TEST_F(SettingsStoreTest, SavesNeverOverlapAndTheLatestMapLandsLast)
{
    SlowPreferences slow;
    meta::ScopedSettingsStore scope(slow);
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    processPendingEvents();
    // Both changes arrive while the first write, with show_help_text true, is in flight. They
    // start no write of their own; the next one carries the map as it is then, with false and
    // true.
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showCompactView()->update(true)));
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(false)));
    processPendingEvents();
    ASSERT_EQ(slow.writing.size(), 1u);
    slow.landNext();
    ASSERT_EQ(slow.writing.size(), 1u); // one write for both later changes
    slow.landNext();
    EXPECT_TRUE(slow.writing.empty());
    EXPECT_EQ(slow.maxOverlapping, 1);
    ASSERT_EQ(slow.landed.size(), 2u);
    EXPECT_EQ(slow.landed.back(), R"j({"SettingKind.DevicePreference(show_help_text)":false,)j"
                                  R"j("SettingKind.DevicePreference(show_compact_view)":true})j");
}

// The run's store keeps its settings in the preference files in force: when they are installed
// again (a second start of the client in one process), it reads and writes the new ones, never
// the replaced ones it was made with.
TEST(SettingsStoreOfTheRun, FollowsThePreferenceStoreInForce)
{
    testing_support::FakePreferenceStore first;
    testing_support::FakePreferenceStore second;
    meta::PreferenceStore *before = meta::setPreferencesStore(&first);
    meta::SettingsStore store;
    meta::setPreferencesStore(&second);
    runTask(second.write(meta::sessionSettingsKey, nlohmann::ordered_json::object()));
    runTask(store.loadSessionSettings());
    runTask(store.saveSettings());
    EXPECT_TRUE(second.text(meta::sessionSettingsKey).has_value());
    EXPECT_FALSE(first.text(meta::sessionSettingsKey).has_value()) << "the replaced store was written";
    meta::setPreferencesStore(before);
}

TEST_F(SettingsStoreTest, ClearSettingsWritesAnEmptyMap)
{
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    processPendingEvents();
    auto done = meta::clearSettings.dispatch();
    processPendingEvents();
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(saved(), "{}");
    EXPECT_EQ(getSetting(&meta::showHelpText), false);
}

TEST_F(SettingsStoreTest, ClearSystemSettingsKeepsTheDeviceSettings)
{
    api.add("QueryRows", "500");
    session.apiSession = true;
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    auto loaded = runTask(meta::SystemSetting<int>::load(meta::SystemPreference::QueryRows(), false));
    processPendingEvents();
    ASSERT_EQ(store().state().size(), 2u);
    EXPECT_NE(saved().find(R"j("SettingKind.SystemDatabasePreference(QueryRows)":500)j"), std::string::npos);

    // This drops the store's copy of QueryRows but not the loaded answer, so the registry's
    // setting still reads 500.
    meta::clearSystemSettings.dispatch();
    processPendingEvents();
    EXPECT_EQ(saved(), R"j({"SettingKind.DevicePreference(show_help_text)":true})j");
    EXPECT_EQ(getSetting(&meta::SystemPreference::QueryRows), 500); // through the registry's setting
}

TEST_F(SettingsStoreTest, RestoresDeviceSettingsOnlyWithoutTellingAnyone)
{
    session.staff = true;
    // Seven entries are stored and three are taken: the font size, the compact view and the
    // development flag. The others are a text where a boolean belongs, two of other kinds and one
    // key the registry does not know.
    preferences.setText(meta::sessionSettingsKey,
                        R"j({"SettingKind.DevicePreference(show_help_text)":"yes-secret",)j"
                        R"j("SettingKind.DevicePreference(explorer_font_size)":18.0,)j"
                        R"j("SettingKind.DevicePreference(show_compact_view)":true,)j"
                        R"j("SettingKind.DevicePreference(enable_features_in_development)":true,)j"
                        R"j("SettingKind.ApplicationFeature(show_material_2_ui)":true,)j"
                        R"j("SettingKind.SystemDatabasePreference(QueryRows)":7,)j"
                        R"j("SettingKind.DevicePreference(unknown)":true})j");
    int announcements = 0;
    QObject::connect(&store(), &meta::StoreBase::changed, [&] { ++announcements; });
    console.clear();
    runTask(store().loadSessionSettings());
    processPendingEvents();

    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(getSetting(&meta::showHelpText), false);
    EXPECT_TRUE(console.contains("show_help_text")) << console.text();
    EXPECT_FALSE(console.contains("yes-secret"));
    EXPECT_EQ(getSetting(&meta::explorerFontSize), 18.0);
    EXPECT_EQ(getSetting(&meta::showCompactView), true);
    EXPECT_TRUE(session.developmentFlag); // handed to the session through the setter
    EXPECT_EQ(getSetting(&meta::showMaterial2UI), false);
    EXPECT_EQ(store().state().size(), 3u);
    // Restoring must not save the map again, or the entries it passed over would be lost from the
    // preference store.
    EXPECT_EQ(preferences.writeCount(), 0);
}

TEST_F(SettingsStoreTest, AStoredIntegerDoesNotRestoreADouble)
{
    // JSON tells 18 from 18.0, and only the latter is taken as a double here, so the default 14.0
    // stays. Saving writes 14.0 with its fraction, so saved values pass this check.
    preferences.setText(meta::sessionSettingsKey, R"j({"SettingKind.DevicePreference(explorer_font_size)":18})j");
    runTask(store().loadSessionSettings());
    EXPECT_EQ(getSetting(&meta::explorerFontSize), 14.0);
}

TEST_F(SettingsStoreTest, UnreadableStoredSettingsKeepTheDefaults)
{
    // A text that does not parse, an array and a null: none is a JSON object. Each gets a store of
    // its own, so no pass depends on the one before.
    for (const char *text : {"not json", "[1,2]", "null"}) {
        SCOPED_TRACE(text);
        meta::ScopedSettingsStore scope(preferences);
        preferences.setText(meta::sessionSettingsKey, text);
        runTask(scope.store().loadSessionSettings());
        EXPECT_EQ(scope.store().state().size(), 0u);
    }
}

meta::SettingPtr<int> helpTextAsInteger()
{
    // The key is registered with a boolean, so asking for it as an integer must throw rather than
    // convert.
    return meta::Setting<int>::make(meta::SettingDefinition<int>{.key = "show_help_text", .title = "Wrong"});
}

meta::SettingPtr<bool> unregistered()
{
    // The default function would answer true, but the registry has no such key, so getSetting
    // gives null without using it.
    return meta::Setting<bool>::make(meta::SettingDefinition<bool>{
        .key = "nowhere", .defaultFunction = [] { return std::optional<bool>(true); }, .title = "Nowhere"});
}

TEST_F(SettingsStoreTest, GetSettingChecksTheTypeAndAnswersNullForUnknownSettings)
{
    EXPECT_THROW(getSetting(&helpTextAsInteger), meta::SettingTypeError);
    EXPECT_EQ(getSetting(&unregistered), std::nullopt);
}

TEST_F(SettingsStoreTest, SettingsListsTheDevicePreferencesInRegistryOrder)
{
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    processPendingEvents();
    // The list follows the registry and not the order of changes: show_help_text is the one
    // setting changed, yet it is not first. It carries its held value, while the font size shows
    // its default.
    auto listed = store().settings();
    ASSERT_EQ(listed.size(), 21u);
    EXPECT_EQ(listed.front()->key(), "show_all_user_views");
    EXPECT_EQ(listed[19]->key(), "explorer_font_size");
    EXPECT_EQ(listed.back()->key(), "offline_tile_download_limit");
    for (const auto &s : listed)
        EXPECT_EQ(s->kind(), meta::SettingKind::DevicePreference);
    auto help = std::find_if(listed.begin(), listed.end(), [](const auto &s) { return s->key() == "show_help_text"; });
    EXPECT_EQ(std::get<bool>((*help)->anyValue()), true);
    EXPECT_EQ(std::get<double>(listed[19]->anyValue()), 14.0);
    EXPECT_EQ(std::get<int>(listed.back()->anyValue()), 50'000);
}

TEST_F(SettingsStoreTest, SessionValuesDefaultToTheSessionAndResetWithTheCache)
{
    // The default is looked up at each read, so the same reference answers null first and jsmith
    // once the session has a summary.
    auto &inspector = meta::lastEnteredInspector();
    EXPECT_EQ(inspector.value(), std::nullopt);
    session.apiSession = true;
    session.summary = miravolt_api::SessionSummary();
    session.summary->set_applicationusername("jsmith");
    EXPECT_EQ(inspector.value(), "jsmith");

    inspector.setValue("other");
    EXPECT_EQ(inspector.value(), "other");
    // Setting null drops the entered value and brings the session's default back; it does not hold
    // a null.
    inspector.setValue(std::nullopt);
    EXPECT_EQ(inspector.value(), "jsmith");

    inspector.setValue("other");
    meta::lastEnteredInspectionType().setValue(3);
    meta::clearSessionCache.dispatch();
    processPendingEvents();
    EXPECT_EQ(inspector.value(), "jsmith");
    // No session default stands behind this one, so the reset leaves null.
    EXPECT_EQ(meta::lastEnteredInspectionType().value(), std::nullopt);

    EXPECT_EQ(meta::lastEnteredInspectorOrganisation().value(), std::nullopt);
    session.organisation = "Works Department";
    EXPECT_EQ(meta::lastEnteredInspectorOrganisation().value(), "Works Department");
}

} // namespace
