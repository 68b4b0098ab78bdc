/*
 * Checks a registry that builds its items lazily from a list of factories, and then the Setting
 * objects kept in such registries. The first look-up runs the factories and later ones reuse the
 * result, which the g_built counter makes visible. Settings are changed by update, which returns
 * another setting and leaves the one it was called on as it was. Depending on the definition, the
 * new value is stored in that copy or passed to a setter, and a loader can supply it
 * asynchronously.
 */
#include "meta/settings/registry.h"
#include "meta/settings/setting.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_registry.h"
#include "meta/settings/system_preference.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Item final : meta::Id {
    Item(std::string i, int n) : itemId(std::move(i)), number(n) {}
    std::string id() const override { return itemId; }
    std::string itemId;
    int number;
};

// Counts factory calls across the file's tests, so a test that uses it sets it to 0 first.
int g_built = 0;
bool g_throw = false;

std::shared_ptr<const Item> first()
{
    ++g_built;
    return std::make_shared<const Item>("a", 1);
}
std::shared_ptr<const Item> second()
{
    ++g_built;
    return std::make_shared<const Item>("b", 2);
}
// Shares the id "a" with first() but has number 3, so a test can tell which of the two was
// returned.
std::shared_ptr<const Item> duplicate()
{
    ++g_built;
    return std::make_shared<const Item>("a", 3);
}
std::shared_ptr<const Item> sometimesThrows()
{
    // Counted before the throw, so a failed attempt shows up in the total as well.
    ++g_built;
    if (g_throw)
        throw std::runtime_error("factory failed");
    return std::make_shared<const Item>("c", 4);
}

TEST(RegistryTest, BuildsOnceOnFirstLookUpAndKeepsTheLaterOfDuplicateIds)
{
    g_built = 0;
    meta::Registry<Item> registry{&first, &second, &duplicate};
    EXPECT_EQ(g_built, 0);
    auto found = registry["a"];
    EXPECT_EQ(g_built, 3);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, 3);
    EXPECT_EQ(registry["b"], registry["b"]); // the very objects the factories built
    EXPECT_EQ(registry["z"], nullptr);
    // Look-up by id and search by predicate differ on duplicates: the index answers with the last
    // "a" (3), while the list keeps both in factory order and so gives the first (1).
    EXPECT_EQ(registry.firstWhere([](const Item &i) { return i.id() == "a"; })->number, 1);
    EXPECT_EQ(registry.where([](const Item &i) { return i.id() == "a"; }).size(), 2u);
    EXPECT_TRUE(registry.where([](const Item &) { return false; }).empty());
    EXPECT_EQ(registry.firstWhere([](const Item &) { return false; }), nullptr);
    EXPECT_EQ(g_built, 3);
}

TEST(RegistryTest, AFactoryThatThrowsStoresNoState)
{
    g_built = 0;
    g_throw = true;
    meta::Registry<Item> registry{&first, &sometimesThrows};
    EXPECT_THROW(registry["a"], std::runtime_error);
    g_throw = false;
    EXPECT_TRUE(registry["c"]);
    // The failed look-up ran both factories and so did the repeated one: 2 + 2 = 4. Nothing was
    // kept from the first attempt, not even the item that had been built.
    EXPECT_EQ(g_built, 4); // built again from the start
}

TEST(SettingTest, TheIdNamesKindAndKey)
{
    const auto &registry = meta::settingsRegistry();
    EXPECT_EQ(meta::showHelpText()->id(), "SettingKind.DevicePreference(show_help_text)");
    EXPECT_TRUE(registry["SettingKind.DevicePreference(show_help_text)"]);
    // The bare key is not an id; the kind has to be part of it.
    EXPECT_FALSE(registry["show_help_text"]);
    EXPECT_EQ(meta::SystemPreference::QueryRows()->id(), "SettingKind.SystemDatabasePreference(QueryRows)");
}

// The setting keeps both pointers inside its functions, so held and calls must outlive it and
// every copy made by update.
meta::SettingPtr<bool> withSetter(bool *held, std::vector<std::optional<bool>> *calls)
{
    return meta::Setting<bool>::make(meta::SettingDefinition<bool>{
        .key = "written",
        .defaultFunction = [held] { return std::optional<bool>(*held); },
        .setter = [calls](const std::optional<bool> &v) { calls->push_back(v); },
        .title = "Written",
    });
}

TEST(SettingTest, UpdateWritesThroughTheSetterAndReadsBackTheDefault)
{
    bool held = false;
    std::vector<std::optional<bool>> calls;
    auto setting = withSetter(&held, &calls);
    auto updated = setting->update(true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], true);
    EXPECT_EQ(updated->value(), false); // what the default function reads, not true
    held = true;
    EXPECT_EQ(updated->value(), true);
    // With a setter the value went out through it, and the copy stores nothing of its own.
    EXPECT_FALSE(updated->storedValue());
}

TEST(SettingTest, UpdateWithoutSetterStoresTheValue)
{
    auto setting = meta::showAllUserViews();
    auto updated = setting->update(false);
    EXPECT_EQ(updated->value(), false);
    EXPECT_EQ(updated->defaultValue(), true);
    // The original stays untouched. Its value is empty although the default is true, so value()
    // does not fall back on defaultValue().
    EXPECT_EQ(setting->value(), std::nullopt);
    EXPECT_EQ(updated->id(), setting->id());
}

TEST(SettingTest, UpdateChecksTheTypeAndDropsTheLoader)
{
    auto font = meta::explorerFontSize();
    EXPECT_THROW(font->updateAny(true), meta::SettingTypeError);
    // An empty SettingValue passes the type check and clears the value, while the bool above is
    // refused for a setting that holds a number.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(font->updateAny(meta::SettingValue{})->anyValue()));

    auto system = meta::SystemPreference::QueryRows();
    ASSERT_TRUE(system->hasLoader());
    auto updated = system->update(5);
    EXPECT_FALSE(updated->hasLoader());
    // typeid looks at the object behind the pointer: the copy is a plain Setting<int>, no longer
    // the type of the system preference.
    EXPECT_EQ(typeid(*updated), typeid(meta::Setting<int>));
}

TEST(SettingTest, LoadUpdatesWithTheLoadedValue)
{
    auto setting = meta::Setting<int>::make(meta::SettingDefinition<int>{
        .key = "loaded",
        .title = "Loaded",
        .loader = [](const meta::Setting<int> &, bool argument) -> QCoro::Task<std::optional<int>> {
            // The inner coroutine captures nothing and takes the number by value, so it does not
            // depend on the lambda object, which is gone once this statement ends. The argument
            // true selects 2.
            return [](int v) -> QCoro::Task<std::optional<int>> { co_return v; }(argument ? 2 : 1);
        },
    });
    auto loaded = testing_support::runTask(meta::Setting<int>::load(setting, true));
    EXPECT_EQ(loaded->value(), 2);
    EXPECT_FALSE(loaded->hasLoader());
    auto plain = meta::showHelpText();
    // Without a loader the same pointer comes back, not a copy.
    EXPECT_EQ(testing_support::runTask(meta::Setting<bool>::load(plain, false)), plain);
}

TEST(SettingTest, EnabledNeedsAvailable)
{
    auto unavailable = meta::Setting<bool>::make(meta::SettingDefinition<bool>{
        .key = "hidden",
        .title = "Hidden",
        .enabledTest = [](const meta::Setting<bool> &) { return true; },
        .availableTest = [](const meta::Setting<bool> &) { return false; },
    });
    EXPECT_FALSE(unavailable->available());
    // The enabled test answers true, yet availability is asked as well and wins.
    EXPECT_FALSE(unavailable->enabled());
    EXPECT_TRUE(meta::showHelpText()->enabled());
}

TEST(SettingTest, TextForm)
{
    EXPECT_EQ(meta::explorerFontSize()->update(14.0)->toString(), "Setting(explorer_font_size) = 14.0");
    EXPECT_EQ(meta::showHelpText()->toString(), "Setting(show_help_text) = null");
}

} // namespace
