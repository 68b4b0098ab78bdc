// The asset deletions against the fixture server: what each sends by API version, the parent's
// branch reloaded from the cached tree, the selected assets' follow-up inside the send, and a
// selection without an asset that deletes nothing.
#include "command_test_support.h"
#include "recording_tree_store.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/delete_commands.h"

#include "meta/runtime/provider.h"
#include "record/controller_seams.h"
#include "record/current_object.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace delete_asset_command_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using miravolt_api::ObjectKey;

ObjectKey asset(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// The expected events splice in this spelling instead of a literal, so a change in how object keys
// print needs no edit in the tests.
std::string text(const ObjectKey &key)
{
    return meta::objectKeyString(key);
}

// Hands the multi-selection commands whatever keys a test assigns, in that order. The id string
// stays "[]" whatever keys holds, so a command that read the string instead of the keys would see
// no selection here.
class Selection final : public record::SelectionSource {
public:
    std::vector<ObjectKey> keys;
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Asset; }
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    std::vector<ObjectKey> selectedObjectKeys() const override { return keys; }
};

// One event list, store.events, is shared by the tree store and the close callback, so a single
// vector comparison fixes both which follow-ups happen and their order. A test connects a session
// first, then sets the selection or the button to press, then calls run.
class DeleteAssetCommandsTest : public ::testing::Test {
protected:
    DeleteAssetCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // The message is recorded before any button is pressed, so asked also shows
                  // dialogs that were cancelled. An action runs only if its label equals press;
                  // with "Cancel" the "Confirm Deletion" action is left unrun.
                  asked.push_back(request.message);
                  for (const auto &[label, action] : request.actions)
                      if (label == press)
                          action();
                  co_return;
              },
              .closeNavigation = [this](QObject *) { store.events.push_back("close"); },
              .workstationMode = [] { return true; },
              // Assets 4 and 5 under 2, 6 under 1; asset 3 is in no cached tree.
              .hierarchyStore = std::make_shared<command_testing::TreeStore>(store.events, std::map<int, int>{{4, 2}, {5, 2}, {6, 1}}),
          })
    {
        // The server is shared by the tests and remembers requests and deletions, so each test
        // starts from a reset one.
        server.reset();
        // The selection is provided on the same context object that run passes to prepareCommand.
        meta::provide<record::SelectionSource>(&context, &selection);
        // The hierarchy focus outlives the fixture, so it is blurred here and again in the
        // destructor; otherwise a focus left by one test could satisfy or spoil the next one's
        // check.
        record::currentHierarchyFocus().blur();
    }
    ~DeleteAssetCommandsTest() override { record::currentHierarchyFocus().blur(); }

    // Calling this again in the same test replaces the session: emplace destroys the old one
    // before it builds the new one with the other API version.
    void connect(std::string version) { session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)}); }

    // Drives a command the way a page would: init produces the form, the callback passes it to
    // prepareCommand with the recording send, and runTask waits for the result.
    void run(const RecordCommandPtr &command, const record::CallerParameters &caller)
    {
        auto running = command->init(caller, [&](FormState form) {
            return command->prepareCommand(&context, std::move(form), command->recordingSend());
        });
        // Success here does not mean that something was deleted. The refused, the cancelled and
        // the empty-selection cases pass this check too, so tests have to look at deletions(),
        // upkeep() and errors for the real outcome.
        const meta::Result<> outcome = testing_support::runTask(std::move(running));
        ASSERT_TRUE(outcome.isSuccess());
    }

    // The requests of AssetService/DeleteAsset, as compact JSON.
    std::vector<std::string> deletions()
    {
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // literally: "int32Value" comes before "objectType" whatever order the request was written
        // in.
        std::vector<std::string> out;
        for (const QJsonValue &call : server.journal(QStringLiteral("AssetService/DeleteAsset")))
            out.push_back(QJsonDocument(call.toObject()["request"].toObject()).toJson(QJsonDocument::Compact).toStdString());
        return out;
    }

    // The store's events without the recording send's own.
    std::vector<std::string> upkeep() const
    {
        return upkeepEvents(store.events);
    }

    // The defaults describe an asset that may be deleted. Changing the status to "Disposed" or the
    // permission to 1 is enough to make the single deletion unavailable.
    static record::CallerParameters editableAsset(int id, std::string status = "Existing", int permission = 11)
    {
        meta::Record record = record_testing::loadedRecord(
            asset(id), {{"Permission", record_testing::integer(permission)}, {"Status", record_testing::text(status)}});
        return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Empty until connect or an emplace in the test, because the API version and the permissions
    // differ from test to test.
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    QObject context;
    Selection selection;
    std::string press = "Confirm Deletion";
    std::vector<std::string> asked;

private:
    // Has to stay the last member. Its initialiser takes store.events, which must already exist,
    // and its callbacks use store, asked and press, which must outlive it; members are destroyed
    // in reverse order, so this one goes first.
    commands::ScopedCommandDependencies m_dependencies;
};

// The key under which the single deletion's own form is cleared and forgotten. It differs from
// objectKey in the record type and in the trailing command name.
std::string commandKey(int id)
{
    return "RecordKey((RecordType.Command," + text(asset(id)) + ",null,null,delete_asset))";
}

// The key of the asset's record itself, which the multi-selection deletion clears and forgets for
// each deleted asset; its last part is empty.
std::string objectKey(int id)
{
    return "RecordKey((RecordType.Object," + text(asset(id)) + ",null,null,))";
}

TEST_F(DeleteAssetCommandsTest, OneAssetIsSentByKeyFrom443ThenItsCachedParentIsReloadedAndFocusedAndThePageClosed)
{
    connect("4.4.3");
    run(commands::newDeleteAssetCommand(), editableAsset(5));
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the deletion of this Asset"});
    ASSERT_EQ(deletions().size(), 1u);
    EXPECT_EQ(deletions()[0], R"({"AssetObjectKeys":[{"int32Value":5,"objectType":"ObjectType_Asset"}]})");
    // Asset 5 lies under 2 in the cached tree, so the load names asset 2. The comparison covers
    // the whole list, so an extra event or another order fails as well.
    EXPECT_EQ(upkeep(), (std::vector<std::string>{"clear " + commandKey(5), "forget " + commandKey(5),
                                                   "load " + text(asset(0)) + " " + text(asset(2)) + " workstation purge",
                                                   "close"}));
    EXPECT_EQ(record::currentHierarchyFocus().current(), meta::RecordKey(meta::RecordType::Object, asset(2)));
    EXPECT_TRUE(errors.posted.empty());
}

TEST_F(DeleteAssetCommandsTest, BelowAPI443TheIdIsSentAndAnAssetInNoCachedTreeIsClosedWithoutAReload)
{
    connect("4.4.2");
    run(commands::newDeleteAssetCommand(), editableAsset(3));
    ASSERT_EQ(deletions().size(), 1u);
    EXPECT_EQ(deletions()[0], R"({"AssetID":3})");
    // The tree map has no entry for 3, so no parent is found and the load step drops out, while
    // the form's clean-up and the closing still happen.
    EXPECT_EQ(upkeep(), (std::vector<std::string>{"clear " + commandKey(3), "forget " + commandKey(3), "close"}));
}

TEST_F(DeleteAssetCommandsTest, ARefusedDeletionPostsItsFailureAndLeavesTreesAndPageAlone)
{
    connect("4.4.3");
    // Asset 2 has children: the server refuses.
    run(commands::newDeleteAssetCommand(), editableAsset(2));
    // The request did go out, so the refusal comes from the server and not from a check in the
    // command.
    EXPECT_EQ(deletions().size(), 1u);
    // The streamed text is evaluated only when the expectation fails, that is when the list has an
    // entry, so front() is not called on an empty vector.
    EXPECT_TRUE(upkeep().empty()) << upkeep().front();
    EXPECT_EQ(errors.posted.size(), 1u);
}

TEST_F(DeleteAssetCommandsTest, OneAssetIsOfferedOnlyWhenEditableAndNotDisposed)
{
    connect("4.4.3");
    const RecordCommandPtr command = commands::newDeleteAssetCommand();
    EXPECT_TRUE(command->commandAvailable(editableAsset(5)));
    EXPECT_FALSE(command->commandAvailable(editableAsset(5, "Disposed")));
    EXPECT_FALSE(command->commandAvailable(editableAsset(5, "Existing", 1)));
    EXPECT_FALSE(commands::newDeleteAssetCommandForMultiSelection()->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));
    EXPECT_TRUE(commands::newDeleteAssetCommandForMultiSelection()->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Asset));
    connect("4.4.2");
    // The single deletion still works below 4.4.3 by sending AssetID, as an earlier test shows;
    // the multi-selection one is expected not to be offered there.
    EXPECT_FALSE(commands::newDeleteAssetCommandForMultiSelection()->commandAvailable(editableAsset(5)));
}

TEST_F(DeleteAssetCommandsTest, SelectedAssetsAreCountedClearedForgottenAndTheirParentsRefreshedOnce)
{
    connect("4.4.3");
    // The action sits between the assets to show that it is filtered out: four keys are selected,
    // but the dialog counts 3 and the request carries no id 2. The page's own asset is 1.
    selection.keys = {asset(5), meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 2}), asset(4), asset(6)};
    run(commands::newDeleteAssetCommandForMultiSelection(), editableAsset(1));
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the deletion of 3 Assets"});
    ASSERT_EQ(deletions().size(), 1u);
    EXPECT_NE(deletions()[0].find(R"("int32Value":6)"), std::string::npos) << deletions()[0];
    EXPECT_EQ(deletions()[0].find(R"("int32Value":2)"), std::string::npos) << deletions()[0];
    // Assets are cleared and forgotten in selection order 5, 4, 6, and only then are parents
    // refreshed. 5 and 4 share parent 2, which is refreshed once; 6 adds parent 1.
    const std::vector<std::string> expected{
        "clear " + objectKey(5), "forget " + objectKey(5), "clear " + objectKey(4), "forget " + objectKey(4),
        "clear " + objectKey(6), "forget " + objectKey(6), "refresh " + text(asset(0)) + " " + text(asset(2)),
        "refresh " + text(asset(0)) + " " + text(asset(1)), "trigger"};
    EXPECT_EQ(upkeep(), expected);

    // The follow-up is the send's: a stored command sent again repeats it.
    server.reset();
    store.events.clear();
    const RecordCommandPtr command = commands::newDeleteAssetCommandForMultiSelection();
    miravolt_api::DeleteAssetCommand again;
    *again.add_assetobjectkeys() = asset(5);
    // The form is built by hand and goes straight to factorySend, without init, dialog or context.
    // The selection still holds four keys, yet the events below name only asset 5, so the
    // follow-up is drawn from the stored command.
    const FormState stored = FormState::fresh(meta::RecordKey(meta::RecordType::Command, asset(5), std::nullopt, std::nullopt, "delete_asset"))
                                 .update(std::make_shared<const miravolt_api::DeleteAssetCommand>(again));
    EXPECT_TRUE(testing_support::runTask(command->factorySend(stored)).isSuccess());
    EXPECT_EQ(upkeep(), (std::vector<std::string>{"clear " + objectKey(5), "forget " + objectKey(5),
                                                   "refresh " + text(asset(0)) + " " + text(asset(2)), "trigger"}));
}

TEST_F(DeleteAssetCommandsTest, OneSelectedAssetAsksTheSingularTextAndASelectionWithoutAnAssetDeletesNothing)
{
    connect("4.4.3");
    selection.keys = {asset(3)};
    run(commands::newDeleteAssetCommandForMultiSelection(), editableAsset(1));
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the deletion of this Asset"});
    EXPECT_EQ(deletions().size(), 1u);

    server.reset();
    asked.clear();
    // With only an action selected there is nothing to confirm, so no dialog appears, and the
    // command does not fall back to the caller's asset 1.
    selection.keys = {meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 2})};
    run(commands::newDeleteAssetCommandForMultiSelection(), editableAsset(1));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(deletions().empty()) << "the page's own asset is not deleted";

    // No reset is needed before this part: the previous one sent nothing, so a request found now
    // could only come from the cancelled run.
    selection.keys = {asset(5)};
    press = "Cancel";
    run(commands::newDeleteAssetCommandForMultiSelection(), editableAsset(1));
    EXPECT_TRUE(deletions().empty());
}

TEST_F(DeleteAssetCommandsTest, AnOrganisationUnitWithoutAHeaderIsNamedByItsFallbackAndItsTreeFollowsInsideTheSend)
{
    session.emplace(server, testing_support::SessionOptions{.knowledgeBasePermission = "PermissionType_Edit"});
    const ObjectKey unit = meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = 3});
    const ObjectKey parent = meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = 1});
    meta::Record record = record_testing::loadedRecord(unit, {});
    // The parent travels in the caller's record key, and the expected drop event and the final
    // focus both name it.
    record::CallerParameters caller{.recordKey = meta::RecordKey(meta::RecordType::Object, unit, std::nullopt, parent, ""),
                                    .record = record};
    const RecordCommandPtr command = commands::newDeleteOrganisationUnitCommand();
    ASSERT_TRUE(command->commandAvailable(caller));
    run(command, caller);
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the deletion of this organisationUnit"});
    EXPECT_EQ(server.journal(QStringLiteral("OrganisationUnitService/DeleteOrganisationUnit")).size(), 1);
    const std::string key = "RecordKey((RecordType.Command," + text(unit) + ",null," + text(parent) + ",delete_organisation_unit))";
    // The tree events come before the form's clear and forget, the reverse of the single asset
    // deletion, because here the tree is updated within the send. No "close" is expected.
    EXPECT_EQ(upkeep(), (std::vector<std::string>{"drop " + text(unit) + " from " + text(parent),
                                                   "refresh " + text(meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = 0})) + " " + text(unit) + " clear",
                                                   "trigger", "clear " + key, "forget " + key}));
    EXPECT_EQ(record::currentHierarchyFocus().current(), meta::RecordKey(meta::RecordType::Object, parent));

    // Deleted already: the server refuses and nothing follows.
    store.events.clear();
    run(command, caller);
    EXPECT_TRUE(upkeep().empty()) << upkeep().front();
    // The count covers both runs, so it also shows that the first, successful deletion posted no
    // error.
    EXPECT_EQ(errors.posted.size(), 1u);
}

} // namespace delete_asset_command_tests
