// The leave decision of an object page's desktop tab, its questions and the states stored.
#include "pages/leave_rules.h"

#include "record/command_state.h"
#include "record/object_state.h"

#include "../record/record_builders.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using pages::LeaveAnswer;
using pages::LeaveStep;
using pages::LeaveStoreAction;

// Each row fixes all six inputs and the step they lead to, so a change to the decision shows up as
// a named row.
TEST(LeaveRulesTest, DecisionTable)
{
    // The first six members stand in the order in which they are handed to LeaveInputs. Five of
    // them are bools, so swapping two would still compile and test something else.
    struct Row {
        bool disposed;
        ObjectType type;
        bool changes;
        bool newKey;
        bool offline;
        bool loaded;
        LeaveStep expected;
    };
    // The last two rows differ in `loaded` alone: a loaded record is stored quietly before
    // closing, one that never loaded is just closed. The batch valuation row shows that a new key
    // by itself doesn't make a listed type ask.
    const std::vector<Row> rows{
        // A disposed controller answers at once, whatever else holds.
        {true, ObjectType_Asset, true, true, true, true, LeaveStep::Leave},
        // Listed types ask only with changes.
        {false, ObjectType_BatchValuation, false, true, false, true, LeaveStep::StoreQuietAndClose},
        {false, ObjectType_Settings, true, false, false, true, LeaveStep::Ask},
        {false, ObjectType_Resource, true, false, true, true, LeaveStep::AskOffline},
        // Every other type asks with changes or a new key.
        {false, ObjectType_Asset, false, true, false, true, LeaveStep::Ask},
        {false, ObjectType_Asset, true, false, false, true, LeaveStep::Ask},
        {false, ObjectType_Asset, false, true, true, true, LeaveStep::AskOffline},
        {false, ObjectType_Action, false, false, false, true, LeaveStep::StoreQuietAndClose},
        {false, ObjectType_Action, false, false, false, false, LeaveStep::Close},
    };
    for (const Row &row : rows) {
        const pages::LeaveInputs inputs{row.disposed, row.type, row.changes, row.newKey, row.offline, row.loaded};
        EXPECT_EQ(pages::decideLeave(inputs), row.expected)
            << ObjectType_Name(row.type) << " changes=" << row.changes << " new=" << row.newKey
            << " offline=" << row.offline << " loaded=" << row.loaded;
    }
    // Counts the listed types over the enum's values from 0 to 80. ObjectType_IsValid skips the
    // gaps in the numbering. Adding a type to the list, or taking one out, must be matched by the
    // expected count.
    int listed = 0;
    for (int type = 0; type <= 80; ++type)
        listed += ObjectType_IsValid(type) && pages::isListedLeaveType(static_cast<ObjectType>(type));
    EXPECT_EQ(listed, 10);
}

TEST(LeaveRulesTest, QuestionsAndTheirStoreActions)
{
    // Settings get a two-button question, and its OK means leaving without storing anything, so
    // the action is None.
    const pages::LeaveQuestion settings = pages::leaveQuestionFor(ObjectType_Settings);
    EXPECT_EQ(settings.message, "You have unsaved changes, Do you want to proceed?");
    ASSERT_EQ(settings.buttons.size(), 2u);
    EXPECT_EQ(settings.buttons[0].first, "Cancel");
    EXPECT_EQ(settings.buttons[1].first, "OK");
    EXPECT_EQ(pages::storeActionFor(ObjectType_Settings, LeaveAnswer::Ok), LeaveStoreAction::None);

    // The buttons are compared by position, because their order is what the user sees.
    const pages::LeaveQuestion asset = pages::leaveQuestionFor(ObjectType_Asset);
    EXPECT_EQ(asset.message, "You have unsaved changes");
    ASSERT_EQ(asset.buttons.size(), 3u);
    EXPECT_EQ(asset.buttons[0].first, "Discard");
    EXPECT_EQ(asset.buttons[1].first, "Stash");
    EXPECT_EQ(asset.buttons[2].first, "Save");
    // Discarding an asset still goes through the store: a state is written and then unloaded. The
    // page test shows that the state written has no changes left.
    EXPECT_EQ(pages::storeActionFor(ObjectType_Asset, LeaveAnswer::Discard), LeaveStoreAction::StoreAndUnload);

    // A changed configuration is no longer dropped without a word: it is asked about, and
    // only its "Discard" clears it, stash included.
    const pages::LeaveQuestion configuration = pages::leaveQuestionFor(ObjectType_ExtensionConfiguration);
    EXPECT_EQ(configuration.message, "You have unsaved changes");
    ASSERT_EQ(configuration.buttons.size(), 2u);
    EXPECT_EQ(configuration.buttons[1].first, "Stash");
    // The same answer leads to another action than for an asset. Here nothing is written and the
    // stored state is cleared after the unload.
    EXPECT_EQ(pages::storeActionFor(ObjectType_ExtensionConfiguration, LeaveAnswer::Discard),
              LeaveStoreAction::UnloadAndClear);
    EXPECT_EQ(pages::storeActionFor(ObjectType_ExtensionConfiguration, LeaveAnswer::Stash),
              LeaveStoreAction::StoreAndUnload);
}

TEST(LeaveRulesTest, QuietStateDropsTheOperationAndTheResult)
{
    // The record is loaded and unchanged, which is the case the quiet store is for.
    const meta::Record record = record_testing::loadedRecord(record_testing::key(ObjectType_Asset, 3),
                                                             {{"AssetDescription", record_testing::text("Pump")}});
    meta::RecordStateFields fields;
    fields.i = 4;
    // A running operation and a result are both set beforehand, so finding neither afterwards
    // shows that quietLeaveState removed them. Stored as they are, they would come back with the
    // record as a save still under way.
    fields.op = meta::OpState{meta::StashItemOperationStatus::Submitting, "save"};
    fields.result = meta::StateResult::success(meta::MessagePtr());
    const auto state = std::make_shared<record::ObjectRecordState>(fields, record);

    const meta::RecordStatePtr quiet = pages::quietLeaveState(state);
    EXPECT_FALSE(quiet->op());
    EXPECT_FALSE(quiet->result());
    EXPECT_FALSE(quiet->resultReceivedAt());
    // The status marks the state as an unmodified cached copy, the same status the page test sees
    // when an unchanged asset is closed.
    EXPECT_EQ(quiet->status(), meta::StashItemStatus::CacheUnmodifiedForLater);
    EXPECT_GT(quiet->i(), state->i());
}

} // namespace
