// The deletions run from the hierarchy editors and list editors, against the fixture server:
// the code list's consequences dialog and its notifications, each member's upkeep of the cached
// trees and the focus, and a restored deletion that holds its outcome and is not sent again.
#include "command_test_support.h"
#include "recording_tree_store.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/delete_code_list_command.h"
#include "commands/delete_commands.h"

#include "api/helpers/info_notification.h"
#include "meta/runtime/provider.h"
#include "meta/settings/session_value.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/boolean_value.h"
#include "record/current_object.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace delete_editor_command_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

ObjectKey key(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

std::string text(const ObjectKey &objectKey)
{
    return meta::objectKeyString(objectKey);
}

// A caller on a node of a tree: its key carries the parent when `parent` is given.
record::CallerParameters node(ObjectType type, int id, std::optional<int> parent = std::nullopt,
                              std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    // loadedRecord() gets the object's key alone, so the caller's record key is built separately
    // below, where the parent has its place.
    meta::Record record = record_testing::loadedRecord(key(type, id), std::move(fields));
    // The parent is given the same object type as the node. Its absence and a parent of 0 or -1
    // are different cases: the latter two still produce a parent key.
    const std::optional<ObjectKey> parentKey = parent ? std::optional(key(type, *parent)) : std::nullopt;
    return record::CallerParameters{.recordKey = meta::RecordKey(meta::RecordType::Object, key(type, id), std::nullopt, parentKey, ""),
                                    .record = record};
}

// Gives the key under which a command's own record is stored: the caller's object, second object
// and parent keys, with the type changed to Command and the command id put last. The parent is
// carried over, so the same node called with and without a parent has two different command keys.
std::string commandKey(const record::CallerParameters &caller, const std::string &id)
{
    const meta::RecordKey &k = caller.recordKey;
    return meta::RecordKey(meta::RecordType::Command, k.objectKey(), k.objectKey2(), k.parentObjectKey(), id).toString();
}

// Runs the deletions against the shared fixture server, with the dialogs, the notifications and
// the tree store replaced by recorders. The setters for the notifications and the code list dialog
// return what was installed before; the fixture keeps it and puts it back in the destructor. A
// test calls connect() first, then run(), and afterwards compares the calls, the upkeep, the
// questions and the focus.
class DeleteEditorCommandsTest : public ::testing::Test {
protected:
    DeleteEditorCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  std::string buttons;
                  for (const auto &[label, action] : request.actions)
                      buttons += (buttons.empty() ? "" : " / ") + label;
                  asked.push_back(request.message + " [" + buttons + "]");
                  // The question is already recorded at this point. A label other than the ones
                  // offered, such as an empty string, presses nothing.
                  for (const auto &[label, action] : request.actions)
                      if (label == press)
                          action();
                  co_return;
              },
              .closeNavigation = [this](QObject *) { store.events.push_back("close"); },
              .workstationMode = [] { return true; },
              // Asset type 4 under 1, resource 3 under 1.
              .hierarchyStore = trees,
          }),
          m_infos(api::setInfoNotificationPoster([this](const api::InfoNotification &info) { infos.push_back(info.message.toStdString()); })),
          m_notifications(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { notifications.push_back(n); })),
          m_dialog(commands::installCodeListDeletionDialog(
              [this](QObject *, std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation) -> QCoro::Task<bool> {
                  // The code list dialog is recorded in its own form, the text followed by the
                  // option title in round brackets, which keeps it apart from the square brackets
                  // of an ordinary question.
                  asked.push_back(confirmation->text() + " (" + confirmation->optionTitle() + ")");
                  if (tick)
                      confirmation->choose();
                  // Ok by itself is not enough: okAnswer() stays false until choose() has been
                  // called, so Ok without the tick ends like Cancel.
                  co_return press == "Ok" && confirmation->okAnswer();
              }))
    {
        // The server is shared between the tests, so deletions made by an earlier one must be
        // undone before this one starts. The hierarchy focus is shared as well and is blurred for
        // the same reason.
        server.reset();
        // The editor is provided under the address of context, so a command finds it only when its
        // caller carries that context. run() sets it.
        meta::provide<commands::ListEditorAccess>(&context, &editor);
        record::currentHierarchyFocus().blur();
    }
    // What the constructor installed captures this, so it has to be replaced while the fixture
    // still exists. The focus and the last entered asset type live outside the fixture and are
    // emptied here, or the next test would start with them.
    ~DeleteEditorCommandsTest() override
    {
        record::currentHierarchyFocus().blur();
        meta::lastEnteredAssetType().reset();
        commands::installCodeListDeletionDialog(std::move(m_dialog));
        meta::setNotificationPoster(std::move(m_notifications));
        api::setInfoNotificationPoster(std::move(m_infos));
    }

    void connect(testing_support::SessionOptions options = {})
    {
        // Editing the knowledge base is allowed unless a test asks for something else, so the
        // other permissions can be tested one by one without repeating this one.
        if (options.knowledgeBasePermission.empty())
            options.knowledgeBasePermission = "PermissionType_Edit";
        // The old session is gone before the new one is built, so the two do not overlap when a
        // test connects a second time.
        session.reset();
        session.emplace(server, options);
    }

    // Takes the command through its init and prepare steps and sends with the command's own send
    // function, so the request really reaches the fixture server.
    void run(const RecordCommandPtr &command, record::CallerParameters caller)
    {
        // Set on this function's copy, so the caller held by the test keeps its own context.
        caller.context = &context;
        auto running = command->init(caller, [&](FormState form) {
            return command->prepareCommand(&context, std::move(form), command->recordingSend());
        });
        const meta::Result<> outcome = testing_support::runTask(std::move(running));
        // A refusal by the server does not make the task fail: the refused deletions below pass
        // this check and show up in errors or notifications instead. A failed ASSERT leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(outcome.isSuccess()) << (outcome.error() && outcome.error()->message() ? *outcome.error()->message() : "");
    }

    // The requests of the method, as compact JSON.
    std::vector<std::string> calls(const char *method)
    {
        // Qt keeps the keys of a JSON object sorted, so the compact text is stable and can be
        // compared as a whole, for example {"CodeListID":2}.
        std::vector<std::string> out;
        for (const QJsonValue &call : server.journal(QString::fromLatin1(method)))
            out.push_back(QJsonDocument(call.toObject()["request"].toObject()).toJson(QJsonDocument::Compact).toStdString());
        return out;
    }

    // The store's and the trees' events without the recording send's own.
    std::vector<std::string> upkeep() const
    {
        return upkeepEvents(store.events);
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Empty until connect() is called.
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    // Writes into the same list as the store, which lets the tests check the order between the
    // two; it must therefore be declared after store. The map leads from a child to its parent by
    // bare id, with no object type: 4 and 3 lie under 1, and 403 lies under 401.
    std::shared_ptr<TreeStore> trees = std::make_shared<TreeStore>(store.events, std::map<int, int>{{4, 1}, {3, 1}, {403, 401}});
    QObject context;
    RecordingListEditor editor;
    // The one label to press in the next dialog. It also decides the code list dialog, where "Ok"
    // accepts.
    std::string press = "Yes";
    bool tick = true;
    std::vector<std::string> asked;
    std::vector<std::string> infos;
    std::vector<meta::UnknownErrorNotification> notifications;

private:
    commands::ScopedCommandDependencies m_dependencies;
    // These three hold what was installed before the fixture, ready for the destructor to put
    // back.
    api::InfoNotificationPoster m_infos;
    meta::NotificationPoster m_notifications;
    commands::CodeListDeletionDialog m_dialog;
};

TEST(CodeListDeletionConfirmationTest, TheKindNamesTheConsequenceAndOkCountsOnlyOnceTicked)
{
    struct Case {
        miravolt_api::CodeListType kind;
        std::string text;
        std::string option;
    };
    // The condition list is the one kind here with wording of its own. An unknown kind and the
    // system kind share the general wording.
    const std::vector<Case> cases{
        {miravolt_api::CodeListType_Condition,
         "When a Condition Code List is deleted, Asset Conditions are recalculated and all references to the Code List are "
         "removed throughout the system.",
         "Delete the Code List and recalculate Asset Conditions"},
        {miravolt_api::CodeListType_Unknown, "When a Code List is deleted all references to the Code List are removed throughout the system.",
         "Continue and remove references to the code"},
        {miravolt_api::CodeListType_System, "When a Code List is deleted all references to the Code List are removed throughout the system.",
         "Continue and remove references to the code"},
    };
    for (const Case &entry : cases) {
        commands::CodeListDeletionConfirmation confirmation(entry.kind);
        EXPECT_EQ(confirmation.text(), entry.text);
        EXPECT_EQ(confirmation.optionTitle(), entry.option);
        EXPECT_FALSE(confirmation.okAnswer()) << "Ok before the option is ticked counts as Cancel";
        // The spy is connected before the first choice. Choosing twice must give one signal, as
        // the second call changes nothing.
        QSignalSpy changed(&confirmation, &commands::CodeListDeletionConfirmation::changed);
        confirmation.choose();
        confirmation.choose();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(confirmation.choice(), commands::ConfirmationChoice::continueAndRemoveReference);
        EXPECT_TRUE(confirmation.okAnswer());
    }
}

TEST_F(DeleteEditorCommandsTest, ACodeListIsDeletedOnceItsConsequenceIsTickedAndTheOutcomeIsShown)
{
    connect({.codesPermission = "PermissionType_Edit"});
    const RecordCommandPtr command = commands::deleteCodeListCommand();
    // The caller has no context yet, so the command finds no editor until the context is set
    // below.
    record::CallerParameters list = node(miravolt_api::ObjectType_Code, 2);
    EXPECT_TRUE(command->commandAvailable(list));
    EXPECT_FALSE(command->commandAvailable(node(miravolt_api::ObjectType_Asset, 2)));
    list.context = &context;
    // The command stays available and is only disabled: whether it can run depends on the kind of
    // list open in the editor, which is read at the time of the question.
    editor.type = miravolt_api::CodeListType_System;
    EXPECT_FALSE(command->commandEnabled(list)) << "the system code lists are not deleted";
    editor.type = miravolt_api::CodeListType_Condition;
    EXPECT_TRUE(command->commandEnabled(list));
    // This node has no context and thus no editor. With no kind to read, the command is not held
    // back.
    EXPECT_TRUE(command->commandEnabled(node(miravolt_api::ObjectType_Code, 2))) << "without an editor";

    // Ok without the option ticked, and Cancel: nothing is sent or shown.
    press = "Ok";
    // The two ways to decline. Ok without the tick fails in okAnswer(), and Cancel fails even
    // though the option has been ticked.
    tick = false;
    run(command, list);
    press = "Cancel";
    tick = true;
    run(command, list);
    EXPECT_TRUE(calls("KnowledgeBaseService/DeleteCodeList").empty());
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(notifications.empty());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "When a Condition Code List is deleted, Asset Conditions are recalculated and all references to the Code List "
                        "are removed throughout the system. (Delete the Code List and recalculate Asset Conditions)");

    press = "Ok";
    run(command, list);
    EXPECT_EQ(calls("KnowledgeBaseService/DeleteCodeList"), std::vector<std::string>{R"({"CodeListID":2})"});
    EXPECT_EQ(infos, std::vector<std::string>{"CodeList deleted successfully"});
    // Success resets the editor, which leaves its kind at Unknown. That is why the next run shows
    // the general wording and no longer the one for condition lists.
    EXPECT_EQ(editor.resets, 1);
    EXPECT_EQ(editor.type, miravolt_api::CodeListType_Unknown);

    // Deleted already: the server refuses, "Delete has failed" is shown and the editor stays.
    run(command, list);
    // The refusal is told through one notification, and the reset count stays at 1, so the editor
    // is left alone when the deletion fails.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(notifications[0].alwaysShow);
    EXPECT_EQ(*notifications[0].error->message(), "Delete has failed");
    EXPECT_EQ(editor.resets, 1);
    EXPECT_EQ(asked.back(), "When a Code List is deleted all references to the Code List are removed throughout the system. "
                            "(Continue and remove references to the code)");

    // The default session has the knowledge-base permission but not the one for codes, so the
    // first does not stand in for the second.
    connect();
    EXPECT_FALSE(command->commandAvailable(list)) << "without the codes permission";
}

TEST_F(DeleteEditorCommandsTest, AnAssetTypeIsNamedInBoldItsParentReloadedAndTheLastEnteredTypeForgotten)
{
    connect({.apiVersion = "4.3.7"});
    const RecordCommandPtr command = commands::deleteAssetTypeCommand();
    // The caller's key has no parent. The parent used below, asset type 1, comes from the tree
    // store, whose map leads from 4 to 1.
    const record::CallerParameters pipe = node(miravolt_api::ObjectType_AssetType, 4);
    EXPECT_TRUE(command->commandAvailable(pipe));
    miravolt_api::AssetTypeEntity entered;
    // The accessor ends in an underscore because typeid is a C++ keyword and protobuf renames such
    // fields.
    entered.set_typeid_(4);
    meta::lastEnteredAssetType().setValue(entered);

    // Declining must leave the last entered type in place too, even though it is the very type
    // that was to be deleted.
    press = "No";
    run(command, pipe);
    EXPECT_TRUE(calls("AssetTypeService/DeleteAssetType").empty());
    EXPECT_TRUE(meta::lastEnteredAssetType().value().has_value());

    press = "Yes";
    run(command, pipe);
    EXPECT_EQ(asked.back(), "Are you sure you want to delete the selected asset type **Pipe**? \r\nNote that if an Type has children, "
                            "they will be deleted as well. [No / Yes]");
    EXPECT_EQ(calls("AssetTypeService/DeleteAssetType").size(), 1u);
    const std::string k = commandKey(pipe, "delete_asset_type");
    // The command record is cleared and forgotten before the tree is touched. Then the branch of
    // the parent is loaded again, under the root with id 0, with the purge mark, and the page is
    // closed at the end. "workstation" appears because the fixture's workstationMode answers true.
    EXPECT_EQ(upkeep(), (std::vector<std::string>{"clear " + k, "forget " + k,
                                                   "load " + text(key(miravolt_api::ObjectType_AssetType, 0)) + " " +
                                                       text(key(miravolt_api::ObjectType_AssetType, 1)) + " workstation purge",
                                                   "close"}));
    // The deleted node can no longer hold the focus, so it moves to the parent.
    EXPECT_EQ(record::currentHierarchyFocus().current(), meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_AssetType, 1)));
    // The entered type was 4, the same as the deleted one, so it is forgotten. The next step
    // deletes 5 while 3 is entered, and 3 stays.
    EXPECT_FALSE(meta::lastEnteredAssetType().value().has_value());

    // Another type leaves the last entered one; a type without a header is named by its id.
    entered.set_typeid_(3);
    meta::lastEnteredAssetType().setValue(entered);
    run(command, node(miravolt_api::ObjectType_AssetType, 5));
    EXPECT_EQ(meta::lastEnteredAssetType().value()->typeid_(), 3);
    run(command, node(miravolt_api::ObjectType_AssetType, 77));
    EXPECT_NE(asked.back().find("**Asset type 77**"), std::string::npos) << asked.back();
}

TEST_F(DeleteEditorCommandsTest, EachEditorDeletionKeepsTheTreesAndTheFocusInStep)
{
    connect({.apiVersion = "4.4.3", .resourcesPermission = "PermissionType_Edit"});
    using namespace miravolt_api;
    // The top of each tree is a key of the tree's own type with id 0. The reloads after deleting
    // an attribute set or a user name it as both root and node, and the focus moves to it.
    const ObjectKey attributeRoot = key(ObjectType_AttributeSet, 0);
    const ObjectKey userRoot = key(ObjectType_User, 0);
    // The attribute set deletion reads the set from a field of the record, so the caller has to
    // carry this message. The last test shows that nothing is sent without it.
    miravolt_api::AttributeSet valves;
    valves.set_attributeid(3);
    struct Case {
        std::string what;
        std::function<RecordCommandPtr()> factory;
        record::CallerParameters caller;
        const char *method;
        std::string request;
        std::vector<std::string> questions;
        // The events after the call; "<key>" stands for the command record key.
        std::vector<std::string> upkeep;
        // Nothing here means that the deletion leaves the focus alone, so it is expected to remain
        // blurred as the loop set it.
        std::optional<meta::RecordKey> focus;
        std::vector<std::string> editorShows = {};
    };
    // The order of the events differs between the commands and is checked exactly. A category
    // clears and forgets its record before the tree is refreshed, whereas a resource type
    // refreshes first. A missing parent cuts the upkeep short: category 3 under 1 is dropped from
    // its parent and moves the focus to 1, while category 2 without a parent is cleared and
    // forgotten and no more. Hierarchy node 402 without a parent has no events at all.
    const std::vector<Case> cases{
        {"attribute set", commands::deleteAttributeSetCommand,
         node(ObjectType_AttributeSet, 3, -1, {{"AttributeSet", std::make_shared<const meta::AttributeSetValue>(std::make_shared<const miravolt_api::AttributeSet>(valves))}}),
         "KnowledgeBaseService/DeleteAttributeSet", R"({"AttributeId":3})", {},
         {"clear <key>", "forget <key>", "load " + text(attributeRoot) + " " + text(attributeRoot) + " workstation purge", "close"},
         meta::RecordKey(meta::RecordType::Object, attributeRoot)},
        {"action category under a parent", commands::deleteActionCategoryCommand, node(ObjectType_ActionCategory, 3, 1),
         "ActionCategoryService/DeleteActionCategory", R"({"CategoryObjectKey":{"int32Value":3,"objectType":"ObjectType_ActionCategory"}})", {},
         {"clear <key>", "forget <key>", "drop " + text(key(ObjectType_ActionCategory, 3)) + " from " + text(key(ObjectType_ActionCategory, 1)),
          "refresh " + text(key(ObjectType_ActionCategory, 0)) + " " + text(key(ObjectType_ActionCategory, 3)) + " clear", "trigger"},
         meta::RecordKey(meta::RecordType::Object, key(ObjectType_ActionCategory, 1))},
        {"action category without a parent", commands::deleteActionCategoryCommand, node(ObjectType_ActionCategory, 2),
         "ActionCategoryService/DeleteActionCategory", R"({"CategoryObjectKey":{"int32Value":2,"objectType":"ObjectType_ActionCategory"}})", {},
         {"clear <key>", "forget <key>"}, std::nullopt},
        {"resource type", commands::deleteResourceTypeCommand,
         node(ObjectType_ResourceL, 3, 1, {{"ResourceDescription", record_testing::text("Electrician")}}), "ResourceService/DeleteResourceType",
         R"({"ResourceObjectKey":{"int32Value":3,"objectType":"ObjectType_ResourceL"}})",
         {"Are you sure you want to delete the resource 'Electrician'?\n\n\nNote that if this resource has children, they will be "
          "deleted as well.\nIn addition, any job tasks which have had this resource or any of its\nchildren assigned to it, and "
          "belong to a Work Order that has not been issued,\nwill have the relevant assignments deleted as well.\n [No / Yes]"},
         {"refresh " + text(key(ObjectType_ResourceL, 0)) + " " + text(key(ObjectType_ResourceL, 3)) + " clear", "trigger", "clear <key>", "forget <key>"},
         meta::RecordKey(meta::RecordType::Object, key(ObjectType_ResourceL, 1)), {text(key(ObjectType_ResourceL, 3))}},
        {"whole user hierarchy", commands::newDeleteUserHierarchyCommand, node(ObjectType_Hierarchy, -6, 0),
         "UserHierarchyService/DeleteUserHierarchy", R"({"UserHierarchyID":-6})",
         {"Please confirm the deletion of this Hierarchy [Cancel / Confirm Deletion]"},
         {"clear RecordKey((RecordType.Object," + text(key(ObjectType_Hierarchy, -6)) + ",null," + text(key(ObjectType_Hierarchy, 0)) + ",))", "trigger"},
         record::NoRecordKey()},
        {"user hierarchy node", commands::newDeleteUserHierarchyCommand, node(ObjectType_Hierarchy, 403, 401),
         "UserHierarchyService/DeleteUserHierarchy", R"({"UserHierarchyID":403})",
         {"Please confirm the deletion of this Hierarchy [Cancel / Confirm Deletion]"},
         {"clear RecordKey((RecordType.Object," + text(key(ObjectType_Hierarchy, 403)) + ",null," + text(key(ObjectType_Hierarchy, 401)) + ",))",
          "update HierarchyStoreKey(ObjectType_Hierarchy, -4)", "trigger"},
         meta::RecordKey(meta::RecordType::Object, key(ObjectType_Hierarchy, 401))},
        {"user hierarchy node without a parent", commands::newDeleteUserHierarchyCommand, node(ObjectType_Hierarchy, 402),
         "UserHierarchyService/DeleteUserHierarchy", R"({"UserHierarchyID":402})",
         {"Please confirm the deletion of this Hierarchy [Cancel / Confirm Deletion]"}, {}, std::nullopt},
        {"user account", commands::deleteUserOrGroupCommand, node(ObjectType_User, 2), "AccountService/DeleteAccount",
         R"({"AccountObjectKey":{"int32Value":2,"objectType":"ObjectType_User"}})", {},
         {"clear <key>", "forget <key>", "load " + text(userRoot) + " " + text(userRoot) + " workstation purge inactive"},
         meta::RecordKey(meta::RecordType::Object, userRoot), {text(key(ObjectType_None, 0))}},
    };
    // The tree that holds the user hierarchy nodes. Deleting node 403 updates the store of this
    // root, which is where the -4 in that row comes from.
    trees->root = meta::RecordKey(meta::RecordType::Object, key(ObjectType_Hierarchy, -4));
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.what);
        // Picks the label from the expected question: "Yes" when it ends in [No / Yes], as for the
        // resource type, and "Confirm Deletion" otherwise. For a row without a question the label
        // plays no part, and the emptiness check keeps questions[0] from being read.
        press = entry.questions.empty() || !entry.questions[0].ends_with("[No / Yes]") ? "Confirm Deletion" : "Yes";
        // Each row needs fresh server data and an empty journal. The two category rows call the
        // same method, so the second would otherwise find two requests where it expects one.
        server.reset();
        store.events.clear();
        asked.clear();
        editor.current.clear();
        record::currentHierarchyFocus().blur();
        const RecordCommandPtr command = entry.factory();
        ASSERT_TRUE(command->commandAvailable(entry.caller));
        run(command, entry.caller);
        // Lets queued Qt events run before the checks, so that work a command has left to the
        // event loop is counted.
        testing_support::processPendingEvents();
        EXPECT_EQ(calls(entry.method), std::vector<std::string>{entry.request});
        EXPECT_EQ(asked, entry.questions);
        std::vector<std::string> expected;
        for (std::string event : entry.upkeep) {
            // Swaps the placeholder for the real command key. For "clear <key>" the match starts
            // at 6, and 5 is the length of the placeholder. The event is a copy, so the table
            // stays as it is.
            if (const auto at = event.find("<key>"); at != std::string::npos)
                event.replace(at, 5, commandKey(entry.caller, command->id()));
            expected.push_back(event);
        }
        EXPECT_EQ(upkeep(), expected);
        // An unset focus is compared as NoRecordKey, the value a blurred focus gives.
        EXPECT_EQ(record::currentHierarchyFocus().current(), entry.focus.value_or(record::NoRecordKey()));
        EXPECT_EQ(editor.current, entry.editorShows);
        EXPECT_TRUE(errors.posted.empty());
    }
}

TEST_F(DeleteEditorCommandsTest, ARefusedEditorDeletionLeavesTreesFocusRecentItemsAndPageAlone)
{
    connect({.resourcesPermission = "PermissionType_Edit"});
    // Nothing of these ids is in the demo: each call is refused.
    const std::vector<std::pair<std::function<RecordCommandPtr()>, record::CallerParameters>> refused{
        {commands::deleteActionCategoryCommand, node(miravolt_api::ObjectType_ActionCategory, 90, 1)},
        {commands::deleteUserOrGroupCommand, node(miravolt_api::ObjectType_Group, 90)},
        {commands::newDeleteUserHierarchyCommand, node(miravolt_api::ObjectType_Hierarchy, 90, 401)},
        {commands::deleteAssetTypeCommand, node(miravolt_api::ObjectType_AssetType, 90)},
    };
    press = "Yes";
    for (const auto &[factory, caller] : refused) {
        // The hierarchy deletion asks with Confirm Deletion and the asset type deletion with Yes.
        // A wrong label would end the run before the call, and then there would be no refusal to
        // test.
        press = factory().get()->id() == "delete_hierarchy" ? "Confirm Deletion" : "Yes";
        run(factory(), caller);
    }
    EXPECT_TRUE(upkeep().empty()) << upkeep().front();
    EXPECT_EQ(record::currentHierarchyFocus().current(), record::NoRecordKey());
    // One report for each refused call, four in total. The count also shows that each run got as
    // far as the server.
    EXPECT_EQ(errors.posted.size(), refused.size());
}

TEST_F(DeleteEditorCommandsTest, ARestoredDeletionHoldingItsOutcomeIsNotSentAgain)
{
    connect({.resourcesPermission = "PermissionType_Edit", .codesPermission = "PermissionType_Edit"});
    // Each row names the start of an event or message that appears only after a success, for
    // example "forget", which matches "forget RecordKey(...".
    struct Case {
        RecordCommandPtr command;
        ObjectKey object;
        std::string press;
        std::string afterSuccess;
    };
    const std::vector<Case> cases{
        {commands::deleteAttributeSetCommand(), key(miravolt_api::ObjectType_AttributeSet, 3), "", "close"},
        {commands::deleteActionCategoryCommand(), key(miravolt_api::ObjectType_ActionCategory, 3), "", "forget"},
        {commands::deleteResourceTypeCommand(), key(miravolt_api::ObjectType_ResourceL, 3), "Yes", "forget"},
        {commands::deleteCodeListCommand(), key(miravolt_api::ObjectType_Code, 2), "Ok", "CodeList deleted successfully"},
        {commands::deleteUserOrGroupCommand(), key(miravolt_api::ObjectType_User, 2), "", "load"},
    };
    int sends = 0;
    // Answers with success and counts. A command that sent again would be noticed by the count,
    // and also by the upkeep appearing after a held failure.
    const commands::SendFunction send = [&sends](FormState) -> QCoro::Task<SendResult> {
        ++sends;
        co_return SendResult::empty();
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.command->id());
        press = entry.press;
        const meta::RecordKey recordKey(meta::RecordType::Command, entry.object, std::nullopt, std::nullopt, entry.command->id());
        const FormState fresh = FormState::fresh(recordKey);
        // The same fresh form is given a failed outcome first and a successful one second.
        // prepareCommand() is called directly, without init(), so the command has nothing but the
        // form to go by.
        for (const bool succeeded : {false, true}) {
            store.events.clear();
            infos.clear();
            notifications.clear();
            const SendResult held = succeeded ? SendResult::empty() : SendResult(serverFailure());
            testing_support::runTask(entry.command->prepareCommand(&context, fresh.withResult(held), send));
            // The code list deletion announces its success as an information message and the
            // others through the store, so both are gathered into one list before the search.
            std::vector<std::string> seen = upkeep();
            seen.insert(seen.end(), infos.begin(), infos.end());
            const bool followed = std::ranges::any_of(seen, [&](const std::string &e) { return e.starts_with(entry.afterSuccess); });
            // Works in both directions: the upkeep must follow a held success and must be missing
            // after a held failure.
            EXPECT_EQ(followed, succeeded) << (seen.empty() ? "" : seen.front());
        }
    }
    EXPECT_EQ(sends, 0);
    // A second check on the server's side, which would also show a request that had gone round the
    // counting function.
    EXPECT_TRUE(server.journal(QStringLiteral("KnowledgeBaseService/DeleteCodeList")).isEmpty());
}

TEST_F(DeleteEditorCommandsTest, AResourceTypeAnsweredNoOrACallerWithoutItsFieldSendsNothing)
{
    connect({.resourcesPermission = "PermissionType_Edit"});
    press = "No";
    run(commands::deleteResourceTypeCommand(),
        node(miravolt_api::ObjectType_ResourceL, 3, 1, {{"ResourceDescription", record_testing::text("Electrician")}}));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(calls("ResourceService/DeleteResourceType").empty());
    EXPECT_TRUE(upkeep().empty()) << upkeep().front();

    // Without the field the command reads, the run ends with the framework's report, before
    // any dialog.
    asked.clear();
    press = "Yes";
    // Both callers lack the field their command reads: ResourceDescription for the resource type,
    // AttributeSet for the attribute set.
    const std::vector<std::pair<RecordCommandPtr, record::CallerParameters>> unread{
        {commands::deleteResourceTypeCommand(), node(miravolt_api::ObjectType_ResourceL, 3, 1)},
        {commands::deleteAttributeSetCommand(), node(miravolt_api::ObjectType_AttributeSet, 3, -1)},
    };
    for (const auto &[command, caller] : unread) {
        SCOPED_TRACE(command->id());
        // Written out here because run() asserts success, and these runs are expected to end with
        // a report.
        auto running = command->init(caller, [&](FormState form) {
            return command->prepareCommand(&context, std::move(form), command->recordingSend());
        });
        const meta::Result<> outcome = testing_support::runTask(std::move(running));
        // The report may come as the task's own failure or as a posted error, and both are
        // accepted.
        EXPECT_TRUE(outcome.isFailure() || !errors.posted.empty());
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(calls("ResourceService/DeleteResourceType").empty());
    EXPECT_TRUE(calls("KnowledgeBaseService/DeleteAttributeSet").empty());
}

} // namespace delete_editor_command_tests
