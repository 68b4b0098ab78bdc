// New Defect, New Asset Inspection and the inspection histories over fakes: availability, the
// messages, the default standard action's question online and offline, the local inspection's
// parent and the history pages.
#include "creation_test_support.h"

#include "commands/list_inspection_history_command.h"
#include "commands/new_action_record_command.h"
#include "commands/new_asset_inspection_record_command.h"
#include "commands/new_defect_record_command.h"
#include "support/fake_record_store.h"
#include "wire/forms/numbered_json.h"

#include "record/object_state.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <gtest/gtest.h>

namespace new_defect_command_test {

using namespace creation_testing;
using command_testing::FakeCommandStore;
using command_testing::OfflineSwitch;
using command_testing::RecordedErrors;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_AssetInspection;
using miravolt_api::ObjectType_StandardAction;
using miravolt_api::ObjectType_StandardDefect;
using miravolt_api::ObjectType_StandardInspection;

// A page of standard defects whose rows carry "__StandardActionID" (`linked`, in order) when
// `withColumn`.
miravolt_api::RecordSet standardDefects(const std::vector<std::int32_t> &linked, bool withColumn = true)
{
    // Row n, counted from 0, stands for standard defect n + 1: {22, 0} gives defect 1 linked to
    // action 22 and defect 2 with the link 0, which counts as none.
    miravolt_api::RecordSet set;
    auto *id = set.add_columns();
    id->set_alias("ID");
    id->set_index(0);
    if (withColumn) {
        auto *column = set.add_columns();
        column->set_alias("__StandardActionID");
        // The index is the position of the value in a row, so it must match the order in which the
        // values are added below.
        column->set_index(1);
    }
    for (std::size_t row = 0; row < linked.size(); ++row) {
        auto *values = set.add_rows();
        *values->add_columns()->mutable_objectkeyvalue() = idKey(ObjectType_StandardDefect, static_cast<int>(row) + 1);
        // The value is added even without its column. The "no such column" case therefore shows
        // that a link counts only when a column with the alias points at it.
        values->add_columns()->set_int32value(linked[row]);
    }
    return set;
}

// Plays a user at asset 3 who picks standard defect 1 in the selector; standard action 22 is the
// one offered as the default. Each test changes only the answers it is about.
class NewDefect : public ::testing::Test {
protected:
    NewDefect()
    {
        fixture.addHeader(objectHeader(ObjectType_Asset, 3, "Inlet Pump 1", 3));
        fixture.addHeader(objectHeader(ObjectType_StandardAction, 22, "Pump bearing check"));
        // The last argument, 6, is the attribute set that the new defect is expected to take over
        // in the offline test.
        fixture.addHeader(objectHeader(ObjectType_StandardDefect, 1, "Bearing noise", 0, 6));
        fixture.choose = idKey(ObjectType_StandardDefect, 1);
    }

    // 11 is a DefectPermission the command accepts, while 1 is refused below. `entity` is the
    // asset's loaded message, which the offline test needs for the map style.
    record::CallerParameters pump(const google::protobuf::Message *entity = nullptr) const
    {
        return callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"DefectPermission", intField(11)}}, entity);
    }

    // Returns a copy of the first matching command in the store, or nullopt. A test that runs
    // several commands must empty `store.states` in between, or it reads the oldest one again.
    std::optional<miravolt_api::CreateDefectForAssetCommand> sent() const
    {
        for (const meta::RecordStatePtr &state : store.states)
            if (const auto command = record::CommandRecordState::cast(state))
                if (const auto *typed =
                        dynamic_cast<const miravolt_api::CreateDefectForAssetCommand *>(command->record().command().get()))
                    return *typed;
        return std::nullopt;
    }

    SessionOf session{"4.4.3"};
    FakeCommandStore store;
    RecordedErrors errors;
    OfflineSwitch offline;
    CreationFixture fixture;
};

TEST_F(NewDefect, AvailableOnANewAssetOrWithDefectPermission)
{
    const auto command = commands::newDefectForAssetRecordCommand();
    // An asset that is not saved yet needs no permission field, whereas a saved one does.
    EXPECT_TRUE(command->commandAvailable(callerWith(objectRecord(meta::objectKeyFor(ObjectType_Asset)))));
    EXPECT_TRUE(command->commandAvailable(pump()));
    EXPECT_FALSE(command->commandAvailable(callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"DefectPermission", intField(1)}})));
    // The status "Disposed" outweighs a permission that would otherwise be enough.
    EXPECT_FALSE(command->commandAvailable(callerWith(objectRecord(idKey(ObjectType_Asset, 3)),
                                                  {{"Status", textField("Disposed")}, {"DefectPermission", intField(11)}})));
    // The variant for an asset inspection is offered here without any permission field.
    EXPECT_TRUE(commands::newDefectForAssetInspectionRecordCommand()->commandAvailable(
        callerWith(objectRecord(idKey(ObjectType_AssetInspection, 1)))));
}

// A loaded asset's permissions of what hangs under it are fields of its message, not of the
// record its form shows: the commands read them from the message the record was loaded from.
TEST_F(NewDefect, AnAssetsPermissionsAreReadFromItsLoadedMessage)
{
    const auto defect = commands::newDefectForAssetRecordCommand();
    const auto action = commands::newActionForAssetRecordCommand();
    const meta::RecordKey asset = objectRecord(idKey(ObjectType_Asset, 3));
    // Both permissions get the same value on each pass, so one expected result serves the defect
    // and the action command.
    for (const auto permission : {miravolt_api::Permission_Edit, miravolt_api::Permission_ReadOnly}) {
        miravolt_api::AssetEntity entity;
        entity.set_assetid(3);
        entity.set_defectpermission(permission);
        entity.set_actionpermission(permission);
        const bool edit = permission == miravolt_api::Permission_Edit;
        // The record as the store reads it: its source is the message in numbered JSON.
        const auto loaded = [&](meta::RecordFieldMap fields) {
            // The source JSON is the fifth argument. With an empty field map it is the only place
            // where the permission can be found.
            meta::Record record(asset, std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision(), {},
                                wire::toNumberedJson(entity));
            return record::CallerParameters{.recordKey = asset, .record = std::move(record)};
        };
        EXPECT_EQ(defect->commandAvailable(loaded({})), edit) << permission;
        EXPECT_EQ(action->commandAvailable(loaded({})), edit) << permission;
        // The record's own field, when it has one, decides.
        EXPECT_TRUE(defect->commandAvailable(loaded({{"DefectPermission", intField(11)}})));
    }
    EXPECT_FALSE(defect->commandAvailable(callerWith(asset))) << "nothing says the user may";
}

// The question comes up only if the row selected last has a link, and only a YES to it sets the
// default-action flag. The command itself is sent in all four cases, also after a NO.
TEST_F(NewDefect, TheLastSelectedRowDecidesTheQuestion)
{
    struct Case {
        const char *name;
        std::vector<std::pair<miravolt_api::RecordSet, int>> rows;
        std::string press;
        bool asked;
        bool createDefault;
    };
    // Each entry of `rows` is a page and the index of the selected row, in the order of selection.
    // In the third case row 0 with link 22 is followed by row 1 with link 0, so nothing is asked
    // although a linked row was selected before.
    const std::vector<Case> cases{
        {"linked row, YES", {{standardDefects({22}), 0}}, "YES", true, true},
        {"linked row, NO", {{standardDefects({22}), 0}}, "NO", true, false},
        {"linked then unlinked", {{standardDefects({22, 0}), 0}, {standardDefects({22, 0}), 1}}, "YES", false, false},
        {"no such column", {{standardDefects({22}, false), 0}}, "YES", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. Old dialogs would spoil the count, and an old state would
        // be the one that sent() finds.
        fixture.dialogs.clear();
        fixture.dialogButtons.clear();
        store.states.clear();
        store.active.clear();
        fixture.rowsSelected = c.rows;
        fixture.press = c.press;
        fixture.run(commands::newDefectForAssetRecordCommand(), pump());
        // An ASSERT, because the lines below index the first dialog.
        ASSERT_EQ(fixture.dialogs.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(fixture.dialogs[0], "Would you like to create a default Standard Action 'Pump bearing check' for this defect?");
            EXPECT_EQ(fixture.dialogButtons[0], (std::vector<std::string>{"NO", "YES"}));
        }
        const auto message = sent();
        ASSERT_TRUE(message);
        ASSERT_FALSE(fixture.selectors.empty());
        // The defect is the one given by `choose`, not the selected row: the third case ends on
        // the row of defect 2 and still sends 1.
        EXPECT_EQ(message->stddefectid().value(), 1);
        EXPECT_EQ(message->assetobjectkey().int32value(), 3);
        EXPECT_EQ(message->createdefaultstandardaction(), c.createDefault);
    }
}

TEST_F(NewDefect, CancellingTheSelectorSendsNothing)
{
    // An empty choice stands for a selector closed without a pick. Neither a command nor a page
    // may follow from it.
    fixture.choose.reset();
    fixture.run(commands::newDefectForAssetRecordCommand(), pump());
    EXPECT_TRUE(store.states.empty());
    EXPECT_TRUE(fixture.opened.empty());
}

TEST_F(NewDefect, OfflineTheLinkComesFromTheLocalStoreWithTheNote)
{
    offline.offline = true;
    // The new defect takes its parent's map style from this message, so the asset has to be passed
    // to the caller with it.
    miravolt_api::AssetEntity asset;
    asset.set_assetid(3);
    asset.mutable_mapstyle()->set_styletype("Pump style");
    fixture.press = "YES";
    // No row is selected in this test: offline the link is looked up by the key of the chosen
    // standard defect, here 1 to 22.
    fixture.linkedStandardActions[meta::objectKeyString(idKey(ObjectType_StandardDefect, 1))] = 22;
    fixture.run(commands::newDefectForAssetRecordCommand(), pump(&asset));
    // The streamed message is evaluated only when the assertion fails, so posted[0] exists
    // whenever it is read.
    ASSERT_TRUE(errors.posted.empty()) << errors.posted[0].message();
    ASSERT_EQ(fixture.dialogs.size(), 1u);
    EXPECT_EQ(fixture.dialogs[0], "Would you like to create a default Standard Action 'Pump bearing check' for this defect?"
                                  "\n\n You can able to see and edit this action once you get online.");
    ASSERT_EQ(fixture.opened.size(), 1u);
    const commands::ObjectRouteRequest &page = fixture.opened[0];
    EXPECT_EQ(page.title, "Bearing noise");
    EXPECT_EQ(page.key.typeParameter(), "new_defect_for_asset");
    EXPECT_EQ(page.key.parentObjectKey()->objecttype(), ObjectType_Asset);
    // A cast to a reference throws std::bad_cast when the page carries another kind of message, so
    // the test fails instead of reading through a null pointer.
    const auto &defect = dynamic_cast<const miravolt_api::DefectEntity &>(*page.newItem);
    EXPECT_EQ(defect.record().stddefectid().value(), 1);
    // Its description stands between blanks: the new defect's default description (the name
    // trimmed) is then a change, and its page offers "Save" before any edit.
    EXPECT_EQ(defect.record().defectdescription(), "  Bearing noise  ");
    EXPECT_EQ(defect.attributeid().value(), 6);
    EXPECT_EQ(defect.assetid(), 3);
    EXPECT_EQ(defect.parentmapstyle().styletype(), "Pump style");
    // The command stays beside the new defect, for the sync to create it with, as done.
    ASSERT_FALSE(store.states.empty());
    // back() is the last state written, which is what counts for the later sync; earlier states of
    // the same run may differ.
    EXPECT_EQ(store.states.back()->status(), meta::StashItemStatus::CacheUnmodifiedForLater);

    fixture.dialogs.clear();
    // -1 is only a marker for removing the entry and is not stored as a link. The first pass
    // stores 0, the second leaves the defect with no entry at all.
    for (const std::int32_t linked : {0, -1}) {
        if (linked < 0)
            fixture.linkedStandardActions.clear();
        else
            fixture.linkedStandardActions[meta::objectKeyString(idKey(ObjectType_StandardDefect, 1))] = linked;
        fixture.run(commands::newDefectForAssetRecordCommand(), pump(&asset));
    }
    EXPECT_TRUE(fixture.dialogs.empty()) << "an id of 0 or none asks nothing";
}

// The command needs more than the caller's fields: the asset's state must be active in `records`
// with an asset type. load() puts it there, and a test has to call it before it expects the
// command to be offered.
class NewAssetInspection : public ::testing::Test {
protected:
    NewAssetInspection()
    {
        fixture.addHeader(objectHeader(ObjectType_Asset, 3, "Inlet Pump 1", 3));
        // The last argument, 2, is the attribute set expected on the new inspection.
        fixture.addHeader(objectHeader(ObjectType_StandardInspection, 31, "Annual pump inspection", 0, 2));
        fixture.choose = idKey(ObjectType_StandardInspection, 31);
    }

    // The caller's record state in the store, with its asset type.
    void load(const meta::RecordKey &key, std::int32_t type)
    {
        // The type is a key-valued field, as the command reads it from the stored state; passing 0
        // plays an asset without a type.
        meta::Record record(key,
                            std::make_shared<const meta::RecordValue>(
                                meta::RecordFieldMap{{"TypeID", creation_testing::keyField(idKey(miravolt_api::ObjectType_AssetType, type))}}, ""),
                            meta::Revision());
        // A later call for the same key takes the place of the earlier state. AvailabilityTable
        // relies on this when it goes from type 3 to type 0.
        records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{}, record));
    }

    SessionOf session{"4.4.3"};
    FakeCommandStore store;
    testing_support::FakeRecordStore records;
    RecordedErrors errors;
    CreationFixture fixture;
};

TEST_F(NewAssetInspection, AvailabilityTable)
{
    const meta::RecordKey asset = objectRecord(idKey(ObjectType_Asset, 3));
    const meta::RecordFieldMap allowed{{"Permission", intField(11)}, {"AssetInspectionPermission", intField(11)}};
    const auto command = commands::newAssetInspectionRecordCommand();
    // The same caller is accepted two lines further on, so the missing state alone is the reason
    // for the refusal.
    EXPECT_FALSE(command->commandAvailable(callerWith(asset, allowed))) << "no loaded state";
    load(asset, 3);
    EXPECT_TRUE(command->commandAvailable(callerWith(asset, allowed)));
    // The two permissions have different thresholds: 1 is enough for the asset itself, but not for
    // its inspections, as the check after the loop shows.
    EXPECT_TRUE(command->commandAvailable(callerWith(asset, {{"Permission", intField(1)}, {"AssetInspectionPermission", intField(11)}})));
    // Without at least some permission on the asset, the one for inspections does not help.
    for (const std::int64_t permission : {0, -1})
        EXPECT_FALSE(command->commandAvailable(
            callerWith(asset, {{"Permission", intField(permission)}, {"AssetInspectionPermission", intField(11)}})));
    EXPECT_FALSE(command->commandAvailable(callerWith(asset, {{"Permission", intField(11)}, {"AssetInspectionPermission", intField(1)}})));
    EXPECT_FALSE(command->commandAvailable(
        callerWith(asset, {{"Status", textField("Disposed")}, {"Permission", intField(11)}, {"AssetInspectionPermission", intField(11)}})));
    load(asset, 0);
    EXPECT_FALSE(command->commandAvailable(callerWith(asset, allowed))) << "no asset type";
}

TEST_F(NewAssetInspection, OpensUnsavedUnderTheAssetItWasStartedOn)
{
    // Made without an id, so it is known by its time stamp; the stashed header and the
    // inspection's parent are matched to it through this key.
    const ObjectKey newAsset = meta::objectKeyFor(ObjectType_Asset);
    // The new asset itself hangs under asset 1. The inspection's parent must be the new asset, not
    // this one.
    const meta::RecordKey newKey = objectRecord(newAsset, idKey(ObjectType_Asset, 1));
    const meta::RecordKey savedKey = objectRecord(idKey(ObjectType_Asset, 3));
    miravolt_api::ObjectHeader stashed = objectHeader(ObjectType_Asset, 0, "New pump", 3);
    // The asset has no id, so its header is provided through the stash, under the string form of
    // its key.
    fixture.stashedHeaders[meta::objectKeyString(newAsset)] = stashed;
    const meta::RecordFieldMap allowed{{"Permission", intField(11)}, {"AssetInspectionPermission", intField(11)}};
    load(newKey, 3);
    load(savedKey, 3);
    // The new asset goes first on purpose: the second run would show it if the parent of the first
    // were carried over.
    fixture.run(commands::newAssetInspectionRecordCommand(), callerWith(newKey, allowed));
    fixture.run(commands::newAssetInspectionRecordCommand(), callerWith(savedKey, allowed));
    ASSERT_EQ(fixture.opened.size(), 2u) << (errors.posted.empty() ? "" : errors.posted[0].message());
    EXPECT_TRUE(store.states.empty()) << "no command record";
    const commands::ObjectRouteRequest &first = fixture.opened[0];
    EXPECT_EQ(first.title, "New Asset Inspection");
    EXPECT_EQ(first.key.typeParameter(), "New Asset Inspection");
    EXPECT_EQ(first.key.objectKey().objecttype(), ObjectType_AssetInspection);
    EXPECT_TRUE(meta::isNewItem(first.key.objectKey()));
    EXPECT_EQ(first.key.parentObjectKey()->timestampvalue().seconds(), newAsset.timestampvalue().seconds());
    const commands::ObjectRouteRequest &second = fixture.opened[1];
    EXPECT_EQ(second.key.parentObjectKey()->int32value(), 3) << "the saved asset, not the earlier new one";
    EXPECT_FALSE(meta::isNewItem(*second.key.parentObjectKey()));
    const auto &inspection = dynamic_cast<const miravolt_api::AssetInspectionEntity &>(*second.newItem);
    EXPECT_EQ(inspection.stdinspectionid(), 31);
    EXPECT_EQ(inspection.attributeid(), 2);
    EXPECT_EQ(inspection.assetid(), 3);
    // The submessage must be present even though nothing is filled in yet, which a plain read of
    // its fields would not reveal.
    EXPECT_TRUE(inspection.record().has_inspection());
}

// Versions are compared number by number: 4.3.10 comes after 4.3.9 and no longer offers the
// commands, although as text it would sort before it.
TEST(InspectionHistories, OfferedBelow4310AndOpenTheirListPages)
{
    const ObjectKey saved = idKey(ObjectType_Asset, 3);
    const ObjectKey made = meta::objectKeyFor(ObjectType_Asset);
    OfflineSwitch offline;
    CreationFixture fixture;
    const auto condition = commands::newListConditionInspectionsCommand();
    const auto defects = commands::newListDefectInspectionsCommand();
    {
        // The block ends this session before the one with the older version is made.
        SessionOf session("4.3.10");
        EXPECT_FALSE(condition->commandAvailable(callerWith(objectRecord(saved))));
        EXPECT_FALSE(defects->commandAvailable(callerWith(objectRecord(saved))));
    }
    SessionOf session("4.3.9");
    EXPECT_TRUE(condition->commandAvailable(callerWith(objectRecord(saved))));
    EXPECT_TRUE(defects->commandAvailable(callerWith(objectRecord(saved))));
    // An asset not yet saved has no condition history online, but offline the command is offered
    // for it. The defect history stays unavailable for such an asset in the offline check.
    EXPECT_FALSE(condition->commandAvailable(callerWith(objectRecord(made))));
    offline.offline = true;
    EXPECT_TRUE(condition->commandAvailable(callerWith(objectRecord(made))));
    EXPECT_FALSE(defects->commandAvailable(callerWith(objectRecord(made))));
    offline.offline = false;

    std::vector<std::pair<std::string, std::string>> routes;
    std::vector<QWidget *> pages;
    // Starts from the dependencies that are current with the fixture in place and replaces
    // showCommand alone, so the list pages still go to the fixture.
    commands::CommandDependencies routing = commands::CommandDependencies::current();
    routing.showCommand = [&](QObject *, meta::RecordKey key, commands::CommandPageWidget page, std::string title)
        -> QCoro::Task<void> {
        routes.emplace_back("/command_" + key.typeParameter(), title);
        // The command hands over a function that makes the page, not a finished widget, so it has
        // to be called here, with no parent, for a page to exist.
        pages.push_back(page(nullptr));
        co_return;
    };
    // Declared after `routes` and `pages`, which its callback captures by reference, so it is gone
    // before they are.
    commands::ScopedCommandDependencies scoped(routing);
    FakeCommandStore store;
    fixture.run(condition, callerWith(objectRecord(saved)));
    fixture.run(defects, callerWith(objectRecord(saved)));
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0], std::make_pair(std::string("/command_list_condition_inspection_history"),
                                        std::string("Condition Inspection History")));
    EXPECT_EQ(routes[1].second, "Defect Inspection History");
    ASSERT_EQ(fixture.listPages.size(), 2u);
    EXPECT_EQ(fixture.listPages[0].title, "Inspection History");
    EXPECT_EQ(fixture.listPages[0].query.findQuery().context(), "AssetConditionHistoriesForAsset");
    EXPECT_EQ(fixture.listPages[0].query.findQuery().parameterobjectkey().int32value(), 3);
    // The two histories differ here: the condition page asks for a refresh and the defect page
    // does not.
    EXPECT_TRUE(fixture.listPages[0].refresh);
    EXPECT_EQ(fixture.listPages[1].query.findQuery().context(), "DefectInspectionsForAsset");
    EXPECT_FALSE(fixture.listPages[1].refresh);
    EXPECT_TRUE(store.states.empty()) << "nothing is sent";
}

} // namespace new_defect_command_test
