// The collapsed groups of an object type's forms, read from the device preference store.
#include "record/form_hidden_groups.h"

#include "meta/log/console.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;

// Separates three outcomes: nothing stored gives an empty set, a list of texts gives those texts,
// and a malformed value gives no set and a console message naming the key.
TEST(FormHiddenGroupsTest, TheStoredListOfTextsOrNothing)
{
    EXPECT_EQ(record::formHiddenGroupsKey(miravolt_api::ObjectType_Asset), "Asset_form_hidden_groups");
    meta::InMemoryPreferenceStore preferences;
    meta::PreferenceStore *previous = meta::setPreferencesStore(&preferences);
    const auto read = [] { return runTask(record::readFormHiddenGroups(miravolt_api::ObjectType_Asset)); };

    EXPECT_EQ(read(), std::set<std::string>());
    // "Costs" is stored twice and comes back once, since the result is a set.
    runTask(preferences.write("Asset_form_hidden_groups", nlohmann::ordered_json::array({"Costs", "Costs", "Dates"})));
    EXPECT_EQ(read(), (std::set<std::string>{"Costs", "Dates"}));
    // One bad element is enough to reject the whole list: the "a" in the second value is not
    // salvaged.
    for (const nlohmann::ordered_json &bad : {nlohmann::ordered_json(5), nlohmann::ordered_json::array({"a", 1})}) {
        SCOPED_TRACE(bad.dump());
        runTask(preferences.write("Asset_form_hidden_groups", bad));
        // Opened anew for each value, so each bad value has to log its own message.
        meta::ConsoleCapture console;
        EXPECT_EQ(read(), std::nullopt);
        EXPECT_TRUE(console.contains("Asset_form_hidden_groups")) << console.text();
    }
    // The store is a local object, so the former one must be set again before this scope ends.
    meta::setPreferencesStore(previous);
}

} // namespace
