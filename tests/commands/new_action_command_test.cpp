// The new-action commands over fakes: who may start them, the message each builds for the
// server's version, the standard-action step and the local action built offline.
#include "creation_test_support.h"

#include "commands/new_action_record_command.h"
#include "record/header_service.h"
#include "record/object_state.h"
#include "support/fake_record_store.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

#include <functional>

namespace new_action_command_test {

using namespace creation_testing;
using command_testing::FakeCommandStore;
using command_testing::OfflineSwitch;
using command_testing::RecordedErrors;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_Defect;
using miravolt_api::ObjectType_Request;
using miravolt_api::ObjectType_StandardAction;

using Factory = std::function<commands::RecordCommandPtr()>;

// Rows in the availability table fill these members by position, so a member added or moved in the
// middle shifts the values of each row. The key and fields describe the caller, while version and
// desktop describe the surroundings the command is asked in.
struct AvailabilityCase {
    const char *name;
    Factory factory;
    ObjectKey key;
    meta::RecordFieldMap fields;
    std::string version = "4.4.3";
    bool desktop = true;
    bool available;
};

// Built from the type alone, with no id passed in, unlike idKey(ObjectType_Asset, 3). The rows
// that use it give no permission fields and still expect the command to be available.
ObjectKey newAssetKey()
{
    return meta::objectKeyFor(ObjectType_Asset);
}

TEST(NewActionCommands, AvailabilityFollowsTheCallersRecord)
{
    const ObjectKey asset = idKey(ObjectType_Asset, 3);
    // Neighbouring rows differ in as little as possible, so a failure points at one rule.
    // Permission 1 with ActionPermission 11 is enough, 1 with 1 is not, and a Status of "Disposed"
    // wins over Permission 11. The 4.3.7 and 4.3.6 rows sit on either side of the version limit
    // for the master command.
    const std::vector<AvailabilityCase> cases{
        {"new asset, no permissions", commands::newActionForAssetRecordCommand, newAssetKey(), {}, "4.4.3", true, true},
        {"asset with edit", commands::newActionForAssetRecordCommand, asset, {{"Permission", intField(11)}}, "4.4.3", true, true},
        {"asset with action edit only", commands::newActionForAssetRecordCommand, asset,
         {{"Permission", intField(1)}, {"ActionPermission", intField(11)}}, "4.4.3", true, true},
        {"asset read only", commands::newActionForAssetRecordCommand, asset,
         {{"Permission", intField(1)}, {"ActionPermission", intField(1)}}, "4.4.3", true, false},
        {"disposed asset", commands::newActionForAssetRecordCommand, asset,
         {{"Status", textField("Disposed")}, {"Permission", intField(11)}}, "4.4.3", true, false},
        {"master on the desktop from 4.3.7", commands::newMasterActionForAssetRecordCommand, asset,
         {{"Permission", intField(11)}}, "4.3.7", true, true},
        {"master before 4.3.7", commands::newMasterActionForAssetRecordCommand, asset, {{"Permission", intField(11)}},
         "4.3.6", true, false},
        {"master off the desktop", commands::newMasterActionForAssetRecordCommand, asset, {{"Permission", intField(11)}},
         "4.4.3", false, false},
        {"master on a new asset", commands::newMasterActionForAssetRecordCommand, newAssetKey(), {}, "4.4.3", true, true},
        {"succeeding on any action", commands::newActionSucceedingActionRecordCommand, idKey(ObjectType_Action, 7), {},
         "4.4.3", true, true},
        {"defect not completed", commands::newActionForDefectRecordCommand, idKey(ObjectType_Defect, 2), {}, "4.4.3",
         true, true},
        {"completed defect", commands::newActionForDefectRecordCommand, idKey(ObjectType_Defect, 2),
         {{"CompletionDate", textField("2024-05-01")}}, "4.4.3", true, false},
        {"request without state", commands::newActionForRequestRecordCommand, idKey(ObjectType_Request, 1), {}, "4.4.3",
         true, true},
    };
    for (const AvailabilityCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Session and fixture are made anew for each row, so neither the version nor the desktop
        // flag of one row can reach the next. Both must exist before the command is asked.
        SessionOf session(c.version);
        CreationFixture fixture;
        fixture.desktop = c.desktop;
        // The factory is called here, inside the row's session, so the command is also built under
        // the version it is tested with.
        EXPECT_EQ(c.factory()->commandAvailable(callerWith(objectRecord(c.key), c.fields)), c.available);
    }
}

// A completed request takes a new action only where completed requests stay editable and the
// user may edit requests.
TEST(NewActionCommands, ACompletedRequestNeedsItsEditingSettingAndPermission)
{
    SessionOf session("4.4.3");
    SystemSettings settings;
    CreationFixture fixture;
    testing_support::FakeRecordStore records;
    const meta::RecordKey request = objectRecord(idKey(ObjectType_Request, 1));
    // The completed status reaches the command through the active record's lock, not through the
    // caller: callerWith(request) below passes no fields, and the record itself is empty. The
    // table's "request without state" row sets up no such record and expects the command to be
    // available.
    auto lock = std::make_shared<miravolt_api::Lock>();
    lock->add_status("Completed");
    records.setActive(record::ObjectRecordState(meta::RecordStateFields{}, meta::Record::empty(request)).setRecordLock(lock));
    // One command serves all three cases and is built before the setting and permission are first
    // set. The expectations can only hold if it reads both at each call instead of keeping them
    // from its construction.
    const auto command = commands::newActionForRequestRecordCommand();
    struct Case {
        const char *editing;
        miravolt_api::Permission permission;
        bool available;
    };
    // Each of the first two cases lacks one condition: editing "false" with an edit permission,
    // then editing "true" with read only. Only the third has both, so neither condition can be
    // dropped without a case failing.
    for (const Case &c : std::vector<Case>{{"false", miravolt_api::Permission_Edit, false},
                                           {"true", miravolt_api::Permission_ReadOnly, false},
                                           {"true", miravolt_api::Permission_Edit, true}}) {
        SCOPED_TRACE(std::string(c.editing) + " " + std::to_string(c.permission));
        settings.set("CompletedRequestEditing", c.editing);
        fixture.requestPermission = c.permission;
        EXPECT_EQ(command->commandAvailable(callerWith(request)), c.available);
    }
}

// The message a member builds for the caller, as its prepare step receives it.
template <typename Command>
Command builtMessage(const commands::RecordCommandPtr &command, record::CallerParameters parameters)
{
    // Stays empty when init never hands over a form. The return below then gives a default message
    // instead of reading an empty optional, and the caller's checks run against unset fields.
    std::optional<commands::FormState> form;
    // The lambda holds a reference to the local form. That works because runTask hands back the
    // outcome of init, so the task has ended before this function returns.
    const meta::Result<> outcome = testing_support::runTask(
        command->init(std::move(parameters), [&form](commands::FormState built) -> QCoro::Task<void> {
            form = std::move(built);
            // Without a co_ keyword the lambda would be a plain function that returns no task, so
            // this line is needed even though there is nothing to wait for.
            co_return;
        }));
    // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(outcome.isSuccess());
    return form ? commands::commandOf<Command>(*form) : Command();
}

TEST(NewActionCommands, MessagesCarryTheKeyFrom430AndTheIdBefore)
{
    CreationFixture fixture;
    const ObjectKey asset = idKey(ObjectType_Asset, 3);
    // Shared by the three blocks below, so differences between the asset messages come from the
    // session's version or the command and not from the caller.
    const auto assetCaller = callerWith(objectRecord(asset), {{"Permission", intField(11)}});
    {
        SessionOf session("4.3.7");
        const auto plain = builtMessage<miravolt_api::CreateActionForAssetCommand>(
            commands::newActionForAssetRecordCommand(), assetCaller);
        EXPECT_EQ(plain.assetobjectkey().int32value(), 3);
        // Presence is tested and not the value, since an unset number reads as 0 and would look
        // the same as an id that was set to 0.
        EXPECT_FALSE(plain.has_assetid());
        EXPECT_EQ(plain.actiontype(), miravolt_api::ActionType_Unscheduled);
        const auto master = builtMessage<miravolt_api::CreateActionForAssetCommand>(
            commands::newMasterActionForAssetRecordCommand(), assetCaller);
        EXPECT_EQ(master.actiontype(), miravolt_api::ActionType_Master);
        const auto defect = builtMessage<miravolt_api::CreateActionForDefectCommand>(
            commands::newActionForDefectRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Defect, 2))));
        EXPECT_EQ(defect.defectobjectkey().int32value(), 2);
        EXPECT_FALSE(defect.has_defectid());
    }
    {
        SessionOf session("4.3.6");
        const auto plain = builtMessage<miravolt_api::CreateActionForAssetCommand>(
            commands::newActionForAssetRecordCommand(), assetCaller);
        EXPECT_TRUE(plain.has_assetobjectkey());
        // The asset is still named by key at this version; only the action type drops out, one
        // step below 4.3.7.
        EXPECT_FALSE(plain.has_actiontype());
    }
    {
        SessionOf session("4.2.9");
        const auto plain = builtMessage<miravolt_api::CreateActionForAssetCommand>(
            commands::newActionForAssetRecordCommand(), assetCaller);
        EXPECT_EQ(plain.assetid(), 3);
        EXPECT_FALSE(plain.has_assetobjectkey());
        EXPECT_FALSE(plain.has_actiontype());
        const auto succeeding = builtMessage<miravolt_api::CreateSucceedingActionCommand>(
            commands::newActionSucceedingActionRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Action, 7))));
        EXPECT_EQ(succeeding.actionid(), 7);
        EXPECT_FALSE(succeeding.has_actionobjectkey());
        const auto request = builtMessage<miravolt_api::CreateActionForRequestCommand>(
            commands::newActionForRequestRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Request, 1))));
        EXPECT_EQ(request.requestid(), 1);
        EXPECT_FALSE(request.has_requestobjectkey());
        // The field must be left out at this version, which a test for a false value could not
        // tell from a field set to false.
        EXPECT_FALSE(request.has_sendemail());
    }
}

// The command message the recording send received (the send itself fails: no server).
template <typename Command>
std::optional<Command> sentMessage(const FakeCommandStore &store)
{
    // Goes through the states in the order they were recorded and returns the first message of the
    // wanted type. States that are not commands, and commands of another type, give a null cast
    // and are passed over. The result is a copy, so it stays valid after store.states is cleared,
    // and it is empty when nothing matches.
    for (const meta::RecordStatePtr &state : store.states)
        if (const auto command = record::CommandRecordState::cast(state))
            if (const auto *typed = dynamic_cast<const Command *>(command->record().command().get()))
                return *typed;
    return std::nullopt;
}

// GoogleTest builds a new object of this class for each test, so the recorded selectors, sent
// states, opened pages and errors start fresh. The members are constructed in the order they are
// declared, and the constructor body then adds the headers to a finished fixture.
class StandardActionStep : public ::testing::Test {
protected:
    StandardActionStep()
    {
        // Asset 3 is given a type, the final 3, and asset 8 is not. The tests use that difference
        // to reach the selector or to skip it. The 4 on standard action 21 comes back later as the
        // attribute id of the local action.
        fixture.addHeader(objectHeader(ObjectType_Asset, 3, "Inlet Pump 1", 3));
        fixture.addHeader(objectHeader(ObjectType_Asset, 8, "Untyped asset"));
        fixture.addHeader(objectHeader(ObjectType_StandardAction, 21, "Pump overhaul", 0, 4));
    }

    // Carries no entity, which is enough for the online tests. The offline ones pass the address
    // of an AssetEntity as well, since the local action copies values from it.
    record::CallerParameters pump() const { return callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"Permission", intField(11)}}); }

    SessionOf session{"4.3.7"};
    SystemSettings settings;
    FakeCommandStore store;
    RecordedErrors errors;
    OfflineSwitch offline;
    CreationFixture fixture;
};

TEST_F(StandardActionStep, OffersNoneFrom437UnlessStandardActionsAreForced)
{
    // No choice is set on the fixture, so the run ends as a cancelled selection. The request for
    // the selector is recorded all the same, and that is all this test looks at.
    fixture.run(commands::newActionForAssetRecordCommand(), pump());
    ASSERT_EQ(fixture.selectors.size(), 1u);
    // Read only before the next run. Later runs add to fixture.selectors, which may move its
    // elements, so this reference should not be used further down.
    const commands::ObjectSelectorRequest &offered = fixture.selectors[0];
    EXPECT_EQ(offered.query.findQuery().context(), "StandardActionsAvailableForAssetType");
    EXPECT_EQ(offered.titleType, ObjectType_StandardAction);
    ASSERT_TRUE(offered.adhocTile);
    EXPECT_EQ(offered.adhocTile->first, "<none>");
    // The tile carries -1, the same value that is sent as the standard action id when the user
    // picks it.
    EXPECT_EQ(offered.adhocTile->second.int32value(), -1);

    settings.set("ForceStdAction", "true");
    fixture.run(commands::newActionForAssetRecordCommand(), pump());
    // Put back before the third run, so that the missing tile there is due to version 4.3.6 alone
    // and not to the forced setting.
    settings.set("ForceStdAction", "false");
    {
        SessionOf older("4.3.6");
        fixture.run(commands::newActionForAssetRecordCommand(), pump());
    }
    // One selector per run, in order: 4.3.7 unforced, 4.3.7 forced, then 4.3.6. The size must be
    // asserted first because the next lines index into the list.
    ASSERT_EQ(fixture.selectors.size(), 3u);
    EXPECT_FALSE(fixture.selectors[1].adhocTile);
    EXPECT_FALSE(fixture.selectors[2].adhocTile);
}

// With fixture.choose left unset the selection is cancelled. The empty error list shows that this
// counts as a normal end and not as a failure.
TEST_F(StandardActionStep, CancellingSendsAndOpensNothing)
{
    fixture.run(commands::newActionForAssetRecordCommand(), pump());
    EXPECT_TRUE(store.states.empty());
    EXPECT_TRUE(fixture.opened.empty());
    EXPECT_TRUE(errors.posted.empty());
}

TEST_F(StandardActionStep, ChoosingNoneSendsMinusOne)
{
    fixture.choose = record::adHocObjectKey();
    fixture.run(commands::newActionForAssetRecordCommand(), pump());
    const auto sent = sentMessage<miravolt_api::CreateActionForAssetCommand>(store);
    ASSERT_TRUE(sent);
    // Choosing none is sent as an explicit -1, unlike a run that shows no selector, where the
    // field stays unset.
    EXPECT_EQ(sent->stdactionid().value(), -1);
    EXPECT_TRUE(sent->actiondescription().empty()) << "the description is set offline only";
}

TEST_F(StandardActionStep, WithoutAQueryTheAssetGoesOnAndTheDefectStops)
{
    // A real choice is prepared on purpose. If a selector did open, 21 would turn up in the
    // message, so the unset field below also shows that the choice was never used.
    fixture.choose = idKey(ObjectType_StandardAction, 21);
    fixture.run(commands::newActionForAssetRecordCommand(),
                callerWith(objectRecord(idKey(ObjectType_Asset, 8)), {{"Permission", intField(11)}}));
    EXPECT_TRUE(fixture.selectors.empty());
    const auto sent = sentMessage<miravolt_api::CreateActionForAssetCommand>(store);
    ASSERT_TRUE(sent) << "sent without a standard action";
    EXPECT_FALSE(sent->has_stdactionid());

    // Drops the asset's message, so the empty check below speaks for the defect run alone. Defect
    // 99 has no header in the fixture, and its run stops without sending anything.
    store.states.clear();
    fixture.run(commands::newActionForDefectRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Defect, 99))));
    EXPECT_TRUE(fixture.selectors.empty());
    EXPECT_TRUE(store.states.empty());
}

TEST_F(StandardActionStep, TheDefectSelectorAsksForAnAction)
{
    // The parent key leads from the defect to asset 3, the asset with a type. That sets it apart
    // from defect 99, for which no selector opens.
    miravolt_api::ObjectHeader defect = objectHeader(ObjectType_Defect, 2, "Leak");
    *defect.mutable_parentkey() = idKey(ObjectType_Asset, 3);
    fixture.addHeader(defect);
    fixture.run(commands::newActionForDefectRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Defect, 2))));
    ASSERT_EQ(fixture.selectors.size(), 1u);
    EXPECT_EQ(fixture.selectors[0].title, "Select an Action");
    // The session is 4.3.7, where the asset command does offer the tile, so its absence here
    // belongs to the defect command and not to the version.
    EXPECT_FALSE(fixture.selectors[0].adhocTile);
}

// Offline: the description the standard action gives, the parent and what the entity takes
// from the caller.
class OfflineAction : public StandardActionStep {
protected:
    // Runs after the base class has built its members and headers, and before the test body, so
    // each run in these tests starts offline.
    OfflineAction() { offline.offline = true; }

    // The values are there to be traced into the local action: type 3, department 5, the map style
    // and latitude -41.2. It returns by value, and a test must keep the result in a variable that
    // outlives the run, because the caller is given its address.
    static miravolt_api::AssetEntity pumpEntity()
    {
        miravolt_api::AssetEntity asset;
        asset.set_assetid(3);
        asset.mutable_record()->mutable_typeid_()->set_value(3);
        asset.mutable_record()->mutable_departmentid()->set_value(5);
        asset.mutable_mapstyle()->set_styletype("Pump style");
        asset.mutable_record()->mutable_locationcoordinates()->mutable_value()->set_latitude(-41.2);
        return asset;
    }

    // Reads the page opened last, so a test must first assert that one was opened: back() on an
    // empty list is undefined. An item of another type makes the reference cast throw
    // std::bad_cast.
    const miravolt_api::ActionEntity &openedAction() const
    {
        return dynamic_cast<const miravolt_api::ActionEntity &>(*fixture.opened.back().newItem);
    }
};

TEST_F(OfflineAction, OpensTheLocalActionUnderTheAsset)
{
    fixture.choose = idKey(ObjectType_StandardAction, 21);
    const miravolt_api::AssetEntity asset = pumpEntity();
    fixture.run(commands::newActionForAssetRecordCommand(),
                callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"Permission", intField(11)}}, &asset));
    // Checked first so that a failed run reports its own error text. The streamed part is
    // evaluated only when the assertion fails, and then posted holds at least one entry.
    ASSERT_TRUE(errors.posted.empty()) << errors.posted[0].message();
    EXPECT_TRUE(store.states.empty()) << "nothing is sent offline";
    ASSERT_EQ(fixture.opened.size(), 1u);
    const commands::ObjectRouteRequest &page = fixture.opened[0];
    EXPECT_EQ(page.key.objectKey().objecttype(), ObjectType_Action);
    // The page's own key must be that of a new item, as no server has given the action an id,
    // while its parent keeps the asset's real id 3.
    EXPECT_TRUE(meta::isNewItem(page.key.objectKey()));
    ASSERT_TRUE(page.key.parentObjectKey());
    EXPECT_EQ(page.key.parentObjectKey()->objecttype(), ObjectType_Asset);
    EXPECT_EQ(page.key.parentObjectKey()->int32value(), 3);
    EXPECT_EQ(page.key.typeParameter(), "new_action_for_asset");
    // The name of standard action 21 serves as both the page title and the action's description.
    EXPECT_EQ(page.title, "Pump overhaul");
    const miravolt_api::ActionEntity &action = openedAction();
    EXPECT_TRUE(action.cancomplete());
    EXPECT_EQ(action.record().actiondescription().value(), "Pump overhaul");
    EXPECT_EQ(action.record().stdactionid().value(), 21);
    EXPECT_EQ(action.attributeid().value(), 4);
    EXPECT_EQ(action.permission(), miravolt_api::Permission_Edit);
    EXPECT_EQ(action.parentmapstyle().styletype(), "Pump style");
    EXPECT_DOUBLE_EQ(action.record().parentlocationcoordinates().value().latitude(), -41.2);
    EXPECT_EQ(action.assetid().value(), 3);
    EXPECT_EQ(action.typeid_().value(), 3);
    EXPECT_EQ(action.record().organisationunitid().value(), 5) << "the asset's department without a caller unit";
}

// Both runs share one caller and the choice of none, so type and description can differ only
// through the command. The caller's unit 9 is set against the asset's department 5 to show which
// one wins.
TEST_F(OfflineAction, WithoutStandardActionTheDescriptionDecidesTheType)
{
    const miravolt_api::AssetEntity asset = pumpEntity();
    const auto pumpCaller = callerWith(objectRecord(idKey(ObjectType_Asset, 3)),
                                   {{"Permission", intField(11)}, {"OrganisationUnitID", intField(9)}}, &asset);
    fixture.choose = record::adHocObjectKey();
    fixture.run(commands::newMasterActionForAssetRecordCommand(), pumpCaller);
    fixture.run(commands::newActionForAssetRecordCommand(), pumpCaller);
    // The message is guarded because a run can open nothing without posting an error, and
    // posted[0] would then not exist.
    ASSERT_EQ(fixture.opened.size(), 2u) << (errors.posted.empty() ? "" : errors.posted[0].message());
    const auto &master = dynamic_cast<const miravolt_api::ActionEntity &>(*fixture.opened[0].newItem);
    EXPECT_EQ(master.record().actiontype(), miravolt_api::ActionType_Master);
    EXPECT_EQ(master.record().actiondescription().value(), "Master Action");
    // Offline, the choice of none leaves the field unset, whereas the message sent to the server
    // carries -1.
    EXPECT_FALSE(master.record().has_stdactionid());
    EXPECT_EQ(master.record().organisationunitid().value(), 9) << "the caller's unit";
    const auto &plain = dynamic_cast<const miravolt_api::ActionEntity &>(*fixture.opened[1].newItem);
    EXPECT_EQ(plain.record().actiontype(), miravolt_api::ActionType_Unscheduled);
    EXPECT_EQ(plain.record().actiondescription().value(), "Action");
}

TEST_F(OfflineAction, TheSucceedingActionNamesItsPredecessorFromTheStash)
{
    // An action made offline has no server id, so the key is built from its type alone and is told
    // apart by its timestamp. The same key object is used for the stash, the caller and the final
    // comparison.
    const ObjectKey preceding = meta::objectKeyFor(ObjectType_Action);
    fixture.stashedHeaders[meta::objectKeyString(preceding)] = objectHeader(ObjectType_Action, 0, "Replace seal");
    miravolt_api::ObjectHeader stashed = objectHeader(ObjectType_Action, 0, "Replace seal");
    *stashed.mutable_parentkey() = idKey(ObjectType_Asset, 3);
    // Filed under the key's string form, which is how the preceding action's name and parent are
    // found here; nothing is registered through addHeader for it.
    fixture.stashedHeaders[meta::objectKeyString(preceding)] = stashed;
    miravolt_api::ActionEntity entity;
    entity.mutable_assetid()->set_value(3);
    entity.mutable_typeid_()->set_value(3);
    fixture.choose = record::adHocObjectKey();
    fixture.run(commands::newActionSucceedingActionRecordCommand(), callerWith(objectRecord(preceding), {}, &entity));
    ASSERT_EQ(fixture.opened.size(), 1u) << (errors.posted.empty() ? "" : errors.posted[0].message());
    const commands::ObjectRouteRequest &page = fixture.opened[0];
    EXPECT_EQ(page.title, "Succeeding Action - Replace seal");
    ASSERT_TRUE(page.key.parentObjectKey());
    EXPECT_EQ(page.key.parentObjectKey()->objecttype(), ObjectType_Action);
    EXPECT_EQ(page.key.parentObjectKey()->timestampvalue().seconds(), preceding.timestampvalue().seconds())
        << "the parent carries the timestamp of an action made offline";
    EXPECT_EQ(openedAction().assetid().value(), 3);
}

// "Master" counts as written: the successor of a master-named action without a standard action
// is a master action, a lower-case "master" does not count.
TEST_F(OfflineAction, TheSuccessorsTypeFollowsMasterInItsDescription)
{
    // The title prefix "Succeeding Action - " contains no "Master", so the type depends on the
    // preceding name alone: "Master valve check" gives a master action, "master valve check" an
    // unscheduled one.
    const std::vector<std::pair<std::string, miravolt_api::ActionType>> cases{
        {"Master valve check", miravolt_api::ActionType_Master},
        {"master valve check", miravolt_api::ActionType_Unscheduled},
    };
    fixture.choose = record::adHocObjectKey();
    for (const auto &[name, type] : cases) {
        SCOPED_TRACE(name);
        // Without this the second pass would find two pages, and the size check and opened[0]
        // would no longer speak for the current name.
        fixture.opened.clear();
        miravolt_api::ObjectHeader header = objectHeader(ObjectType_Action, 7, name);
        *header.mutable_parentkey() = idKey(ObjectType_Asset, 3);
        // The header of action 7 is added again with each name, and the title check below confirms
        // that the current name is the one read.
        fixture.addHeader(header);
        miravolt_api::ActionEntity preceding;
        preceding.mutable_assetid()->set_value(3);
        fixture.run(commands::newActionSucceedingActionRecordCommand(),
                    callerWith(objectRecord(idKey(ObjectType_Action, 7)), {}, &preceding));
        ASSERT_EQ(fixture.opened.size(), 1u);
        EXPECT_EQ(fixture.opened[0].title, "Succeeding Action - " + name);
        EXPECT_EQ(openedAction().record().actiontype(), type);
    }
}

// A run reopened without its own caller fails with the parse error, and never takes the
// record of the caller another run started from.
TEST_F(OfflineAction, AReopenedRunNeverTakesAnotherCallersRecord)
{
    fixture.choose = record::adHocObjectKey();
    const miravolt_api::AssetEntity asset = pumpEntity();
    // An ordinary run with a full caller for asset 3. It leaves behind the record that the
    // reopened run for asset 4 must not pick up.
    fixture.run(commands::newActionForAssetRecordCommand(),
                callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"Permission", intField(11)}}, &asset));
    ASSERT_EQ(fixture.opened.size(), 1u);

    const commands::RecordCommandPtr command = commands::newActionForAssetRecordCommand();
    const meta::RecordKey other(meta::RecordType::Command, idKey(ObjectType_Asset, 4), std::nullopt, std::nullopt,
                                "new_action_for_asset");
    miravolt_api::CreateActionForAssetCommand message;
    *message.mutable_assetobjectkey() = idKey(ObjectType_Asset, 4);
    // The form is stashed under the key that runRestored is given below, so the run has a message
    // to resume from although no caller parameters are passed to it.
    store.putInStash(commands::FormState(other, std::make_shared<const miravolt_api::CreateActionForAssetCommand>(message))
                         .toRecordState()
                         ->stashWorkingCopy());
    fixture.addHeader(objectHeader(ObjectType_Asset, 4, "Outlet Pump", 3));
    testing_support::runTask(command->runRestored(&fixture.context, other));
    // The one page is that of the first run. A second would mean that the reopened run had found a
    // record to build an action from.
    EXPECT_EQ(fixture.opened.size(), 1u) << "nothing opens for the reopened run";
    ASSERT_FALSE(errors.posted.empty());
    EXPECT_NE(errors.posted.back().message().find("could not be read"), std::string::npos) << errors.posted.back().message();
}

// The message is left empty, so the id 1 can only come from the form's key.
TEST(NewActionParentKey, TheMessageTypeNamesTheParentsType)
{
    const meta::RecordKey key(meta::RecordType::Command, idKey(ObjectType_Request, 1), std::nullopt, std::nullopt,
                              "new_action_for_request");
    const ObjectKey parent = commands::getTypeParameterParentObjectKey(
        commands::FormState(key, std::make_shared<const miravolt_api::CreateActionForRequestCommand>()));
    EXPECT_EQ(parent.objecttype(), ObjectType_Request);
    EXPECT_EQ(parent.int32value(), 1);
    // The key is the same valid one as above and only the message type changes, so the exception
    // shows that the type of message decides and that one without a known parent is refused, not
    // given a default.
    EXPECT_THROW(commands::getTypeParameterParentObjectKey(
                     commands::FormState(key, std::make_shared<const miravolt_api::CreateDefectForAssetCommand>())),
                 std::invalid_argument);
}

} // namespace new_action_command_test
