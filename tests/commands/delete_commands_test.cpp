// The delete commands that confirm, send, clear, forget and close: what each sends and asks,
// when each is offered, and that a cancelled confirmation or a failed send changes nothing.
#include "command_system_settings.h"
#include "command_test_support.h"
#include "recording_tree_store.h"
#include "query_session.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/delete_actions_record_command.h"
#include "commands/delete_commands.h"

#include "meta/settings/settings_service.h"
#include "meta/runtime/provider.h"
#include "record/controller_seams.h"
#include "record/object_state.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/system.pb.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace delete_command_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;
using miravolt_api::ObjectType;

// Builds the parameters of a command called on one loaded record. The record key is read from the
// record itself, so the two agree. No context is set, so a command that looks something up through
// its page finds nothing there unless the test fills the context in, as onPage() does further
// down.
record::CallerParameters caller(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// The action deletion needs Permission 11: the availability cases below refuse the same kind of
// action when the field holds 1. A defect or a request is offered without the field, so those
// tests use caller() directly.
record::CallerParameters editable(ObjectType type, int id)
{
    return caller(type, id, {{"Permission", record_testing::integer(11)}});
}

// Runs a delete command without a server. The dialog, the closing of the page and the send are
// lambdas that write down what happened, and the tests compare those records. The send, the close
// and the store's events go into the single list store.events, so their order can be checked. The
// lambdas read pressing and answer at the moment they run, so a test sets both before it calls
// prepare().
class DeleteCommandsTest : public ::testing::Test {
protected:
    DeleteCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // Joins the labels in the order they are offered, so Cancel followed by Confirm
                  // Deletion is recorded as "[Cancel / Confirm Deletion]". The separator is left
                  // out while the string is empty, which is the case before the first label.
                  std::string buttons;
                  for (const auto &[label, action] : request.actions)
                      buttons += (buttons.empty() ? "" : " / ") + label;
                  asked.push_back(request.message + " [" + buttons + "]");
                  // The question is recorded before a button is pressed, so it appears in asked
                  // even when no label matches. Without a match no action runs, and the dialog
                  // ends as if the user had dismissed it.
                  for (const auto &[label, action] : request.actions)
                      if (std::ranges::find(pressing, label) != pressing.end())
                          action();
                  co_return;
              },
              .closeNavigation = [this](QObject *) { store.events.push_back("close"); },
              .hierarchyStore = std::make_shared<TreeStore>(store.events, std::map<int, int>{}),
          })
    {
        // The version the tests run on by default. A test that needs another version or another
        // user connects again, which replaces this one.
        session.connectOffline({.apiVersion = "4.4.3"});
    }
    // The settings are put in through a free function and not through a member, so they are
    // emptied here to keep one test's administrator setting from reaching the next test.
    ~DeleteCommandsTest() override { systemSettings({}); }

    // Runs the command's prepare step for the caller; the send records the command's text form
    // and answers `answer`.
    void prepare(const RecordCommandPtr &command, const record::CallerParameters &parameters, QObject *context = nullptr)
    {
        // The lambdas take command and context by reference. That holds because runTask() below
        // carries the task to its outcome before prepare() returns.
        auto run = command->init(parameters, [&](FormState form) {
            return command->prepareCommand(context, std::move(form), [this](FormState form) -> QCoro::Task<SendResult> {
                // The form must hold its command message by now, since it is dereferenced. The
                // text form ends each field with a line break, so deleting defect 7 is recorded as
                // "DefectID: 7" plus a newline.
                sent.push_back(wire::textForm(*form.command()));
                store.events.push_back("send");
                // The member is copied, not moved, so an answer set once serves the following runs
                // until the test changes it.
                co_return answer;
            });
        });
        const meta::Result<> outcome = testing_support::runTask(std::move(run));
        // Written on failure and left alone on success, so one check for an empty string after
        // several runs covers all of them. An error without a message becomes "failed", which
        // keeps it distinct from success.
        if (outcome.isFailure())
            failure = outcome.error() && outcome.error()->message() ? *outcome.error()->message() : "failed";
    }

    query_testing::ConnectedSession session;
    FakeCommandStore store;
    testing_support::FakeRecordStore records;
    // The buttons the user presses wherever they are offered.
    std::vector<std::string> pressing{"Confirm Deletion", "Delete", "Yes"};
    // An empty result counts as a send that succeeded. Tests replace it with one that holds an Err
    // to have the deletion refused.
    SendResult answer = SendResult::empty();
    // The dialogs in the order shown, each as its message and its buttons. prepare() empties
    // neither this list nor sent nor the events, so a test with several runs clears them itself or
    // looks at the last entry.
    std::vector<std::string> asked;
    std::vector<std::string> sent;
    std::string failure;

private:
    // Declared after the other members because its initialiser hands store.events to the tree
    // store and its lambdas use asked and pressing. Members are built in the order of declaration
    // and destroyed in reverse, so the lists exist for as long as the dependencies do.
    commands::ScopedCommandDependencies m_dependencies;
};

// One row of the table test below. The confirmation is the question without its buttons, and the
// message is the sent text without its closing line break; the test appends both before it
// compares.
struct Member {
    std::string factoryName;
    std::function<RecordCommandPtr()> factory;
    std::string id;
    ObjectType type;
    std::string confirmation;
    std::string message;
    bool closes = true;
};

std::vector<Member> members()
{
    using namespace commands;
    // The messages carry id 7 because the test calls each command on record 7. The field names do
    // not always follow the command ids: a standard defect is sent as StdDefectID, not
    // StandardDefectID.
    return {
        {"action", newDeleteActionCommand, "delete_action", miravolt_api::ObjectType_Action,
         "Please confirm the deletion of this Action", "ActionID: 7"},
        {"defect", newDeleteDefectCommand, "delete_defect", miravolt_api::ObjectType_Defect,
         "Please confirm the deletion of this Defect", "DefectID: 7"},
        {"request", newDeleteRequestCommand, "delete_request", miravolt_api::ObjectType_Request,
         "Please confirm the deletion of this Request", "RequestID: 7"},
        {"asset inspection", newDeleteAssetInspectionCommand, "delete_asset_inspection",
         miravolt_api::ObjectType_AssetInspection, "Please confirm the deletion of this Asset Inspection",
         "AssetInspectionID: 7"},
        {"contractor", newDeleteContractorCommand, "delete_contractor", miravolt_api::ObjectType_Contractor,
         "Please confirm the deletion of this Contractor", "ContractorID: 7"},
        {"standard inspection", newDeleteStandardInspectionCommand, "delete_standard_inspection",
         miravolt_api::ObjectType_StandardInspection, "Please confirm the deletion of this Standard Inspection",
         "StdInspectionID: 7"},
        {"standard defect", newDeleteStandardDefectCommand, "delete_standard_defect",
         miravolt_api::ObjectType_StandardDefect, "Please confirm the deletion of this Standard Defect", "StdDefectID: 7"},
        {"standard action", newDeleteStandardActionCommand, "delete_standard_action",
         miravolt_api::ObjectType_StandardAction, "Please confirm the deletion of this Standard Action", "StdActionID: 7"},
    };
}

TEST_F(DeleteCommandsTest, EachMemberAsksItsTextSendsItsIdThenClearsForgetsAndCloses)
{
    // The version lies inside the range in which a contractor deletion is offered to this user.
    // The cases further down offer it at 4.1.5 and refuse it at 4.1.4, and refuse it again at
    // 4.4.3 without knowledge-base editing.
    session.connectOffline({.apiVersion = "4.2.0"});
    for (const Member &member : members()) {
        SCOPED_TRACE(member.factoryName);
        // One fixture serves all the rows, so the records of the previous row are emptied. Without
        // this the second row would compare two questions with its one.
        asked.clear();
        sent.clear();
        store.events.clear();
        const RecordCommandPtr command = member.factory();
        EXPECT_EQ(command->id(), member.id);
        EXPECT_EQ(command->caption(), "Delete");
        EXPECT_EQ(command->icon().materialName, "delete_forever");
        // The editable caller is needed for the action row, which requires Permission 11.
        prepare(command, editable(member.type, 7));
        ASSERT_EQ(failure, "");
        EXPECT_EQ(asked, std::vector<std::string>{member.confirmation + " [Cancel / Confirm Deletion]"});
        EXPECT_EQ(sent, std::vector<std::string>{member.message + "\n"});
        // The store is addressed by the command's record key, not the object's: the same object
        // with the record type Command and the command id as the last part. The map view test
        // below writes such a key out in full.
        const std::string key = "RecordKey((RecordType.Command," + meta::objectKeyString(meta::objectKeyFor(member.type, {.id = 7})) +
                                ",null,null," + member.id + "))";
        // An assertion and not an expectation, because the next lines index the list up to 3.
        // Clearing and forgetting come after the send and use the same key, and the page closes
        // last.
        ASSERT_EQ(store.events.size(), 4u);
        EXPECT_EQ(store.events[0], "send");
        EXPECT_EQ(store.events[1], "clear " + key);
        EXPECT_EQ(store.events[2], "forget " + key);
        EXPECT_EQ(store.events[3], "close");
    }
}

TEST_F(DeleteCommandsTest, ACancelledDismissedOrFailedDeletionChangesNothing)
{
    const RecordCommandPtr command = commands::newDeleteDefectCommand();
    // Cancel presses the button that declines. The empty string matches no label, so no action
    // runs at all, which is the dismissed dialog. Both must end before the send.
    for (const std::string button : {"Cancel", ""}) {
        pressing = {button};
        prepare(command, caller(miravolt_api::ObjectType_Defect, 4));
        EXPECT_TRUE(sent.empty());
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(store.events.empty()) << store.events.front();
    }
    // The list is not cleared in the loop, so two entries mean that each of the two runs did ask
    // its question.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(failure, "");

    pressing = {"Confirm Deletion"};
    // From here on the deletion is confirmed but the send is refused. The attempt itself is
    // recorded, and nothing may follow it: no clear, no forget and no close.
    answer = SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused"));
    prepare(command, caller(miravolt_api::ObjectType_Defect, 4));
    EXPECT_EQ(store.events, std::vector<std::string>{"send"});
}

TEST_F(DeleteCommandsTest, EachMemberIsOfferedByItsOwnRule)
{
    // Gives a caller whose record is locked. The lock is not part of the caller's parameters; it
    // sits on the active state put into the record store, so the command has to look there.
    // Permission stays 11, which leaves the lock as the one reason for the refusal.
    const auto lockedAction = [&] {
        const auto action = editable(miravolt_api::ObjectType_Action, 2);
        auto lock = std::make_shared<miravolt_api::Lock>();
        lock->add_status("AtIssue");
        records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, action.record)
                              ->setRecordLock(lock));
        return action;
    };
    // The test is a function so that its reconnecting and its settings take effect when the row is
    // checked, not when the table is built.
    struct Case {
        std::string what;
        std::function<bool()> test;
        bool expected;
    };
    using namespace commands;
    // The rows depend on their order, because a session or setting made in one row stays for the
    // rows after it. The organisation unit row, for example, makes no session and runs on the one
    // the function row has just connected. A row that is moved or inserted may therefore need its
    // own connectOffline() or systemSettings() call. Version bounds are shown by pairs: a
    // contractor is offered at 4.1.5 and not at 4.1.4.
    const std::vector<Case> cases{
        {"action with edit permission", [&] { return newDeleteActionCommand()->commandAvailable(editable(miravolt_api::ObjectType_Action, 1)); }, true},
        {"action without a permission of 11", [&] { return newDeleteActionCommand()->commandAvailable(caller(miravolt_api::ObjectType_Action, 1, {{"Permission", record_testing::integer(1)}})); }, false},
        {"a locked action", [&] { return newDeleteActionCommand()->commandAvailable(lockedAction()); }, false},
        {"open defect", [&] { return newDeleteDefectCommand()->commandAvailable(caller(miravolt_api::ObjectType_Defect, 1)); }, true},
        {"completed defect", [&] { return newDeleteDefectCommand()->commandAvailable(caller(miravolt_api::ObjectType_Defect, 1, {{"CompletionDate", record_testing::text("2026-01-02")}})); }, false},
        {"request without the administrator setting", [&] { systemSettings({}); return newDeleteRequestCommand()->commandAvailable(caller(miravolt_api::ObjectType_Request, 1)); }, true},
        {"request, setting on, no administrator", [&] { systemSettings({{"DeleteRequestForAdministrator", "true"}}); return newDeleteRequestCommand()->commandAvailable(caller(miravolt_api::ObjectType_Request, 1)); }, false},
        {"selected requests, setting on, no administrator", [&] { systemSettings({{"DeleteRequestForAdministrator", "true"}}); return newDeleteRequestRecordCommandForMultipleSelection()->commandAvailable(caller(miravolt_api::ObjectType_Request, 1)); }, false},
        {"request, setting on, administrator", [&] { systemSettings({{"DeleteRequestForAdministrator", "true"}}); session.connectOffline({.isAdmin = true}); return newDeleteRequestCommand()->commandAvailable(caller(miravolt_api::ObjectType_Request, 1)); }, true},
        {"contractor from 4.1.5", [&] { session.connectOffline({.apiVersion = "4.1.5"}); return newDeleteContractorCommand()->commandAvailable(caller(miravolt_api::ObjectType_Contractor, 1)); }, true},
        {"contractor below 4.1.5", [&] { session.connectOffline({.apiVersion = "4.1.4"}); return newDeleteContractorCommand()->commandAvailable(caller(miravolt_api::ObjectType_Contractor, 1)); }, false},
        {"contractor from 4.3.8 without knowledge-base editing", [&] { session.connectOffline({.apiVersion = "4.4.3"}); return newDeleteContractorCommand()->commandAvailable(caller(miravolt_api::ObjectType_Contractor, 1)); }, false},
        {"standard action from 4.0.2", [&] { session.connectOffline({.apiVersion = "4.0.2"}); return newDeleteStandardActionCommand()->commandAvailable(caller(miravolt_api::ObjectType_StandardAction, 1)); }, true},
        {"standard defect below 4.0.2", [&] { session.connectOffline({.apiVersion = "4.0.1"}); return newDeleteStandardDefectCommand()->commandAvailable(caller(miravolt_api::ObjectType_StandardDefect, 1)); }, false},
        {"asset inspection", [&] { return newDeleteAssetInspectionCommand()->commandAvailable(caller(miravolt_api::ObjectType_AssetInspection, 1)); }, true},
        {"function without the knowledge-base edit permission", [&] { session.connectOffline(); return newDeleteFunctionCommand()->commandAvailable(caller(miravolt_api::ObjectType_Function, 1)); }, false},
        {"organisation unit without it", [&] { return newDeleteOrganisationUnitCommand()->commandAvailable(caller(miravolt_api::ObjectType_OrganisationUnit, 1)); }, false},
        {"location below 4.3.8 (knowledge editing for all)", [&] { session.connectOffline({.apiVersion = "4.3.7"}); return newDeleteLocationCommand()->commandAvailable(caller(miravolt_api::ObjectType_Location, 1)); }, true},
        {"location from 4.3.8 without it", [&] { session.connectOffline({.apiVersion = "4.4.3"}); return newDeleteLocationCommand()->commandAvailable(caller(miravolt_api::ObjectType_Location, 1)); }, false},
        {"an action deletion on a defect", [&] { return newDeleteActionCommand()->commandAvailable(editable(miravolt_api::ObjectType_Defect, 1)); }, false},
    };
    for (const Case &entry : cases)
        EXPECT_EQ(entry.test(), entry.expected) << entry.what;
}

TEST_F(DeleteCommandsTest, SelectedRequestsAreReadFromTheCallersKeyAndThePageStaysOpen)
{
    const RecordCommandPtr command = commands::newDeleteRequestRecordCommandForMultipleSelection();
    EXPECT_EQ(command->id(), "delete_request");
    EXPECT_EQ(command->caption(), "Delete Request");
    EXPECT_TRUE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Request));
    EXPECT_FALSE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));

    miravolt_api::ObjectKey selection;
    selection.set_objecttype(miravolt_api::ObjectType_Request);
    // A multiple selection travels in one object key, whose string value is a JSON array of the
    // ids. The command must take 4 and 9 out of this text, as the key has no single id.
    selection.set_stringvalue("[4, 9]");
    const auto selected = callerOf(meta::RecordKey(meta::RecordType::Object, selection));
    EXPECT_TRUE(command->commandSupportsMultipleSelection(selected));
    EXPECT_TRUE(command->commandEnabled(selected));
    // Same object type with an empty array, so the missing ids alone make the command disabled.
    miravolt_api::ObjectKey none = selection;
    none.set_stringvalue("[]");
    EXPECT_FALSE(command->commandEnabled(callerOf(meta::RecordKey(meta::RecordType::Object, none))));

    prepare(command, selected);
    // Two requests are selected, yet there is one question, in the singular wording of the single
    // deletion.
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the deletion of this Request [Cancel / Confirm Deletion]"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("int32Value: 4"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("int32Value: 9"), std::string::npos) << sent[0];
    // A single deletion leaves four events, ending with close. Here there are three and the last
    // is something else, so the page with the list stays open.
    ASSERT_EQ(store.events.size(), 3u);
    EXPECT_EQ(store.events[0], "send");
    EXPECT_NE(store.events.back(), "close");
}

TEST_F(DeleteCommandsTest, ASavedMapViewIsDeletedByIdThenClearedMarkedRemovedFromTheTreesForgottenAndClosed)
{
    const RecordCommandPtr command = commands::newDeleteMapViewCommand();
    const auto view = caller(miravolt_api::ObjectType_MapView, 12);
    // Hidden and available are separate answers: this command is hidden and still counts as
    // available on a saved view.
    EXPECT_TRUE(command->commandHidden(view));
    EXPECT_TRUE(command->commandAvailable(view));
    // A view that is not saved has a timestamp in its key where a saved one has an id. With no id
    // to send, the deletion is not offered.
    miravolt_api::ObjectKey unsaved;
    unsaved.set_objecttype(miravolt_api::ObjectType_MapView);
    unsaved.mutable_timestampvalue()->set_seconds(1700000000);
    EXPECT_FALSE(command->commandAvailable(callerOf(meta::RecordKey(meta::RecordType::Object, unsaved))));

    answer = SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused"));
    prepare(command, view);
    EXPECT_EQ(store.events, std::vector<std::string>{"send"}) << "a failure does none of the upkeep";

    // The refused run left a "send" behind, so the events are emptied before the exact comparison
    // below. The questions and messages are kept, which is why the last entry is read there.
    store.events.clear();
    answer = SendResult::empty();
    prepare(command, view);
    EXPECT_EQ(asked.back(), "Please confirm the deletion of this Map View [Cancel / Confirm Deletion]");
    EXPECT_EQ(sent.back(), "MapViewID: 12\n");
    const std::string key = "RecordKey((RecordType.Command,MapView(12),null,null,delete_map_view))";
    // The order is part of the rule: the command record is cleared first, then the view is
    // reported as deleted under its object key, then the trees drop filter 12, and only then is
    // the command record forgotten and the page closed.
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key,
                                                      "deleted RecordKey((RecordType.Object,MapView(12),null,null,))",
                                                      "removeDeletedFilter 12", "forget " + key, "close"}));
}

// A list of actions: its rows, and the keys ticked in order.
class ActionList final : public record::SelectionSource {
public:
    std::vector<miravolt_api::ObjectKey> keys;
    std::shared_ptr<miravolt_api::RecordSet> rows = std::make_shared<miravolt_api::RecordSet>();
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Action; }
    // Stays empty on purpose of the test data while selectedObjectKeys() returns the ticked keys.
    // A command that read its selection from this text would find nothing to delete.
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override { return keys; }
    // May return null, which the last test uses for a list that has no record set.
    std::shared_ptr<const miravolt_api::RecordSet> recordSet() const override { return rows; }
};

// Columns by caption; each row: the action's id, then its texts.
void fillRows(miravolt_api::RecordSet &rows, const std::vector<std::string> &captions,
              const std::vector<std::pair<int, std::vector<std::string>>> &entries)
{
    // The id column comes first, so the text with index i lands in column i + 1. With the captions
    // __Lock, __ActionType and Action Reference ID, the entry {1, {"Open", "Master", "A-1"}}
    // becomes the cells key 1, Open, Master, A-1. Columns and rows are appended, so a second
    // filling needs a new record set.
    rows.add_columns()->set_caption("ID");
    for (const std::string &caption : captions)
        rows.add_columns()->set_caption(caption);
    for (const auto &[id, texts] : entries) {
        miravolt_api::RecordRow *row = rows.add_rows();
        *row->add_columns()->mutable_objectkeyvalue() = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id});
        for (const std::string &text : texts)
            row->add_columns()->set_stringvalue(text);
    }
}

miravolt_api::ObjectKey action(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id});
}

// Adds a page with a list on it. The list is provided under the address of the page, so a command
// finds the selection only when that page is its context; onPage() sets it in the parameters, and
// the sending tests also pass it to prepare().
class DeleteActionsTest : public DeleteCommandsTest {
protected:
    DeleteActionsTest() { meta::provide<record::SelectionSource>(&page, &list); }

    record::CallerParameters onPage()
    {
        auto parameters = caller(miravolt_api::ObjectType_Action, 1);
        parameters.context = &page;
        return parameters;
    }

    QObject page;
    ActionList list;
};

TEST_F(DeleteActionsTest, TheCaptionCountsTheSelectedKeys)
{
    const RecordCommandPtr command = commands::deleteActionsCommand();
    // Without a page there is no selection to count, and the caption falls back to the singular
    // form, the same as for one key.
    EXPECT_EQ(command->getCaption(caller(miravolt_api::ObjectType_Action, 1)), "Delete");
    list.keys = {action(1)};
    EXPECT_EQ(command->getCaption(onPage()), "Delete");
    list.keys = {action(1), action(2), action(3)};
    EXPECT_EQ(command->getCaption(onPage()), "Delete Actions");
    EXPECT_TRUE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));
    // The tab check just above passed on 4.4.3. On 4.3.9 both checks refuse, although three keys
    // are still selected.
    session.connectOffline({.apiVersion = "4.3.9"});
    EXPECT_FALSE(command->commandAvailable(onPage()));
    EXPECT_FALSE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));
}

TEST_F(DeleteActionsTest, ApprovalThenMasterWarningsNameTheirActionsAndOnlyActionKeysAreSent)
{
    // Rows 2 and 4 count as awaiting approval: the text is looked for inside the lock value and
    // without regard to case. Rows 1 and 4 count as master actions, while "master" in row 3 does
    // not, so that comparison does respect case. A-4 therefore appears in both warnings.
    fillRows(*list.rows, {"__Lock", "__ActionType", "Action Reference ID"},
             {{1, {"Open", "Master", "A-1"}}, {2, {"pending atrequestAPPROVAL", "Normal", "A-2"}},
              {3, {"Open", "master", "A-3"}}, {4, {"AtRequestApproval", "Master", "A-4"}}});
    // The asset key is dropped before the send. Action 9 has no row in the list, so no warning
    // names it, but it is sent with the others.
    list.keys = {meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5}), action(1), action(2), action(3), action(4), action(9)};
    prepare(commands::deleteActionsCommand(), onPage(), &page);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Are you sure you want to delete the selected Action(s)? [Cancel / Delete]");
    EXPECT_EQ(asked[1], "The following actions had Approval Requested:\n\nA-2\n\nA-4\n\n\nAre you sure you want to delete these actions? [No / Yes]");
    EXPECT_EQ(asked[2], "The following master actions have been selected for deletion:\n\nAll Sub-Actions for these actions will "
                        "no longer have a common parent.\n\nA-1\n\nA-4\n\n\nDo you want to continue? [No / Yes]");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("Asset"), std::string::npos) << sent[0];
    for (const int id : {1, 2, 3, 4, 9})
        EXPECT_NE(sent[0].find("int32Value: " + std::to_string(id)), std::string::npos) << sent[0];
    // The send and one clear are the whole list, so this command neither forgets its record nor
    // closes the page.
    ASSERT_EQ(store.events.size(), 2u);
    EXPECT_TRUE(store.events[1].starts_with("clear ")) << store.events[1];
}

TEST_F(DeleteActionsTest, WithoutAReferenceColumnTheFirstColumnNamesTheActionAndNoEndsWithoutSending)
{
    // The caption Action Reference ID is missing, so the action is named by the text in column 0,
    // "Pump overhaul". The key sits in the last column here and in the first one in fillRows(), so
    // the row is found wherever its key cell stands.
    for (const char *caption : {"Name", "__Lock", "Key"})
        list.rows->add_columns()->set_caption(caption);
    miravolt_api::RecordRow *row = list.rows->add_rows();
    row->add_columns()->set_stringvalue("Pump overhaul");
    row->add_columns()->set_stringvalue("AtRequestApproval");
    *row->add_columns()->mutable_objectkeyvalue() = action(2);
    list.keys = {action(2)};
    // The first question is answered with Delete. The approval question offers No and Yes, neither
    // of which is in this list, so it is left unanswered, and that has the same effect as No.
    pressing = {"Delete"};
    prepare(commands::deleteActionsCommand(), onPage(), &page);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "The following actions had Approval Requested:\n\nPump overhaul\n\n\nAre you sure you want to delete "
                        "these actions? [No / Yes]");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(store.events.empty());
}

TEST_F(DeleteActionsTest, NoRecordSetNoMatchingRowOrNoLockColumnEndsSilently)
{
    list.keys = {action(2)};
    list.rows = nullptr;
    prepare(commands::deleteActionsCommand(), onPage(), &page);
    // A new set each time, because fillRows() appends. This one has a lock column but holds action
    // 7, while action 2 is selected.
    list.rows = std::make_shared<miravolt_api::RecordSet>();
    fillRows(*list.rows, {"__Lock"}, {{7, {"Open"}}});
    prepare(commands::deleteActionsCommand(), onPage(), &page);
    list.rows = std::make_shared<miravolt_api::RecordSet>();
    // The selected action has its row now, but without a __Lock column its approval state cannot
    // be read, and the run ends after the first question as before.
    fillRows(*list.rows, {"Status"}, {{2, {"Open"}}});
    prepare(commands::deleteActionsCommand(), onPage(), &page);
    EXPECT_EQ(asked.size(), 3u) << "only the first question each time";
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(store.events.empty());
}

} // namespace delete_command_tests
