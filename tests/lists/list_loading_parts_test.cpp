// What a list load reads and writes beside the server: the default-criteria preference of a
// context's group, and the filter model made of a loaded data source.
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/grouped_context_keys.h"

#include "meta/log/console.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "record_set_builder.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace lists_testing;
using namespace miravolt_api;
using testing_support::runTask;

// The preference functions reach their store through a global pointer, so the fixture puts an
// in-memory store there and hands the old one back afterwards. One test swaps in a store whose
// read throws, to see the failure turned into false and a console line. The filter model test
// needs no preferences: it builds a record source with two column groups and checks the texts,
// filters and callback of the model made from it. Coroutines are driven to their end with runTask.
class ThrowingPreferences final : public meta::PreferenceStore {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string) override
    {
        throw std::runtime_error("the preference file is locked");
        // This line is never reached, but a co_return makes the function a coroutine. The
        // exception is then kept in the task and meets the caller when it awaits; without it the
        // throw would leave the call itself.
        co_return std::nullopt;
    }
    QCoro::Task<void> write(std::string, nlohmann::ordered_json) override { co_return; }
    QCoro::Task<void> remove(std::string) override { co_return; }
};

class GroupedContextKeysTest : public testing::Test {
protected:
    GroupedContextKeysTest() { previous = meta::setPreferencesStore(&preferences); }
    // The old store goes back before the member preferences is destroyed, so the global pointer
    // does not outlive what it points to.
    ~GroupedContextKeysTest() override { meta::setPreferencesStore(previous); }

    meta::InMemoryPreferenceStore preferences;
    meta::PreferenceStore *previous = nullptr;
};

TEST_F(GroupedContextKeysTest, EachGroupedContextReadsAndWritesItsGroupsFlag)
{
    EXPECT_EQ(lists::contextKeyMap().size(), 13u);
    EXPECT_EQ(lists::preferenceKeyForContext("SubActions"), "ShowCompletedActions");
    EXPECT_EQ(lists::preferenceKeyForContext("ChildAssets"), "ShowDisposedAssets");

    // Nothing has been written yet, and a missing flag reads as false.
    EXPECT_FALSE(runTask(lists::checkUserSettingsForFilter("DefectsRelatedToAsset")));
    // Written through the action's context and read through the asset's: both belong to the
    // defects group and so share one flag. The actions group keeps its own and stays false.
    runTask(lists::storeUserSettingsForFilter("DefectsRelatedToAction", true));
    EXPECT_TRUE(runTask(lists::checkUserSettingsForFilter("DefectsRelatedToAsset"))) << "one flag per group";
    EXPECT_FALSE(runTask(lists::checkUserSettingsForFilter("ActionsRelatedToAsset")));

    // A context in no group reads the key "" and writes nothing.
    runTask(preferences.write("", nlohmann::ordered_json(true)));
    // "Assets" is in no group, so it sees the true just written under the empty key. Storing false
    // through it changes nothing, which the second read shows.
    EXPECT_TRUE(runTask(lists::checkUserSettingsForFilter("Assets")));
    runTask(lists::storeUserSettingsForFilter("Assets", false));
    EXPECT_TRUE(runTask(lists::checkUserSettingsForFilter("Assets")));

    // A text "true" is stored in place of a boolean; it is not converted and counts as false.
    runTask(preferences.write("ShowDisposedAssets", nlohmann::ordered_json("true")));
    EXPECT_FALSE(runTask(lists::checkUserSettingsForFilter("ChildAssets"))) << "only a boolean counts";
}

TEST_F(GroupedContextKeysTest, AFailingReadCountsFalse)
{
    ThrowingPreferences throwing;
    meta::setPreferencesStore(&throwing);
    // The capture has to exist before the read, since the message is written during it.
    meta::ConsoleCapture console;
    EXPECT_FALSE(runTask(lists::checkUserSettingsForFilter("ChildAssets")));
    EXPECT_TRUE(console.contains("Error reading from preferences: the preference file is locked"));
    // The local store dies at the end of this body, before the fixture's destructor runs, so the
    // pointer is moved off it here.
    meta::setPreferencesStore(&preferences);
}

TEST(FilteredListModelFromDataSourceTest, RowsTextsFiltersAndSelection)
{
    // Caption belongs to column group 1 and the second row is a row of that group. The first row
    // also has a cell "x" under Caption, which must not turn up among its texts.
    const auto source = lists::RecordDataSource::create(RecordSetBuilder()
                                                            .identity(ObjectType_Asset)
                                                            .column("__TITLE")
                                                            .column("__SUBTITLE1")
                                                            .column("AssetID")
                                                            .column("Caption", ValueType_String, 1)
                                                            .row({key(ObjectType_Asset, 3), text("Inlet Pump 1"),
                                                                  text("Pump Station North"), text("P-1"), text("x")})
                                                            .row({key(ObjectType_Asset, 4), unknown(), unknown(),
                                                                  unknown(), text("Child caption")}, 1)
                                                            .filter("Existing", true)
                                                            .filter("Disposed", false)
                                                            .build());
    std::vector<std::vector<std::string>> chosen;
    const auto model = lists::filteredListModelFromDataSource(
        source, [&](std::vector<std::string> names) { chosen.push_back(std::move(names)); });

    // The search text matches neither row, yet both numbers come back: fetch does not filter by
    // it.
    EXPECT_EQ(runTask(model->fetch(QStringLiteral("ignored"))), (std::vector<lists::TrigramIndex::ItemNumber>{0, 1}));
    // The order matters here: the asset id comes first, then title and subtitle.
    EXPECT_EQ(model->keys(0), (std::vector<QString>{QStringLiteral("P-1"), QStringLiteral("Inlet Pump 1"),
                                                    QStringLiteral("Pump Station North")}));
    EXPECT_EQ(model->keys(1), (std::vector<QString>{QStringLiteral("Child caption"), QStringLiteral("no title")}))
        << "a row of group 1 is read with the columns of its group; its summary has no title";
    EXPECT_EQ(model->filters, (std::vector<std::string>{"Existing", "Disposed"}));
    // The filters built with true are the selected ones, while the full list above keeps both in
    // their order.
    EXPECT_EQ(model->selectedFilters, (std::vector<std::string>{"Existing"}));
    // A change of selection goes straight to the callback given at creation, with the names as
    // passed.
    model->onSelectionChanged({"Disposed"});
    EXPECT_EQ(chosen, (std::vector<std::vector<std::string>>{{"Disposed"}}));
}

} // namespace
