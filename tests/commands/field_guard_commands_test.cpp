// The intent-to-change commands that guard a field: whether the field may be edited, the
// save-first message, the API gate of the asset type and the staff gate of the parent fields,
// through the field command registry as the form asks it.
#include "command_test_support.h"
#include "field_guard_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/field_guard_commands.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/runtime/async.h"
#include "meta/records/field_state.h"
#include "meta/settings/session_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/string_value.h"
#include "record/attribute_set.h"
#include "record/object_record_model.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <optional>

namespace field_guard_commands_test {

using namespace command_testing;
using miravolt_api::ObjectType;

miravolt_api::ObjectKey keyOf(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// One guarded field and what its command is expected to say. The factory is a plain function
// pointer, so a test can make the command directly as well as find it in the registry.
struct Guarded {
    commands::FieldCommand (*factory)();
    std::string id;
    ObjectType type;
    std::string path;
    // A key field (the standard action) rather than a hierarchy field.
    bool key = false;
    std::string message;
    // Set on the two ParentID rows. Their commands are expected to keep the field closed for the
    // session's user even when nothing else stands in the way.
    bool staffOnly = false;
};

// The order matters: other tests take the asset type with `front()`, the standard action with
// index 5 and the category with `back()`. A row added anywhere has to keep those three positions
// valid. The table is static, so references into it stay good for the whole run.
const std::vector<Guarded> &guardedFields()
{
    static const std::vector<Guarded> rows{
        {commands::newChangeAssetTypeCommand, "change_asset_type", miravolt_api::ObjectType_Asset, "TypeID", false,
         "You must save your changes before changing the Asset Type"},
        {commands::newMoveAssetFieldCommand, "move_asset", miravolt_api::ObjectType_Asset, "ParentID", false,
         "You must save your changes before moving an Asset", true},
        {commands::newMoveAssetTypeFieldCommand, "move_asset_type", miravolt_api::ObjectType_AssetType, "ParentID", false,
         "You must save your changes before moving an Asset Type", true},
        {commands::newMoveDefectCommand, "move_defect", miravolt_api::ObjectType_Defect, "AssetID", false,
         "You must save your changes before moving an Defect"},
        {commands::newMoveActionCommand, "move_action", miravolt_api::ObjectType_Action, "AssetID", false,
         "You must save your changes before moving an Action"},
        {commands::newApplyStandardActionCommand, "apply_standard_action", miravolt_api::ObjectType_Action, "StdActionID",
         true, "You must save your changes before applying a Standard Action"},
        {commands::newChangeActionCategoryCommand, "change_action_category", miravolt_api::ObjectType_Action,
         "ActionCategory", false, "You must save your changes before changing the Action Category"},
    };
    return rows;
}

// The key is an asset's whatever the row's field refers to; the guards are told apart by the class
// of the value, not by the type inside the key. The category test below relies on this when it
// expects an Asset key.
meta::ValuePtr referenceTo(const Guarded &row, int id)
{
    auto key = std::make_shared<const miravolt_api::ObjectKey>(keyOf(miravolt_api::ObjectType_Asset, id));
    if (row.key)
        return std::make_shared<const meta::KeyValue>(key);
    return std::make_shared<const meta::HierarchyValue>(key);
}

// An open record of the row's type holding the guarded field and a description.
struct OpenRecord {
    // Keeps a reference to the row, which therefore must outlive this object. The guarded field
    // starts with a reference to id 2 in a record with id 3, and both fields share one controller,
    // so a change to one is visible from the other.
    explicit OpenRecord(const Guarded &row)
        : guarded(row),
          controller(testing_support::FakeRecordController::withFields(
              {{row.path, referenceTo(row, 2)}, {"Description", std::make_shared<const meta::StringValue>("Pump")}},
              keyOf(row.type, 3))),
          feed(controller),
          field(fieldOf(row.type, row.path, row.key ? "Key" : "Hierarchy"), controller),
          description(fieldOf(row.type, "Description", "String"), controller)
    {
    }

    const Guarded &guarded;
    // Declared ahead of the feed and the two fields, which are all built from it.
    std::shared_ptr<testing_support::FakeRecordController> controller;
    testing_support::ScopedRecordStateFeed feed;
    meta::FieldState field;
    meta::FieldState description;
};

class FieldGuardCommandsTest : public ::testing::Test {
protected:
    // The dialog hook answers at once and only stores the request, so a guard that shows a message
    // goes on without waiting for a user.
    FieldGuardCommandsTest()
        : m_dependencies({.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
              shown.push_back(request);
              co_return;
          }})
    {
        // A version above the asset type's limit, so tests that do not care about the API gate are
        // not stopped by it.
        connect("4.4.3");
    }

    void connect(std::string version)
    {
        // The old session is gone before the new one is built, so two never exist at the same
        // time.
        session.reset();
        session.emplace(testing_support::FixtureServer::shared(), testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    // Whether the form lets the field start editing, as its inputs ask.
    bool mayEdit(meta::FieldState &state)
    {
        // The full path: the registry is searched for the field's guard, whose availability and
        // enablement are checked before its intent is asked.
        return testing_support::runTask(commands::shouldStartEditingRecordField(commands::fieldCommandRegistry(), &context, state));
    }

    // Calls the intent directly, past the availability and enablement checks. This is how the
    // save-first rule can be tested on the staff-only rows, which `mayEdit` refuses before the
    // intent matters.
    bool intent(const Guarded &row, meta::FieldState &state)
    {
        return testing_support::runTask(row.factory().fields().intentToChange(&context, state));
    }

    std::optional<testing_support::FixtureSession> session;
    std::vector<commands::MessageDialogRequest> shown;
    QObject context;

private:
    // Declared last so that it is destroyed first, while `shown`, which its hook writes to, still
    // exists.
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(FieldGuardCommandsTest, AGuardedFieldWaitsUntilTheOtherChangesAreSaved)
{
    for (const Guarded &row : guardedFields()) {
        SCOPED_TRACE(row.id);
        shown.clear();
        OpenRecord open(row);
        const std::optional<commands::FieldCommand> found =
            commands::selectIntentToChangeFieldCommand(commands::fieldCommandRegistry(), open.field);
        ASSERT_TRUE(found) << "the registry holds the field's guard";
        EXPECT_EQ(found->id(), row.id);
        EXPECT_FALSE(commands::selectIntentToChangeFieldCommand(commands::fieldCommandRegistry(), open.description))
            << "other fields are not guarded";

        // Nothing pending: editing starts silently.
        EXPECT_TRUE(intent(row, open.field));
        EXPECT_TRUE(shown.empty());

        // Another field pending, this one unchanged: the message with one "Ok", no editing.
        open.description.performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>("Pump A")));
        // Makes sure the description's change is seen through the guarded field's record. Without
        // it the refusal below could not be put down to a pending change.
        ASSERT_FALSE(open.field.record().changes().empty());
        EXPECT_FALSE(intent(row, open.field));
        // Stops here if no message came, since the next lines index into the list.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, row.message);
        ASSERT_EQ(shown[0].actions.size(), 1u);
        EXPECT_EQ(shown[0].actions[0].first, "Ok");

        // This field pending too: editing starts silently.
        open.field.performUpdate(meta::makeUpdate(referenceTo(row, 4)));
        // The guard looks at whether its own field has changed, not just at whether the record
        // has: with the reference moved from 2 to 4, the description's pending change no longer
        // blocks it.
        EXPECT_TRUE(intent(row, open.field));
        EXPECT_EQ(shown.size(), 1u);

        // The form asks the same through the registry; the parent fields open for maker staff
        // with the features in development on only, which the demo user is not.
        EXPECT_EQ(mayEdit(open.field), !row.staffOnly);
        EXPECT_EQ(shown.size(), 1u);
    }
}

TEST_F(FieldGuardCommandsTest, BelowApi434TheAssetTypeCannotBeEdited)
{
    const Guarded &type = guardedFields().front();
    // The two versions lie on either side of the limit: 4.3.3 is refused and 4.3.4 is the first
    // one allowed.
    for (const auto &[version, editable] : std::vector<std::pair<std::string, bool>>{{"4.3.3", false}, {"4.3.4", true}}) {
        SCOPED_TRACE(version);
        // Comes before the record is opened. The record of the previous round has already been
        // destroyed at the end of the loop body, so none is open while the session changes.
        connect(version);
        OpenRecord open(type);
        EXPECT_EQ(mayEdit(open.field), editable);
        // The version gate refuses without a message, unlike the save-first rule.
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(FieldGuardCommandsTest, AReadOnlyOrOtherKindOfFieldIsNotGuarded)
{
    // The standard action guard takes key values only, the others hierarchy values only.
    Guarded category = guardedFields().back();
    // Flipping `key` on a copy of the row gives the field the wrong class of value: a KeyValue
    // where the category guard takes a HierarchyValue. The copy is a local declared before the
    // record that refers to it.
    category.key = true;
    OpenRecord open(category);
    EXPECT_FALSE(commands::newChangeActionCategoryCommand().commandAvailable(open.field));
    Guarded standard = guardedFields()[5];
    standard.key = false;
    OpenRecord hierarchy(standard);
    EXPECT_FALSE(commands::newApplyStandardActionCommand().commandAvailable(hierarchy.field));
}

TEST_F(FieldGuardCommandsTest, AReactionKeepsTheFieldStateAndItsFailureIsShownForTheRecord)
{
    RecordedErrors errors;
    commands::FieldCommandFields fields;
    fields.id = "late_failure";
    fields.applicableAttributes = {commands::wildcardAttribute()};
    fields.commandAvailable = [](const meta::FieldState &) { return true; };
    // Holds the reaction at its first step until the test completes it, which leaves time to let
    // go of the field state in between.
    auto gate = std::make_shared<meta::Completion<>>();
    // The state is a by-value parameter, so the coroutine's frame holds its own share of it across
    // the wait. Taken by reference it would dangle after the caller's block ends.
    fields.react = [gate](QObject *, std::shared_ptr<meta::FieldState> state) -> QCoro::Task<void> {
        co_await *gate;
        state->undo();
        throw std::runtime_error("the reaction broke");
    };
    const record::FieldCommandEntry entry = commands::fieldCommandEntry(commands::FieldCommand(std::move(fields)));
    const Guarded &row = guardedFields().front();
    OpenRecord open(row);
    // Gives the reaction a pending change to undo, which the last check uses as proof that it
    // reached the record.
    open.field.performUpdate(meta::makeUpdate(referenceTo(row, 4)));
    {
        // The controller's state goes once the run has started; the reaction holds its own.
        auto state = std::make_shared<meta::FieldState>(open.field.field(), open.controller);
        ASSERT_TRUE(entry.run);
        // The pointer is moved in, so the test keeps no share of it. After this block only the
        // running reaction can keep the state alive.
        entry.run(nullptr, std::move(state));
    }
    // Still waiting at the gate, so no failure has come up yet.
    EXPECT_TRUE(errors.posted.empty());
    gate->complete();
    // Lets work queued on the event loop finish before the errors are counted.
    testing_support::processPendingEvents();
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_NE(errors.posted[0].message().find("the reaction broke"), std::string::npos);
    EXPECT_EQ(errors.posted[0].key, open.field.record().recordKey());
    // The change may be absent or of type none; both mean that `undo` took effect before the
    // throw.
    EXPECT_FALSE(open.field.change() && open.field.change()->type() != meta::ChangeType::none) << "it ran on a live state";
}

TEST_F(FieldGuardCommandsTest, AChangedCategorySwitchesTheFormToItsAttributeSetAndSendsNothing)
{
    const Guarded &category = guardedFields().back();
    OpenRecord open(category);
    const meta::RecordKey key(meta::RecordType::Object, keyOf(miravolt_api::ObjectType_Action, 3));
    // Wraps the open record's controller and adds the object model the action needs, under the
    // same key, Action 3. The change made through `open.field` is therefore seen by `field` too.
    auto controller = std::make_shared<ControllerWithModel>(open.controller, key);
    meta::FieldState field(fieldOf(category.type, category.path, "Hierarchy"), controller);
    open.field.performUpdate(meta::makeUpdate(referenceTo(category, 7)));
    // The shared server's journal may already hold calls from the session, so the test compares
    // the count before and after rather than expecting zero.
    const int calls = int(testing_support::FixtureServer::shared().journal().size());

    // Uses `run`, the reaction to a change already made, and not the intent that is asked before
    // editing.
    const meta::Result<> ran = commands::newChangeActionCategoryCommand().run(&context, field);
    ASSERT_TRUE(ran.isSuccess());
    const std::optional<record::AttributeSetKey> set = controller->objectModel().attributeSetKey();
    ASSERT_TRUE(set);
    // The set is named by the record's type and the new value's key. That key is Asset 7 because
    // `referenceTo` builds asset keys for all rows.
    EXPECT_EQ(*set, record::AttributeSetKey(miravolt_api::ObjectType_Action, keyOf(miravolt_api::ObjectType_Asset, 7)));
    EXPECT_TRUE(controller->objectModel().reloadRequired()) << "the next build loads the new attribute set's form";
    EXPECT_EQ(int(testing_support::FixtureServer::shared().journal().size()), calls) << "no call";
    EXPECT_TRUE(shown.empty());
}

TEST_F(FieldGuardCommandsTest, AChangedContractorClearsTheSubContractorAndADiscardedOneDiscardsItsChange)
{
    auto controller = testing_support::FakeRecordController::withFields(
        {{"ContractorID", std::make_shared<const meta::StringValue>("1")},
         {"SubContractorID", std::make_shared<const meta::StringValue>("7")}},
        keyOf(miravolt_api::ObjectType_Action, 3));
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState contractor(fieldOf(miravolt_api::ObjectType_Action, "ContractorID", "String"), controller);
    meta::FieldState subContractor(fieldOf(miravolt_api::ObjectType_Action, "SubContractorID", "String"), controller);
    const std::optional<commands::FieldCommand> found =
        commands::selectIntentToChangeFieldCommand(commands::fieldCommandRegistry(), contractor);
    ASSERT_TRUE(found);
    // The id is put together from the attribute the command watches and the field it clears.
    EXPECT_EQ(found->id(), "clear_dependent(AttributeReference(Action,ContractorID), SubContractorID)");
    EXPECT_TRUE(testing_support::runTask(found->fields().intentToChange(&context, contractor))) << "editing always starts";
    // Looks the change up in the controller's state by field name, so the result is read from the
    // record and not from the field object the test itself updated.
    const auto changeOf = [&](const std::string &name) { return controller->state->objectRecord().changes()[name]; };

    // A new contractor and a cleared one must have the same effect. The sub-contractor is set to
    // "8" in each round, so the command has to replace a pending update and not just fill an empty
    // place; this also wipes the cleared change left by the first round.
    for (const meta::ChangePtr &change : {meta::makeUpdate(std::make_shared<const meta::StringValue>("2")), meta::makeCleared()}) {
        SCOPED_TRACE(change->toString());
        subContractor.performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>("8")));
        contractor.performUpdate(change);
        ASSERT_TRUE(found->run(&context, contractor).isSuccess());
        ASSERT_TRUE(changeOf("SubContractorID"));
        EXPECT_EQ(changeOf("SubContractorID")->type(), meta::ChangeType::cleared);
    }
    // The contractor's change discarded: the sub-contractor's goes too.
    contractor.performUpdate(meta::makeNoChange());
    ASSERT_TRUE(found->run(&context, contractor).isSuccess());
    // Discarding leaves no change at all, or one of type none. A cleared change would be wrong
    // here, as saving it would empty the stored "7".
    EXPECT_FALSE(changeOf("SubContractorID") && changeOf("SubContractorID")->type() != meta::ChangeType::none);
    EXPECT_TRUE(shown.empty());
}

TEST_F(FieldGuardCommandsTest, WhatANewInspectionIsGivenIsRememberedForTheNextOne)
{
    // These values outlive a single test, so they are reset here against leftovers and again at
    // the end for the tests that follow.
    meta::resetSessionValues();
    // The key has no id, which makes this a new record; the one opened further down has id 3.
    auto controller = testing_support::FakeRecordController::withFields(
        {{"Inspection.Inspector", std::make_shared<const meta::StringValue>("")},
         {"Inspection.InspectorOrganisation", std::make_shared<const meta::StringValue>("")},
         {"Inspection.InspectionType", std::make_shared<const meta::IntegerValue>(1)}},
        meta::objectKeyFor(miravolt_api::ObjectType_Asset));
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState inspector(fieldOf(miravolt_api::ObjectType_Asset, "Inspection.Inspector", "String"), controller);
    meta::FieldState organisation(fieldOf(miravolt_api::ObjectType_Asset, "Inspection.InspectorOrganisation", "String"),
                                  controller);
    meta::FieldState type(fieldOf(miravolt_api::ObjectType_Asset, "Inspection.InspectionType", "Code"), controller);
    // Uses EXPECT and not ASSERT because a fatal assertion returns void, which a lambda with a
    // result cannot do. The callers test the answer before they use it, since it may be empty.
    const auto captureOf = [&](meta::FieldState &state, const std::string &id) {
        const std::optional<commands::FieldCommand> found =
            commands::selectOnCaptureFieldCommand(commands::fieldCommandRegistry(), state);
        EXPECT_TRUE(found && found->id() == id) << id;
        EXPECT_TRUE(found && found->commandAvailable(state)) << id << " on a new record";
        return found;
    };

    inspector.performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>("Ann")));
    organisation.performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>("Grid Co")));
    type.performUpdate(meta::makeUpdate(std::make_shared<const meta::IntegerValue>(4)));
    // Passes the value just entered straight to the capture, so "Ann" and not the stored empty
    // text is what should be remembered.
    if (auto found = captureOf(inspector, "remember_inspector_on_change"))
        found->fields().onCapture(inspector.getCurrentValue());
    if (auto found = captureOf(organisation, "remember_inspector_organisation_on_change"))
        found->fields().onCapture(organisation.getCurrentValue());
    if (auto found = captureOf(type, "remember_inspection_type_on_change"))
        found->fields().onCapture(type.getCurrentValue());
    EXPECT_EQ(meta::lastEnteredInspector().value(), std::optional<std::string>("Ann"));
    EXPECT_EQ(meta::lastEnteredInspectorOrganisation().value(), std::optional<std::string>("Grid Co"));
    // The entered 4, not the 1 the record started with.
    EXPECT_EQ(meta::lastEnteredInspectionType().value(), std::optional<int>(4));

    // A saved inspection's text field is not remembered; its code field is.
    auto saved = testing_support::FakeRecordController::withFields(
        {{"Inspection.Inspector", std::make_shared<const meta::StringValue>("Bo")},
         {"Inspection.InspectionType", std::make_shared<const meta::IntegerValue>(2)}},
        keyOf(miravolt_api::ObjectType_Asset, 3));
    testing_support::ScopedRecordStateFeed savedFeed(saved);
    meta::FieldState savedInspector(fieldOf(miravolt_api::ObjectType_Asset, "Inspection.Inspector", "String"), saved);
    meta::FieldState savedType(fieldOf(miravolt_api::ObjectType_Asset, "Inspection.InspectionType", "Code"), saved);
    // Only availability is checked here: without it the capture would not be offered for the saved
    // inspector "Bo", while the inspection type's capture stays available on the same record.
    EXPECT_FALSE(commands::newRememberInspectorOnChangeCommand().commandAvailable(savedInspector));
    EXPECT_TRUE(commands::newRememberInspectionTypeOnChangeCommand().commandAvailable(savedType));
    meta::resetSessionValues();
}

} // namespace field_guard_commands_test
