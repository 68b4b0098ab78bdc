// The asset's overall condition field on a loaded asset form, without a display: the derived
// condition of the attribute set, recomputed from the cached lists at every change of the
// record, read afresh on a long press, and the ordinary code input while the condition is
// set by hand. The field never writes the condition.
#include "asset_form_test_support.h"

#include "custom_fields/asset_overall_condition_input_state.h"

#include <gtest/gtest.h>

namespace {

using namespace custom_fields_testing;
using custom_fields::AssetOverallConditionInputState;

class AssetOverallConditionStateTest : public AssetConditionTest {};

TEST_F(AssetOverallConditionStateTest, EveryChangeRecomputesFromTheCachedListsAndNothingIsWritten)
{
    const auto form = openAsset(4, inletPump2(), pumpCondition());
    AssetOverallConditionInputState state(form->state("Condition"), codes);
    int changes = 0;
    QObject::connect(&state, &AssetOverallConditionInputState::changed, [&] { ++changes; });
    // (1·1 + 2·3) / 4 = 1.75: "Good", though the asset is stored as "Poor".
    AssetOverallConditionInputState::Shown shown = state.shown();
    EXPECT_FALSE(shown.manual);
    EXPECT_EQ(shown.text, "Good");
    EXPECT_FALSE(shown.dimmed);
    EXPECT_TRUE(shown.longPressReloads);
    EXPECT_TRUE(form->state("Condition").readOnly());

    // (1·1 + 5·3) / 4 = 4: "Poor"; a code without points: its warning, dimmed.
    form->edit("Attribute5", code(5));
    EXPECT_EQ(state.shown().text, "Poor");
    EXPECT_GT(changes, 0);
    codes.model().putList(codeList(1, "Condition", {{1, "Very good", 1}, {2, "Good", 2}, {9, "Unrated", std::nullopt}}));
    form->edit("Attribute5", code(9));
    shown = state.shown();
    EXPECT_EQ(shown.text, "A weight is not set for the list 'Condition (1)' which is referenced by code with id '9' "
                          "(not loaded)");
    EXPECT_TRUE(shown.dimmed);
    EXPECT_TRUE(callsSinceOpen().empty()) << "every list and MaxCode came from the cache";
    EXPECT_FALSE(form->record().hasChange("Condition")) << "the derived condition is only shown";
}

TEST_F(AssetOverallConditionStateTest, ALongPressReadsEveryListAndMaxCodeAfresh)
{
    const auto form = openAsset(4, inletPump2(), pumpCondition());
    AssetOverallConditionInputState state(form->state("Condition"), codes);
    ASSERT_EQ(state.shown().text, "Good");
    for (int list = 0; list < 3; ++list) {
        miravolt_api::GetCodeListsResult answer;
        *answer.add_lists() = codeList(1, "Condition", {{1, "Very good", 1}, {2, "Good", 3}, {3, "Fair", 5}});
        reply(answer);
    }
    miravolt_api::GetSystemSettingsResult settings;
    auto *maxCode = settings.add_settings();
    maxCode->set_key("MaxCode");
    maxCode->set_value("5");
    reply(settings);
    state.reload();
    EXPECT_TRUE(state.shown().loading);
    testing_support::waitFor([&] { return !state.shown().loading; });
    std::vector<std::string> paths;
    for (const auto &call : callsSinceOpen())
        paths.push_back(call.path.split('/').last().toStdString());
    EXPECT_EQ(paths, (std::vector<std::string>{"GetCodeLists", "GetCodeLists", "GetCodeLists", "GetSystemSettings"}));
    // The points read afresh: (1·1 + 3·3) / 4 = 2.5, nearer "Good" (3) than "Very good" (1).
    EXPECT_EQ(state.shown().text, "Good");
    EXPECT_EQ(state.calculation()->pointScore(), 2.5);
}

TEST_F(AssetOverallConditionStateTest, ManualConditionShowsTheCodeInputAndBackTheDerivedText)
{
    const auto form = openAsset(4, inletPump2(), pumpCondition());
    AssetOverallConditionInputState state(form->state("Condition"), codes);
    form->edit("ManCalcCnd", flag(true));
    EXPECT_TRUE(state.shown().manual);
    EXPECT_FALSE(form->state("Condition").readOnly()) << "by hand the condition is editable";
    form->edit("ManCalcCnd", flag(false));
    EXPECT_FALSE(state.shown().manual);
    EXPECT_EQ(state.shown().text, "Good");
    EXPECT_TRUE(form->state("Condition").readOnly());

    // An asset stored as set by hand starts with the code input.
    const auto manual = openAsset(4, inletPump2(true), pumpCondition());
    AssetOverallConditionInputState byHand(manual->state("Condition"), codes);
    EXPECT_TRUE(byHand.shown().manual);
    EXPECT_FALSE(byHand.calculation());
}

TEST_F(AssetOverallConditionStateTest, AnAssetWithoutConditionAttributesShowsNoCondition)
{
    // No attribute set (the empty set), and a set without condition attributes: nothing to
    // derive, so an empty text rather than "NaN".
    const auto none = openAsset(2, inletPump2(), std::nullopt);
    AssetOverallConditionInputState empty(none->state("Condition"), codes);
    EXPECT_EQ(empty.shown().text, "");
    EXPECT_FALSE(empty.shown().manual);
    EXPECT_FALSE(empty.calculation()->pointScore());

    const auto plain = openAsset(3, inletPump2(), attributeSet(1, miravolt_api::ConditionType_WeightedAverage, {}));
    AssetOverallConditionInputState noAttributes(plain->state("Condition"), codes);
    EXPECT_EQ(noAttributes.shown().text, "");
    EXPECT_FALSE(noAttributes.shown().dimmed);
}

} // namespace
